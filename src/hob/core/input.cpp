// Input fed by the window host between frames, and the queries widgets make during a frame.
#include <cstring>

#include "hob/core/hob_internal.h"

namespace {

// Offers an event to the filter; true when the filter consumed it.
bool Filtered(hob_ctx* ctx, hob_event* ev) {
  // With no filter installed every event passes. The filter runs before the handler commits the
  // event, so a consumed event leaves mouse, key and focus state as it was.
  if (!ctx->event_filter) return false;
  return ctx->event_filter(ctx, ev, ctx->event_filter_user) != 0;
}

// Zeroed first, so the fields a kind does not fill read as 0 or null in the filter.
hob_event MakeEvent(int32_t kind) {
  hob_event ev;
  std::memset(&ev, 0, sizeof(ev));
  ev.kind = kind;
  return ev;
}

// A zoom of zero or below counts as 1, which keeps the divisions by it defined. Host positions
// divide by it to give UI units: 300 at zoom 1.5 is 200.
float Zoom(const hob_ctx* ctx) { return ctx->zoom > 0.0f ? ctx->zoom : 1.0f; }

// Key 0 is refused along with the numbers past the table; the per-key arrays are indexed only
// after this check.
bool ValidKey(int32_t key) { return key >= 1 && key < HOB_KEY_COUNT; }

// Counts a press as the next click of a multi-click when it follows the previous press of the
// same button closely in time and place; a triple click starts over.
void CountClick(hob_ctx* ctx, int32_t button) {
  // Distance is taken in unzoomed host coordinates, so the zoom does not change how far apart two
  // clicks may lie. It is measured from the previous press, not from the first of the series.
  float dx = ctx->mouse_logical_x - ctx->last_press_lx;
  float dy = ctx->mouse_logical_y - ctx->last_press_ly;
  bool near = dx * dx + dy * dy <= HOB_CLICK_DISTANCE * HOB_CLICK_DISTANCE;
  bool quick = ctx->time - ctx->last_press_time <= HOB_CLICK_TIME;
  // A count of 3 cannot be followed, so five quick presses in one place count 1, 2, 3, 1, 2.
  bool follows = button == ctx->last_press_button && ctx->click_count > 0 && ctx->click_count < 3;
  ctx->click_count = follows && near && quick ? ctx->click_count + 1 : 1;
  ctx->last_press_time = ctx->time;
  ctx->last_press_lx = ctx->mouse_logical_x;
  ctx->last_press_ly = ctx->mouse_logical_y;
  ctx->last_press_button = button;
}

bool Grow(hob_ctx* ctx, char** buf, size_t* capacity, size_t need) {
  if (need <= *capacity) return true;
  // Doubles from 256 until the need fits: 1000 bytes give 1024. The buffer may move, so pointers
  // into it do not survive a call that grows it.
  size_t cap = *capacity ? *capacity : 256;
  while (cap < need) cap *= 2;
  *buf = static_cast<char*>(hob_mem_realloc(ctx, *buf, *capacity, cap));
  *capacity = cap;
  return true;
}

// Drops control bytes, tab and line ends included, and DEL. Bytes from 0x80 up pass, so multi-byte
// UTF-8 characters stay whole.
bool KeepByte(unsigned char c) { return c >= 0x20 && c != 0x7F; }

}  // namespace

void hob_input_mouse_move(hob_ctx* ctx, float x, float y) {
  ctx->mouse_logical_x = x;
  ctx->mouse_logical_y = y;
  float ux = x / Zoom(ctx);
  float uy = y / Zoom(ctx);
  hob_event ev = MakeEvent(HOB_EVENT_MOUSE_MOVE);
  ev.x = ux;
  ev.y = uy;
  if (Filtered(ctx, &ev)) {
    ctx->input_happened = 1;
    return;
  }
  // A move that ends on the same UI position is no input, unless the pointer was unknown before
  // (the first move, or the first after a leave).
  if (!ctx->mouse_known || ux != ctx->mouse_x || uy != ctx->mouse_y) ctx->input_happened = 1;
  ctx->mouse_known = 1;
  ctx->mouse_x = ux;
  ctx->mouse_y = uy;
}

