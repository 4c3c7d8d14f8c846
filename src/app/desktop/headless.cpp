// The automation hooks of the app UI layer seen from the driver.
#include "app/desktop/headless.h"

#include <algorithm>

#include "app/loop/with_string.h"
#include "gui/gui.h"

namespace vantel::app {

// Cuts the box to the clip edge by edge without clamping: X 10, W 50 under ClipX 40, ClipW 100
// gives left 40 and right 60. A box wholly outside its clip gets a right edge left of its left
// edge, which box::visible() rejects.
tapItem::box tapItem::visiblePart() const {
  return {std::max(X, ClipX), std::max(Y, ClipY), std::min(X + W, ClipX + ClipW),
          std::min(Y + H, ClipY + ClipH)};
}

// With nothing visible the point may lie outside the clip, so a caller that means to click must
// check visibility first, as releaseCheck::find does.
std::pair<float, float> tapItem::center() const {
  const box v = visiblePart();
  if (v.visible()) return {(v.l + v.r) / 2, (v.t + v.b) / 2};
  return {X + W / 2, Y + H / 2};
}

void headlessHandle::installTap() const { gui_test_tap_install(ui); }

frameSnapshot headlessHandle::capture() const {
  frameSnapshot s;
  const int n = gui_test_tap_count();
  // A negative count would turn into a huge size_t here, hence the floor at zero.
  s.Items.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    const hob_tap_item t = gui_test_tap_get(i);
    // strnlen stops at the array's size, so a text that fills it without a terminator is not read
    // past its end.
    s.Items.push_back({std::string(t.text, strnlen(t.text, sizeof t.text)), t.x, t.y, t.w, t.h,
                       t.cx, t.cy, t.cw, t.ch, t.size});
  }
  gui_test_viewport(ui, &s.VW, &s.VH);
  s.OpenCount = gui_debug_conn_open_count();
  s.ConnectingCount = gui_debug_conn_connecting_count();
  s.ConnLimit = gui_debug_conn_limit();
  s.Busy = gui_debug_busy() != 0;
  s.Loading = gui_debug_loading() != 0;
  s.AgentRunning = gui_debug_agent_running() != 0;
  s.ModalCount = gui_debug_modal_count();
  s.PerfHUD = gui_debug_perf_hud() != 0;
  s.Cursor = gui_debug_cursor();
  s.TreeCursor = gui_debug_tree_cursor();
  // A null clipboard leaves the snapshot's text empty; assigning null to a std::string is
  // undefined.
  if (const char* clip = gui_test_clip_get(ui)) s.Clipboard = clip;
  s.Zoom = gui_test_get_zoom(ui);
  return s;
}

void headlessHandle::mouseMove(float x, float y) const { gui_test_mouse_move(ui, x, y); }

void headlessHandle::mouseButton(int button, bool down) const {
  gui_test_mouse_button(ui, button, down ? 1 : 0);
}

void headlessHandle::key(int code, bool down, int modifiers) const {
  gui_test_key(ui, code, down ? 1 : 0, modifiers);
}

void headlessHandle::text(std::string_view s) const {
  withString(s, [&](const char* t) { gui_test_text(ui, t); });
}

bool headlessHandle::saveScreenshot(std::string_view path) const {
  return withString(path, [&](const char* p) { return gui_save_screenshot(app, p) != 0; });
}

}  // namespace vantel::app
