// Input a test feeds between two turns of the frame loop, as a window's events arrive between
// frames. A turn first draws the frame the last turn built, and drawing a frame uses up that
// frame's input; so the frame is drawn before the input is fed, and the input belongs to the
// next frame.
#pragma once

#include <string>
#include <string_view>

#include "app/loop/driver.h"
#include "gui/gui.h"
#include "hob/host/hob_app.h"

namespace vantel::app {

inline void feedMouseMove(driver& d, float x, float y) {
  (void)hob_app_render(d.app);
  gui_test_mouse_move(d.ui, x, y);
}
inline void feedMouseButton(driver& d, int button, bool down) {
  (void)hob_app_render(d.app);
  gui_test_mouse_button(d.ui, button, down ? 1 : 0);
}
// A key pressed and released with `modifiers` held.
inline void feedKey(driver& d, int key, int modifiers) {
  (void)hob_app_render(d.app);
  gui_test_key(d.ui, key, 1, modifiers);
  gui_test_key(d.ui, key, 0, modifiers);
}
// Wheel notches; dy > 0 turns toward the top.
inline void feedScroll(driver& d, float dx, float dy) {
  (void)hob_app_render(d.app);
  hob_input_scroll(d.ui, dx, dy);
}
inline void feedText(driver& d, std::string_view text) {
  (void)hob_app_render(d.app);
  std::string t(text);
  gui_test_text(d.ui, t.c_str());
}

}  // namespace vantel::app
