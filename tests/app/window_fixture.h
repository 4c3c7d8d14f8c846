// The connection dialog on the driver's own frame loop: every frame is a turn of the real loop
// (screens drawn, action taken and dispatched, completions applied), and the test moves and
// clicks the mouse over the texts the last frame drew.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/connect/connection_form.h"
#include "app/connect/profile_lists.h"
#include "fed_input.h"
#include "gui/conn_record.h"
#include "gui/connect/connect_state.h"
#include "gui/gui.h"
#include "profile_fixture.h"

namespace vantel::app {

class WindowTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    gui_test_tap_install(d.ui);
    hob_get_theme(d.ui)->motion = 0;
    enginesToC();
    gui_conn_use(c->slot);
    gui_conn_open_dialog();
    gui_conn_use(-1);
    frames(2);
  }

  // One turn of the loop that builds a frame: input fed by the test asks for one, as the
  // window's own events do. The texts are taken as the frame is drawn, which the loop does at
  // the start of the next turn; the frame is drawn here instead, so the texts found are those
  // of the frame this turn built, over the state it left.
  void frame() {
    hob_request_redraw(d.ui);
    gui_test_tap_clear();
    ASSERT_TRUE(turn(d));
    (void)hob_app_render(d.app);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Turns the loop until `done` holds; false after a guard against hangs.
  template <typename F>
  bool until(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      frame();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // The last drawn text equal to `text`, or (with `prefix`) starting with it.
  bool find(const std::string& text, hob_tap_item* out, bool prefix = false) {
    for (int i = gui_test_tap_count() - 1; i >= 0; --i) {
      hob_tap_item t = gui_test_tap_get(i);
      std::string drawn = t.text;
      if (drawn == text || (prefix && drawn.starts_with(text))) {
        *out = t;
        return true;
      }
    }
    return false;
  }
  bool has(const std::string& text, bool prefix = false) {
    hob_tap_item t{};
    return find(text, &t, prefix);
  }
  bool drawnPart(const std::string& part) {
    for (int i = 0; i < gui_test_tap_count(); ++i)
      if (std::string(gui_test_tap_get(i).text).find(part) != std::string::npos) return true;
    return false;
  }
  // Clicks the middle of the last drawn text `text`; false when the last frame drew none. A
  // dialog centres itself on the size its last frame measured, so a frame that grew it moves
  // its texts once more: the click waits until the text stays where it is.
  bool click(const std::string& text, bool prefix = false) {
    hob_tap_item t{};
    if (!find(text, &t, prefix)) return false;
    for (int settled = 0; settled < 30; ++settled) {
      const hob_tap_item before = t;
      frame();
      if (!find(text, &t, prefix)) return false;
      if (t.x == before.x && t.y == before.y && t.w == before.w && t.h == before.h) break;
    }
    clickAt(t.x + t.w / 2, t.y + t.h / 2);
    return true;
  }
  // Moves there, then presses and releases the left button, a frame for each.
  void clickAt(float x, float y) {
    feedMouseMove(d, x, y);
    frame();
    feedMouseButton(d, HOB_MOUSE_LEFT, true);
    frame();
    feedMouseButton(d, HOB_MOUSE_LEFT, false);
    frame();
  }
  // Whether the last frame drew `text` whole inside its clip, where a click reaches it.
  bool shown(const std::string& text) {
    hob_tap_item t{};
    return find(text, &t) && t.y >= t.cy && t.y + t.h <= t.cy + t.ch;
  }
  // Turns the wheel over the last drawn text `over` until `text` comes into view.
  bool scrollTo(const std::string& text, const std::string& over) {
    for (int turns = 0; turns < 40 && !shown(text); ++turns) {
      hob_tap_item t{};
      if (!find(over, &t)) return false;
      feedMouseMove(d, t.x + t.w / 2, t.y + t.h / 2);
      feedScroll(d, 0, -2);
      frame();
    }
    return shown(text);
  }
  // Clicks a text as soon as a frame draws it.
  bool clickWhenDrawn(const std::string& text, bool prefix = false) {
    return until([&] { return has(text, prefix); }) && click(text, prefix);
  }
  // Types into the focused field.
  void type(const std::string& text) {
    feedText(d, text);
    frame();
  }
  // The profile as the user saved it, listed in the dialog as the driver lists it at start.
  void listSaved(const db::Profile& p) {
    save(p);
    profilesToC(&d.profiles, nullptr);
    frames(2);
  }
  const gui_connection_form& form() const { return g_connect.form; }
  // What a failed wait reports.
  std::string state() {
    gui_conn* g = gui_slot(c->slot);
    return std::string("status \"") + g_connect.status + "\", form \"" + g_connect.form.name +
           "\", selected " + std::to_string(g_connect.selected) + ", busy " +
           std::to_string(g ? g->busy : -1) + ", action " + std::to_string(g ? g->action : -1) +
           ", request " + (c->cancel ? "running" : "none") + ", message \"" + message(*c) + "\"";
  }
  bool idle() {
    gui_conn* g = gui_slot(c->slot);
    return g && !g->busy && !c->cancel;
  }
};

}  // namespace vantel::app
