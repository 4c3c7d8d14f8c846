// The headless application with the main frame: frames drawn by gui_frame, taps per frame.
#pragma once
#include <stdlib.h>

#include <string>

#include "gui_fixture.h"
#include "hob/dock/hob_dock.h"

namespace vantel::testing {

class ShellApp : public GuiApp {
 protected:
  void SetUp() override {
    GuiApp::SetUp();
    gui_init(nullptr, 0);
    gui_test_tap_install(ctx_);
  }
  // One whole frame through the main frame, drawn; input fed before it is seen by it.
  void Frame() {
    gui_test_tap_clear();
    gui_frame(ctx_, nullptr);
    Step();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // The next frame drawn into a PNG file (in VANTEL_SHOT_DIR when set, to look at).
  bool Shot(const std::string& dir, const std::string& name) {
    gui_test_tap_clear();
    gui_frame(ctx_, nullptr);
    const char* keep = getenv("VANTEL_SHOT_DIR");
    std::string path = (keep ? std::string(keep) : dir) + "/" + name;
    bool ok = gui_save_screenshot(app_, path.c_str());
    hob_app_begin_frame(app_);
    return ok;
  }
  // Moves to the middle of a drawn text and clicks it with `button` (0 left, 1 right).
  void ClickTap(hob_tap_item t, int button) {
    gui_test_mouse_move(ctx_, t.x + t.w / 2, t.y + t.h / 2);
    Frame();
    gui_test_mouse_button(ctx_, button, 1);
    Frame();
    gui_test_mouse_button(ctx_, button, 0);
    Frame();
  }
  // Clicks the last drawn text of that content as the next frame draws it; false when none.
  bool ClickLast(const std::string& text) {
    Frame();
    const hob_tap_item* t = TapLast(text);
    if (!t) return false;
    ClickTap(*t, 0);
    return true;
  }
  gui_conn* Shown() { return g_gui.shown; }
  const hob_tap_item* Tap(const std::string& text) {
    for (int i = 0; i < gui_test_tap_count(); ++i) {
      static hob_tap_item item;
      item = gui_test_tap_get(i);
      if (text == item.text) return &item;
    }
    return nullptr;
  }
  // The last drawn text of that content: a dialog's button over the page's of the same name.
  const hob_tap_item* TapLast(const std::string& text) {
    static hob_tap_item item;
    for (int i = gui_test_tap_count() - 1; i >= 0; --i) {
      item = gui_test_tap_get(i);
      if (text == item.text) return &item;
    }
    return nullptr;
  }
  bool TapContains(const std::string& part) {
    for (int i = 0; i < gui_test_tap_count(); ++i)
      if (std::string(gui_test_tap_get(i).text).find(part) != std::string::npos) return true;
    return false;
  }
  std::string DockText() {
    char buf[4096];
    size_t n = hob_dock_save(ctx_, "workspace", buf, sizeof(buf));
    return n < sizeof(buf) ? std::string(buf, n) : std::string();
  }
};

}  // namespace vantel::testing