void hob_input_mouse_button(hob_ctx* ctx, int32_t button, int32_t down) {
  if (button < 0 || button >= HOB_MOUSE_COUNT) return;
  hob_event ev = MakeEvent(HOB_EVENT_MOUSE_BUTTON);
  ev.x = ctx->mouse_x;
  ev.y = ctx->mouse_y;
  ev.code = button;
  ev.mods = ctx->mods;
  ev.down = down ? 1 : 0;
  ctx->input_happened = 1;
  if (Filtered(ctx, &ev)) return;
  // Only a change of state counts: a second down without a release between sets no new press and
  // no click. A press and release within one frame leave both flags set, so a quick click is not
  // lost.
  if (down && !ctx->mouse_down[button]) {
    ctx->mouse_down[button] = 1;
    ctx->mouse_pressed[button] = 1;
    CountClick(ctx, button);
  } else if (!down && ctx->mouse_down[button]) {
    ctx->mouse_down[button] = 0;
    ctx->mouse_released[button] = 1;
    if (button == HOB_MOUSE_LEFT) {
      ctx->release_x = ctx->mouse_x;
      ctx->release_y = ctx->mouse_y;
    }
  }
}

void hob_input_mouse_leave(hob_ctx* ctx) {
  hob_event ev = MakeEvent(HOB_EVENT_MOUSE_LEAVE);
  ctx->input_happened = 1;
  if (Filtered(ctx, &ev)) return;
  // The last position and any held buttons stay; only the knowledge that the pointer is inside
  // goes.
  ctx->mouse_known = 0;
}

void hob_input_scroll(hob_ctx* ctx, float dx, float dy) {
  hob_event ev = MakeEvent(HOB_EVENT_WHEEL);
  ev.x = ctx->mouse_x;
  ev.y = ctx->mouse_y;
  ev.mods = ctx->mods;
  ev.wheel_dx = dx;
  ev.wheel_dy = dy;
  ctx->input_happened = 1;
  if (Filtered(ctx, &ev)) return;
  // Steps add up until hob_input_end_frame clears them, so several wheel events in one frame reach
  // widgets as one sum.
  ctx->wheel_x += dx;
  ctx->wheel_y += dy;
}

void hob_input_key(hob_ctx* ctx, int32_t key, int32_t down, uint32_t mods) {
  hob_event ev = MakeEvent(HOB_EVENT_KEY);
  ev.code = key;
  ev.mods = mods;
  ev.down = down ? 1 : 0;
  ctx->input_happened = 1;
  if (Filtered(ctx, &ev)) return;
  ctx->mods = mods;
  // The text a press types may come after its release (an input method answers late); another
  // press ends it.
  if (down) ctx->input_key_open = 0;
  if (!ValidKey(key)) return;  // a modifier key alone only updates the mask
  if (!down) {
    ctx->key_down[key] = 0;
    return;
  }
  // There is no test for a key already down, unlike the mouse buttons: a repeated down event while
  // the key is held counts as a further press.
  ctx->key_down[key] = 1;
  // Logged before it is counted, because hob_input_sync matches the counts against the log; a
  // press in only one of them would upset that match.
  if (!hob_input_log_key(ctx, key, mods)) return;  // more presses than a frame keeps
  ctx->input_key_open = 1;
  if (ctx->key_presses[key] < HOB_KEY_PRESS_MAX) ctx->key_presses[key]++;
  ctx->key_press_mods[key] = static_cast<uint8_t>(mods);
  uint8_t& by_mods = ctx->key_presses_by_mods[key][mods & 15u];
  if (by_mods < HOB_KEY_PRESS_MAX) by_mods++;
}

