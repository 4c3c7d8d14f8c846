// A test build of vantel that drives its own Updates dialog through the automation hooks, as a
// user would: "Check now", a screenshot of the offer, "Install update" and, once installed,
// "Restart to update". Every step it reaches goes into steps.txt in the output folder, with the
// texts the dialog drew; the screenshot is offer.png there.
//
// Usage: self_update_driver <output folder> <database file>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/loop/run_options.h"
#include "app/loop/startup.h"
#include "gui/gui.h"

namespace {

using namespace vantel;

constexpr auto kGiveUp = std::chrono::minutes(3);  // a guard against a run that stalls

struct driveState {
  std::string out;
  int step = 0;
  int wait = 0;  // frames left before the next input
  float x = 0, y = 0;
  std::ofstream log;
  std::string lastTexts;  // what the last frame drew, for a run that gives up
  bool shot = false;      // take the screenshot once this frame is built
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// The first drawn item of `text` after a drawn `after`, or the last one when `after` is empty.
bool Drawn(const std::string& text, hob_tap_item* found = nullptr, const std::string& after = "") {
  bool seen = after.empty();
  bool hit = false;
  for (int i = 0; i < gui_test_tap_count(); ++i) {
    hob_tap_item t = gui_test_tap_get(i);
    if (!seen) {
      seen = after == t.text;
    } else if (text == t.text) {
      if (found != nullptr) *found = t;
      hit = true;
      if (!after.empty()) break;
    }
  }
  return hit;
}

// The texts drawn this frame, one line each.
std::string DrawnTexts() {
  std::string all;
  for (int i = 0; i < gui_test_tap_count(); ++i)
    all += std::string(gui_test_tap_get(i).text) + "\n";
  return all;
}

void Note(driveState& s, const std::string& what) {
  s.log << "== " << what << "\n" << DrawnTexts();
  s.log.flush();
}

// Starts a click in the middle of a drawn text: the move now, the press and the release in the
// frames that follow.
bool Aim(driveState& s, const std::string& text, const std::string& after = "") {
  hob_tap_item t{};
  if (!Drawn(text, &t, after)) return false;
  s.x = t.x + t.w / 2;
  s.y = t.y + t.h / 2;
  return true;
}

// Feeds the pending click one input per frame; true once it is done.
bool Clicked(driveState& s, hob_ctx* ui) {
  switch (s.wait++) {
    case 0:
      gui_test_mouse_move(ui, s.x, s.y);
      return false;
    case 2:
      gui_test_mouse_button(ui, 0, 1);
      return false;
    case 4:
      gui_test_mouse_button(ui, 0, 0);
      return false;
    case 6:
      s.wait = 0;
      return true;
    default:
      return false;
  }
}

void Step(driveState& s, hob_ctx* ui) {
  switch (s.step) {
    case 0:  // the database is open and idle: ask for a check
      if (gui_debug_conn_open_count() > 0 && gui_debug_busy() == 0 && gui_debug_loading() == 0) {
        (void)gui_update_check_now();
        Note(s, "check now");
        s.step = 1;
      }
      break;
    case 1:                                            // the offer: "Install update" is drawn
      if (Drawn("Install update") && ++s.wait > 30) {  // faded in
        s.wait = 0;
        Note(s, "offer");
        s.shot = true;
        if (Aim(s, "Install update")) s.step = 2;
      }
      break;
    case 2:
      if (Clicked(s, ui)) s.step = 3;
      break;
    case 3:  // installed: "Restart to update" is drawn in the footer
      if (Drawn("Restart to update", nullptr, "Close") && ++s.wait > 5) {
        s.wait = 0;
        Note(s, "installed");
        // The dialog's footer button, drawn after its "Close"; not the badge of that label.
        if (Aim(s, "Restart to update", "Close")) s.step = 4;
      }
      break;
    case 4:
      if (Clicked(s, ui)) s.step = 5;  // the release ends the run before this
      break;
    default:
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: self_update_driver <output folder> <database file>\n");
    return 2;
  }
  driveState s;
  s.out = argv[1];
  s.log.open(s.out + "/steps.txt", std::ios::trunc);
  app::runOptions o;
  o.args = {argv[2]};
  o.commandLine = {argv[2]};
  o.onReady = [](hob_app*, hob_ctx* ui) {
    gui_test_tap_install(ui);
    hob_get_theme(ui)->motion = 0;
  };
  // The tap holds what the frames since the last hook drew: the steps read it at the top of a
  // frame, before this frame draws.
  o.onFrame = [&s](hob_app*, hob_ctx* ui) {
    if (std::chrono::steady_clock::now() - s.start > kGiveUp) {
      s.log << "== gave up at step " << s.step << "\n" << s.lastTexts;
      s.log.flush();
      std::_Exit(4);
    }
    Step(s, ui);
    s.lastTexts = DrawnTexts();
    gui_test_tap_clear();
    return true;
  };
  o.onPostFrame = [&s](hob_app* app, hob_ctx* ui) {
    if (s.shot && !gui_save_screenshot(app, (s.out + "/offer.png").c_str()))
      Note(s, "no screenshot");
    s.shot = false;
    hob_request_wakeup(ui, 0.02f);  // keeps frames coming while the hooks feed the input
  };
  Status st = app::runWithOptions(o);
  Note(s, st ? "ended" : "failed: " + st.error().message());
  return st ? 0 : 1;
}
