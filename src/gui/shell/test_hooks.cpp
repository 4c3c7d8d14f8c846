// Automation hooks: the text tap, fed input and the frame snapshot getters.
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/shell/frame_internal.h"
#include "hob/core/hob_text.h"

namespace {

// Lets a test see what was drawn, feed input and read the interface's state. gui_test_tap_install
// registers gui_tap_record with the toolkit, which then appends each non-empty text item to g_tap
// until an install or a clear sets the count back to zero. The input functions pass their events
// on to the toolkit when given a context. The debug getters, apart from the HUD flag, prefer the
// latest frame snapshot and fall back to g_gui.
struct TapBuffer {
  hob_tap_item* items;
  int count, capacity;
};
TapBuffer g_tap = {};

}  // namespace

void gui_tap_record(void* user, const hob_text_tap_info* info) {
  (void)user;
  if (!info || !info->text || info->len <= 0) return;
  if (g_tap.count == g_tap.capacity) {
    // Capacity grows 512, 1024, 2048 and is kept across clears, so later frames reuse the memory.
    int cap = g_tap.capacity ? g_tap.capacity * 2 : 512;
    void* grown = realloc(g_tap.items, sizeof(hob_tap_item) * static_cast<size_t>(cap));
    if (!grown) return;  // the item is dropped, the buffer stays
    g_tap.items = static_cast<hob_tap_item*>(grown);
    g_tap.capacity = cap;
  }
  hob_tap_item* it = &g_tap.items[g_tap.count++];
  size_t n = static_cast<size_t>(info->len);
  if (n > 255) {
    // Cuts at 255 bytes without splitting a UTF-8 character: if a three-byte one starts at byte
    // 254, byte 255 is a continuation byte, n steps back to 254 and the whole character is left
    // out.
    n = 255;
    while (n > 0 && (static_cast<unsigned char>(info->text[n]) & 0xC0) == 0x80) --n;
  }
  memcpy(it->text, info->text, n);
  it->text[n] = 0;
  it->x = info->rect.x;
  it->y = info->rect.y;
  it->w = info->rect.w;
  it->h = info->rect.h;
  it->cx = info->clip.x;
  it->cy = info->clip.y;
  it->cw = info->clip.w;
  it->ch = info->clip.h;
  it->size = info->font_size;
}

void gui_test_tap_install(hob_ctx* ctx) {
  g_tap.count = 0;
  if (ctx) hob_set_text_tap(ctx, gui_tap_record, nullptr);
}

void gui_test_tap_clear(void) { g_tap.count = 0; }
int gui_test_tap_count(void) { return g_tap.count; }
int gui_test_tap_capacity(void) { return g_tap.capacity; }

// Returns a copy, which stays valid when the buffer grows; an index out of range gives a zeroed
// item.
hob_tap_item gui_test_tap_get(int index) {
  if (index < 0 || index >= g_tap.count) return hob_tap_item{};
  return g_tap.items[index];
}

void gui_test_key(hob_ctx* ctx, int key, int down, int modifiers) {
  if (ctx) hob_input_key(ctx, key, down, static_cast<uint32_t>(modifiers));
}

void gui_test_text(hob_ctx* ctx, const char* text) {
  if (ctx && text) hob_input_text(ctx, text);
}

void gui_test_mouse_move(hob_ctx* ctx, float x, float y) {
  if (!ctx) return;
  // Callers pass unzoomed coordinates: at zoom 1.5, x 100 is sent as 150. The negated test also
  // turns a NaN zoom into 1.
  float z = hob_zoom(ctx);
  if (!(z > 0.0f)) z = 1.0f;
  hob_input_mouse_move(ctx, x * z, y * z);
}

void gui_test_mouse_button(hob_ctx* ctx, int button, int down) {
  if (ctx) hob_input_mouse_button(ctx, button, down);
}

void gui_test_viewport(hob_ctx* ctx, float* w, float* h) {
  hob_vec2 v = ctx ? hob_viewport_size(ctx) : hob_vec2{0, 0};
  if (w) *w = v.x;
  if (h) *h = v.y;
}

float gui_test_get_zoom(hob_ctx* ctx) { return ctx ? hob_zoom(ctx) : 1.0f; }

const char* gui_test_clip_get(hob_ctx* ctx) {
  const char* t = ctx ? hob_clipboard_get(ctx) : nullptr;
  return t ? t : "";
}

// What the latest main frame saw; before the first one, the live records.
#define GUI_SNAPSHOT_OR(field, live)                      \
  const gui_debug_snapshot* s = gui_debug_snapshot_get(); \
  return s ? s->field : (live)
// The macro expands to a declaration and a return, so it has to be the whole body of the function.
int gui_debug_busy(void) { GUI_SNAPSHOT_OR(busy, g_gui.shown ? g_gui.shown->busy : 0); }
int gui_debug_loading(void) { GUI_SNAPSHOT_OR(loading, g_gui.shown ? g_gui.shown->loading : 0); }
int gui_debug_agent_running(void) {
  GUI_SNAPSHOT_OR(agent_running, g_gui.shown ? g_gui.shown->agent_running : 0);
}
int gui_debug_modal_count(void) { GUI_SNAPSHOT_OR(modal_count, gui_modal_count(g_gui.shown)); }
int gui_debug_conn_limit(void) { GUI_SNAPSHOT_OR(limit, g_gui.limit); }
int gui_debug_perf_hud(void) { return g_gui.perf_hud; }
int gui_debug_cursor(void) {
  GUI_SNAPSHOT_OR(cursor, g_gui.shown ? g_gui.shown->results.cur_row : 0);
}
int gui_debug_tree_cursor(void) {
  GUI_SNAPSHOT_OR(tree_cursor, g_gui.shown ? g_gui.shown->explorer_cursor : 0);
}

namespace {
// Counts occupied slots with this status; the getters below use 1 for open and 3 for connecting.
int CountStatus(int status) {
  int n = 0;
  for (gui_conn* c : g_gui.slots) n += c && c->status == status;
  return n;
}
}  // namespace

int gui_debug_conn_open_count(void) { GUI_SNAPSHOT_OR(open, CountStatus(1)); }
int gui_debug_conn_connecting_count(void) { GUI_SNAPSHOT_OR(connecting, CountStatus(3)); }