void hob_input_text(hob_ctx* ctx, const char* utf8) {
  if (!utf8) return;
  // Ctrl without Alt is a shortcut; Ctrl+Alt is AltGr on many layouts and types characters.
  if ((ctx->mods & HOB_MOD_CTRL) && !(ctx->mods & HOB_MOD_ALT)) return;
  size_t kept = 0;
  for (const char* p = utf8; *p; ++p) kept += KeepByte(static_cast<unsigned char>(*p));
  // The limit is checked against the log, not typed_len: text a widget has used up shortens
  // typed_len but keeps its place in the log until the frame ends. Text that does not fit is
  // refused whole, never cut.
  if (kept == 0 || static_cast<size_t>(ctx->input_log_text_used) + kept > HOB_TYPED_TEXT_MAX) {
    return;
  }
  // Written right behind the text already typed, where the filter can read it. typed_len moves
  // only once the log has accepted it, so ending the string at out[0] undoes the write.
  char* out = ctx->typed + ctx->typed_len;
  size_t n = 0;
  for (const char* p = utf8; *p; ++p) {
    if (KeepByte(static_cast<unsigned char>(*p))) out[n++] = *p;
  }
  out[n] = 0;
  hob_event ev = MakeEvent(HOB_EVENT_TEXT);
  ev.mods = ctx->mods;
  ev.text = out;
  ctx->input_happened = 1;
  if (Filtered(ctx, &ev)) {
    out[0] = 0;
    return;
  }
  // Text counts as an input method's commit while a composition is shown, or when one ended
  // earlier in this frame, since the preedit may be cleared before its text arrives.
  uint8_t commit = ctx->preedit[0] || ctx->preedit_ended;
  if (!hob_input_log_text(ctx, out, static_cast<int32_t>(n), commit)) {
    out[0] = 0;
    return;
  }
  ctx->typed_len += static_cast<int32_t>(n);
  if (commit) ctx->typed_commit = 1;
  ctx->preedit[0] = 0;
  ctx->preedit_cursor = 0;
}

void hob_input_preedit(hob_ctx* ctx, const char* utf8, int32_t cursor) {
  if (!utf8) utf8 = "";
  size_t n = 0;
  const char* p = utf8;
  for (; *p && n < HOB_PREEDIT_MAX; ++p) {
    if (KeepByte(static_cast<unsigned char>(*p))) ctx->preedit[n++] = *p;
  }
  if ((static_cast<uint8_t>(*p) & 0xC0) == 0x80) {  // cut inside a character: drop all of it
    while (n > 0 && (static_cast<uint8_t>(ctx->preedit[n - 1]) & 0xC0) == 0x80) n--;
    // The lead byte goes after its continuation bytes: if two bytes of a three-byte character were
    // copied, both are removed.
    if (n > 0) n--;
  }
  // Must come before the terminator is written: with nothing copied, preedit[0] still holds the
  // old composition, which tells an ending one from one that was already empty.
  if (n == 0 && ctx->preedit[0]) ctx->preedit_ended = 1;
  ctx->preedit[n] = 0;
  // The cursor is a byte offset limited to what was kept: 12 in a text of 8 bytes becomes 8.
  ctx->preedit_cursor =
      cursor < 0 ? 0 : (cursor > static_cast<int32_t>(n) ? static_cast<int32_t>(n) : cursor);
  ctx->input_happened = 1;
}

const char* hob_preedit_text(hob_ctx* ctx) { return ctx->preedit; }

uint8_t hob_typed_is_commit(hob_ctx* ctx) { return ctx->typed_commit; }

void hob_input_focus(hob_ctx* ctx, int32_t focused) {
  hob_event ev = MakeEvent(HOB_EVENT_FOCUS);
  ev.focus_gained = focused ? 1 : 0;
  ctx->input_happened = 1;
  if (Filtered(ctx, &ev)) return;
  ctx->window_focused = focused ? 1 : 0;
}

uint8_t hob_input_drop_file(hob_ctx* ctx, const char* path, float x, float y) {
  if (!path || ctx->drop_count >= HOB_DROP_MAX) return 0;
  size_t len = std::strlen(path);
  // Offsets are stored as int32_t, so the total including terminators must stay in that range. A
  // refused drop changes nothing.
  if (ctx->drop_used + len + 1 > static_cast<size_t>(INT32_MAX)) return 0;
  Grow(ctx, &ctx->drop_text, &ctx->drop_capacity, ctx->drop_used + len + 1);
  std::memcpy(ctx->drop_text + ctx->drop_used, path, len + 1);
  // An offset rather than a pointer, as a later drop may move the buffer. Paths lie end to end
  // with their terminators: after "a.txt" at 0 the next starts at 6.
  ctx->drop_offsets[ctx->drop_count++] = static_cast<int32_t>(ctx->drop_used);
  ctx->drop_used += len + 1;
  // One position serves all files of the frame; the last accepted drop sets it.
  ctx->drop_x = x / Zoom(ctx);
  ctx->drop_y = y / Zoom(ctx);
  ctx->input_happened = 1;
  return 1;
}

int32_t hob_dropped_count(hob_ctx* ctx) { return ctx->drop_count; }

const char* hob_dropped_path(hob_ctx* ctx, int32_t i) {
  if (i < 0 || i >= ctx->drop_count) return nullptr;
  return ctx->drop_text + ctx->drop_offsets[i];
}

hob_vec2 hob_dropped_pos(hob_ctx* ctx) { return {ctx->drop_x, ctx->drop_y}; }

// Clears what lasts one frame. Held buttons and keys, the modifier mask and the preedit text carry
// over. Key counts and typed text are not cleared here but rebuilt from the entries handed on.
void hob_input_end_frame(hob_ctx* ctx) {
  std::memset(ctx->mouse_pressed, 0, sizeof(ctx->mouse_pressed));
  std::memset(ctx->mouse_released, 0, sizeof(ctx->mouse_released));
  ctx->wheel_x = ctx->wheel_y = 0.0f;
  // Keys and text handed on by an ordered replay become the next frame's first input.
  hob_input_log_next_frame(ctx);
  ctx->preedit_ended = 0;
  // The buffer is kept for reuse, so the next frame's drops overwrite these paths.
  ctx->drop_used = 0;
  ctx->drop_count = 0;
  // Comes after the log has been compacted, so input handed on still marks the new frame as having
  // input.
  ctx->input_happened = ctx->input_log_count > 0;
}

void hob_input_release(hob_ctx* ctx) {
  hob_mem_free(ctx, ctx->drop_text);
  hob_mem_free(ctx, ctx->clip_text);
  ctx->drop_text = ctx->clip_text = nullptr;
  // The capacities must go to 0 with the pointers, or Grow would take a null buffer for one with
  // room.
  ctx->drop_capacity = ctx->clip_capacity = 0;
}

// Queries.

int32_t hob_key_press_count(hob_ctx* ctx, int32_t key) {
  return ValidKey(key) ? ctx->key_presses[key] : 0;
}

uint8_t hob_key_was_pressed(hob_ctx* ctx, int32_t key) { return hob_key_press_count(ctx, key) > 0; }

uint8_t hob_key_down(hob_ctx* ctx, int32_t key) { return ValidKey(key) ? ctx->key_down[key] : 0; }

// Each press counts under the mask its own event carried, so Shift released between two presses
// of one frame leaves the second unshifted. A key whose presses were cleared counts none.
int32_t hob_key_press_count_mods(hob_ctx* ctx, int32_t key, uint32_t mods) {
  // Presses are stored under the low four bits of their mask, so a larger mask matches nothing and
  // would index past the table.
  if (!ValidKey(key) || mods > 15u) return 0;
  int32_t n = ctx->key_presses_by_mods[key][mods];
  return n < ctx->key_presses[key] ? n : ctx->key_presses[key];
}

uint8_t hob_key_pressed(hob_ctx* ctx, int32_t key, uint32_t mods) {
  return hob_key_press_count_mods(ctx, key, mods) > 0;
}

uint8_t hob_key_pressed_first(hob_ctx* ctx, int32_t key, uint32_t mods) {
  if (!hob_key_pressed(ctx, key, mods)) return 0;
  // Marks presses already consumed as taken, so the loop skips them and finds the first entry
  // still open. With "a" typed before Enter, the text entry comes first and Enter gets 0.
  hob_input_sync(ctx);
  for (int32_t i = 0; i < ctx->input_log_count; ++i) {
    const hob_input_entry& e = ctx->input_log[i];
    if (!e.live || e.deferred) continue;
    return e.kind == HOB_INPUT_KEY && e.key == key && e.mods == (mods & 15u);
  }
  return 0;
}

int32_t hob_key_consume_count(hob_ctx* ctx, int32_t key, uint32_t mods) {
  int32_t n = hob_key_press_count_mods(ctx, key, mods);
  if (n > 0) {
    // Only presses under this mask are taken: of three presses, one with Shift, consuming the
    // plain ones returns 2 and leaves 1. n never exceeds the total, so the subtraction cannot
    // wrap. The log follows at the next hob_input_sync, which also drops text that came with a
    // taken press.
    ctx->key_presses_by_mods[key][mods] = 0;
    ctx->key_presses[key] = static_cast<uint8_t>(ctx->key_presses[key] - n);
  }
  return n;
}

uint8_t hob_key_consume(hob_ctx* ctx, int32_t key, uint32_t mods) {
  return hob_key_consume_count(ctx, key, mods) > 0;
}

uint32_t hob_mods(hob_ctx* ctx) { return ctx->mods; }

const char* hob_typed_text(hob_ctx* ctx) {
  // Brings the text up to date first, so characters that came with a consumed shortcut are not
  // returned.
  hob_input_sync(ctx);
  return ctx->typed;
}

hob_vec2 hob_mouse_pos(hob_ctx* ctx) { return {ctx->mouse_x, ctx->mouse_y}; }

uint8_t hob_mouse_pressed(hob_ctx* ctx, int32_t button) {
  return button >= 0 && button < HOB_MOUSE_COUNT ? ctx->mouse_pressed[button] : 0;
}

uint8_t hob_mouse_released(hob_ctx* ctx, int32_t button) {
  return button >= 0 && button < HOB_MOUSE_COUNT ? ctx->mouse_released[button] : 0;
}

uint8_t hob_mouse_down(hob_ctx* ctx, int32_t button) {
  return button >= 0 && button < HOB_MOUSE_COUNT ? ctx->mouse_down[button] : 0;
}

int32_t hob_click_count(hob_ctx* ctx) { return ctx->click_count; }

// Clipboard.

const char* hob_clipboard_get(hob_ctx* ctx) {
  // The result is the context's own copy, overwritten by the next call; a missing platform
  // function or null text gives "".
  const char* src =
      ctx->platform.clipboard_get ? ctx->platform.clipboard_get(ctx->platform.user_data) : nullptr;
  if (!src) return "";
  size_t len = std::strlen(src);
  Grow(ctx, &ctx->clip_text, &ctx->clip_capacity, len + 1);
  // CR LF and a lone CR both end a line.
  size_t n = 0;
  for (size_t i = 0; i < len; ++i) {
    if (src[i] == '\r') {
      // Reading one past i is in bounds, since the last character is followed by the NUL. In CR LF
      // the CR is dropped and the LF copied on the next round, so "a\r\nb\rc" becomes "a\nb\nc"
      // and the result never outgrows the source.
      if (src[i + 1] != '\n') ctx->clip_text[n++] = '\n';
      continue;
    }
    ctx->clip_text[n++] = src[i];
  }
  ctx->clip_text[n] = 0;
  return ctx->clip_text;
}

uint8_t hob_clipboard_set(hob_ctx* ctx, const char* utf8) {
  if (!utf8 || !ctx->platform.clipboard_set) return 0;
  return ctx->platform.clipboard_set(ctx->platform.user_data, utf8) ? 1 : 0;
}
