// A headless application that draws one set of dialogs each frame with the text tap on,
// animations jumped to their end, and helpers that find drawn texts and click or type into them.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>

#include "gui_fixture.h"

namespace vantel::testing {

class DialogApp : public GuiApp {
 protected:
  void SetUp() override {
    GuiApp::SetUp();
    gui_request_finish();
    (void)gui_take_action();
    gui_test_tap_install(ctx_);
    hob_get_theme(ctx_)->motion = 0;
  }
  // What one frame draws; the open-connection dialog of gui_init is not among it.
  std::function<void()> draw_;
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      gui_test_tap_clear();
      if (draw_) draw_();
      Step();
    }
  }
  bool Find(const std::string& text, hob_tap_item* out = nullptr) {
    for (int i = gui_test_tap_count() - 1; i >= 0; --i) {
      hob_tap_item t = gui_test_tap_get(i);
      if (text == t.text) {
        if (out) *out = t;
        return true;
      }
    }
    return false;
  }
  // The middle of the last drawn text.
  bool Find(const std::string& text, float* x, float* y) {
    hob_tap_item t{};
    if (!Find(text, &t)) return false;
    *x = t.x + t.w / 2;
    *y = t.y + t.h / 2;
    return true;
  }
  bool Has(const std::string& text) { return Find(text); }
  bool HasPart(const std::string& part) {
    for (int i = 0; i < gui_test_tap_count(); ++i)
      if (std::string(gui_test_tap_get(i).text).find(part) != std::string::npos) return true;
    return false;
  }
  bool TapStartsWith(const std::string& prefix) { return Count(prefix) > 0; }
  // How many drawn texts begin with prefix.
  int Count(const std::string& prefix) {
    int n = 0;
    for (int i = 0; i < gui_test_tap_count(); ++i)
      n += std::string(gui_test_tap_get(i).text).rfind(prefix, 0) == 0;
    return n;
  }
  // Whether the drawn texts, wrapped lines joined, hold the text.
  bool Says(const std::string& text) {
    std::string all;
    for (int i = 0; i < gui_test_tap_count(); ++i) all += gui_test_tap_get(i).text;
    return all.find(text) != std::string::npos;
  }
  // Clicks the middle of the last drawn text; a failure of the test when it is not drawn.
  bool Click(const std::string& text) {
    hob_tap_item t{};
    if (!Find(text, &t)) {
      ADD_FAILURE() << "not drawn: " << text;
      return false;
    }
    gui_test_mouse_move(ctx_, t.x + t.w / 2, t.y + t.h / 2);
    Frames(2);
    gui_test_mouse_button(ctx_, 0, 1);
    Frames(2);
    gui_test_mouse_button(ctx_, 0, 0);
    Frames(2);
    return true;
  }
  // Clicks the text and returns the action it posted or stored (0 none).
  int Posted(const std::string& text) {
    Click(text);
    const int code = gui_take_action();
    gui_request_finish();
    return code;
  }
  void Type(const char* text) {
    gui_test_text(ctx_, text);
    Frames(2);
  }
  void Key(int key) {
    Press(key, 0);
    Frames(2);
  }
  // The next frame drawn into a PNG file in dir, or in VANTEL_SHOT_DIR when set (to look at).
  bool Shot(const std::string& dir, const std::string& name) {
    gui_test_tap_clear();
    if (draw_) draw_();
    const char* keep = getenv("VANTEL_SHOT_DIR");
    std::string path = (keep ? std::string(keep) : dir) + "/" + name;
    bool ok = gui_save_screenshot(app_, path.c_str());
    hob_app_begin_frame(app_);
    return ok;
  }
};

constexpr int kOpening = 40;  // frames of 1/60 s until a modal has faded in

}  // namespace vantel::testing
