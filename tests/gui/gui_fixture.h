// A headless application with the layer started on a start target, and key helpers.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "gui/conn_record.h"
#include "gui/gui.h"

namespace vantel::testing {

class GuiApp : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = gui_create_headless_app(0, 0);
    ASSERT_NE(app_, nullptr);
    ctx_ = hob_app_ui(app_);
    gui_init("local.db", 0);
    Step();  // a frame is open from here on
  }
  void TearDown() override {
    gui_destroy();
    hob_app_destroy(app_);
  }
  // Draws the open frame and begins the next one, which sees the input fed before.
  void Step() { (void)hob_app_frame(app_); }
  void Press(int key, int mods) {
    gui_test_key(ctx_, key, 1, mods);
    gui_test_key(ctx_, key, 0, mods);
  }
  // Typing as a window sends it: each character with a press of its own (a key without a code,
  // so no shortcut takes it), all seen by the next frame.
  void TypeKeys(const char* text) {
    for (const char* p = text; *p; ++p) {
      const char one[2] = {*p, 0};
      gui_test_key(ctx_, 0, 1, 0);
      gui_test_text(ctx_, one);
      gui_test_key(ctx_, 0, 0, 0);
    }
  }
  // One key chord through the shortcut handler of a frame.
  void Chord(int key, int mods) {
    (void)hob_app_render(app_);  // input fed between frames belongs to the next one
    Press(key, mods);
    hob_app_begin_frame(app_);
    gui_shortcuts_handle(ctx_);
  }
  bool TapHas(const std::string& text) {
    for (int i = 0; i < gui_test_tap_count(); ++i)
      if (text == gui_test_tap_get(i).text) return true;
    return false;
  }

  hob_app* app_ = nullptr;
  hob_ctx* ctx_ = nullptr;
};

constexpr int kCtrl = HOB_MOD_CTRL;
constexpr int kShift = HOB_MOD_SHIFT;

}  // namespace vantel::testing
