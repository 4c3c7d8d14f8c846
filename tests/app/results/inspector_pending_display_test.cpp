// A pending JSON edit in the real window: in Writing mode the user edits a table's JSON cell from
// [1, 2, 3] to {"new": 2} in the grid (F2, select all, type, Enter), and the Inspector's Cell view
// draws the pending value indented, also after moving to another row and back. Read back from the
// drawn text; the last frame checked is written as a screenshot.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/loop/run_options.h"
#include "app/loop/startup.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_edits.h"
#include "gui/gui_results.h"
#include "hob/core/hob.h"
#include "sdl_pointer.h"
#include "support/display_lock.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"

namespace {

constexpr const char* kLoaded = "[\n  1,\n  2,\n  3\n]";
constexpr const char* kPending = "{\n  \"new\": 2\n}";

struct Drawn {
  std::string text;
  float x, y, w, h;
};

std::vector<Drawn> Taps() {
  std::vector<Drawn> out;
  for (int i = 0; i < gui_test_tap_count(); ++i) {
    hob_tap_item t = gui_test_tap_get(i);
    out.push_back({t.text, t.x, t.y, t.w, t.h});
  }
  return out;
}

const Drawn* Find(const std::vector<Drawn>& taps, const std::string& text) {
  for (auto it = taps.rbegin(); it != taps.rend(); ++it)
    if (it->text == text) return &*it;
  return nullptr;
}

// Whether the lines of `text` were drawn one after the other, as the Inspector's value box draws
// a value of several lines.
bool HasLines(const std::vector<Drawn>& taps, const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0;;) {
    const size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  for (size_t i = 0; i + lines.size() <= taps.size(); ++i) {
    size_t k = 0;
    while (k < lines.size() && taps[i + k].text == lines[k]) ++k;
    if (k == lines.size()) return true;
  }
  return false;
}

// A key pressed with `mods` and released with them (Ctrl let go too, so typing after it types).
void Key(hob_ctx* ui, int key, int mods = 0) {
  gui_test_key(ui, key, 1, mods);
  gui_test_key(ui, key, 0, 0);
}

// The selected cell's data row and column.
bool Selected(int row, int column) {
  const gui_conn* c = g_gui.shown;
  return c && gui_grid_data_row(c, c->results.cur_row) == row && c->results.cur_col == column;
}

TEST(InspectorPendingDisplay, CellShowsThePendingJsonIndented) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);
  vantel::testing::TempDir tmp;
  std::filesystem::create_directories(tmp / "config");
  const std::string db = (tmp / "docs.sqlite").string();
  vantel::testing::RunOnSQLiteFile(db,
                                   "CREATE TABLE docs(id INTEGER PRIMARY KEY, doc TEXT);"
                                   "INSERT INTO docs VALUES (1, '{\"a\": 1}'), (2, '[1, 2, 3]');");
  setenv("HOB_RENDERER", "software", 1);
  setenv("HOB_SCALE", "1", 1);
  setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);

  // Each step feeds input on one frame; the next waits until a frame shows its state.
  struct Step {
    std::string name;
    std::function<void(hob_ctx*, const std::vector<Drawn>&)> act;
    std::function<bool(const std::vector<Drawn>&)> shown;
  };
  auto has = [](const std::string& text) {
    return [text](const std::vector<Drawn>& taps) { return Find(taps, text) != nullptr; };
  };
  auto lines = [](const std::string& text) {
    return [text](const std::vector<Drawn>& taps) { return HasLines(taps, text); };
  };
  auto click = [](const std::string& text) {
    return [text](hob_ctx*, const std::vector<Drawn>& taps) {
      if (const Drawn* d = Find(taps, text))
        vantel::testing::PushClick(d->x + d->w / 2, d->y + d->h / 2);
    };
  };
  std::vector<Step> steps;
  steps.push_back({"go to table",
                   [](hob_ctx* ui, const std::vector<Drawn>&) { gui_command_run(ui, 63); },
                   nullptr});
  steps.push_back({"type docs and Enter",
                   [](hob_ctx* ui, const std::vector<Drawn>&) {
                     gui_test_text(ui, "docs");
                     Key(ui, HOB_KEY_ENTER);
                   },
                   has("[1, 2, 3]")});
  steps.push_back({"Writing on",
                   [](hob_ctx* ui, const std::vector<Drawn>&) {
                     gui_command_run(ui, GUI_COMMAND_TOGGLE_WRITE_MODE);
                   },
                   [](const std::vector<Drawn>&) { return g_gui.shown && g_gui.shown->writing; }});
  steps.push_back({"select the array", click("[1, 2, 3]"),
                   [](const std::vector<Drawn>&) { return Selected(1, 1); }});
  steps.push_back(
      {"Ctrl+4 shows the Inspector",
       [](hob_ctx* ui, const std::vector<Drawn>&) { Key(ui, HOB_KEY_0 + 4, HOB_MOD_CTRL); },
       has("Cell")});
  steps.push_back({"Inspector's Cell mode", click("Cell"), lines(kLoaded)});
  steps.push_back({"back to the grid", click("[1, 2, 3]"),
                   [](const std::vector<Drawn>&) { return Selected(1, 1); }});
  steps.push_back(
      {"F2", [](hob_ctx* ui, const std::vector<Drawn>&) { Key(ui, HOB_KEY_F1 + 1); },
       [](const std::vector<Drawn>&) { return g_gui.shown && g_gui.shown->inline_editor_open; }});
  // Each key in a frame of its own, once the field that opened has the keyboard focus.
  steps.push_back({"select all",
                   [](hob_ctx* ui, const std::vector<Drawn>&) { Key(ui, HOB_KEY_A, HOB_MOD_CTRL); },
                   nullptr});
  steps.push_back(
      {"type the object",
       [](hob_ctx* ui, const std::vector<Drawn>&) { gui_test_text(ui, "{\"new\": 2}"); },
       [](const std::vector<Drawn>&) {
         return g_gui.shown && std::string(g_gui.shown->inline_edit.text) == "{\"new\": 2}";
       }});
  steps.push_back({"Enter", [](hob_ctx* ui, const std::vector<Drawn>&) { Key(ui, HOB_KEY_ENTER); },
                   [](const std::vector<Drawn>&) { return gui_pending_edits() == 1; }});
  steps.push_back({"the pending value", nullptr, lines(kPending)});
  steps.push_back({"up", [](hob_ctx* ui, const std::vector<Drawn>&) { Key(ui, HOB_KEY_UP); },
                   [](const std::vector<Drawn>&) { return Selected(0, 1); }});
  steps.push_back({"down", [](hob_ctx* ui, const std::vector<Drawn>&) { Key(ui, HOB_KEY_DOWN); },
                   [&lines](const std::vector<Drawn>& taps) {
                     return Selected(1, 1) && lines(kPending)(taps);
                   }});

  vantel::app::runOptions o;
  o.args = {db};
  size_t at = 0;
  bool waiting = false, shot = false, stopped = false;
  int frames = 0;
  std::vector<std::string> failures;
  o.onReady = [](hob_app*, hob_ctx* ui) { gui_test_tap_install(ui); };
  o.onFrame = [&](hob_app*, hob_ctx* ui) {
    std::vector<Drawn> taps = Taps();
    gui_test_tap_clear();
    hob_request_wakeup(ui, 0.02f);  // frames keep coming while a step waits for its state
    const gui_conn* c = g_gui.shown;
    if (at == 0 && !(gui_debug_conn_open_count() > 0 && !gui_debug_busy() && c &&
                     c->explorer_table_count >= 1))
      return true;
    if (shot) return false;
    if (waiting) {
      const Step& done = steps[at - 1];
      if (gui_debug_busy() || ++frames < 3 || (done.shown && !done.shown(taps))) {
        if (frames < 900) return true;
        failures.push_back(done.name + ": never shown");
        stopped = true;  // the next frame is kept as the picture of what was shown instead
        return true;
      }
      waiting = false;
    }
    if (at == steps.size()) return true;
    if (steps[at].act) steps[at].act(ui, taps);
    ++at;
    frames = 0;
    waiting = true;
    return true;
  };
  // With VANTEL_SHOT_DIR set, the picture is kept there to look at.
  const char* dir = getenv("VANTEL_SHOT_DIR");
  const std::string picture =
      (dir ? std::filesystem::path(dir) : tmp.path()) / "inspector_pending.png";
  o.onPostFrame = [&](hob_app* app, hob_ctx*) {
    if (((at == steps.size() && !waiting) || stopped) && !shot)
      shot = gui_save_screenshot(app, picture.c_str()) == 1;
  };
  vantel::Status status = vantel::app::runWithOptions(o);
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(at, steps.size());
  EXPECT_TRUE(shot);
  for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace
