// One frame of an editable text: state, focus, input, animations, then its nodes.
#include <cmath>
#include <cstring>

#include "hob/core/hob_text.h"
#include "hob/widgets/text_edit_internal.h"

namespace hob_text_edit {

// Moves a value towards its target by a share that depends on elapsed time, so the speed does not
// change with the frame rate. After a full duration about 99% of the way is covered, since
// exp(-4.6) is about 0.01; after half of it, about 90%.
float Approach(hob_ctx* ctx, float value, float target, float duration) {
  float motion = ctx->theme.motion;
  if (motion <= 0.0f || ctx->frame <= 1) return target;
  float k = 1.0f - std::exp(-4.6f * ctx->dt / (duration * motion));
  value += (target - value) * k;
  // Snapping when close ends the animation; without it the curve would keep requesting redraws for
  // changes too small to see.
  if (std::fabs(target - value) < 0.002f) return target;
  hob_request_redraw(ctx);
  return value;
}

namespace {

// The caller may leave no NUL inside the capacity: the text is cut there instead of read past.
int32_t BoundedLength(char* buf, int32_t cap) {
  int32_t n = static_cast<int32_t>(strnlen(buf, static_cast<size_t>(cap)));
  if (n >= cap) {
    // Without a NUL, the last byte is given up for one. If that would split a UTF-8 character, the
    // cut moves back to its first byte: with capacity 8 and a three-byte character at 5 to 7, the
    // length becomes 5.
    n = cap - 1;
    while (n > 0 && (static_cast<uint8_t>(buf[n]) & 0xC0) == 0x80) n--;
    buf[n] = 0;
  }
  return n;
}

// Returns the state kept between frames and sets it up on first use. A preferred_x of -1 means
// that no column is being held for vertical moves.
hob_text_field_state* FieldState(Field& f) {
  hob_ctx* ctx = f.ctx;
  auto* st = static_cast<hob_text_field_state*>(hob_state(ctx, f.id, sizeof(hob_text_field_state)));
  if (!st->created) {
    st->created = 1;
    st->preferred_x = -1.0f;
    hob_state_entry* e = hob_state_find(ctx, f.id);
    if (e) e->destructor = hob_text_field_state_free;
    // Autofocus acts only when the state is created, so the field does not pull focus back after
    // the user leaves.
    if (f.o.autofocus && !f.disabled) {
      ctx->focused_id = f.id;
      ctx->focus_visible = 0;
    }
  }
  return st;
}

void Metrics(Field& f) {
  const hob_theme& th = f.ctx->theme;
  float base = f.o.size == 1 ? th.caption_size : th.body_size;
  f.size = base * th.text_scale;
  // Larger text gets tighter lines: size 16 gives 24, size 20 gives 26.
  f.line_h = f.size <= 18.0f ? 1.5f * f.size : 1.3f * f.size;
  f.font = HOB_FONT_REGULAR;
  hob_prev_rect r = hob_rect_of(f.ctx, f.id ^ HOB_TEXT_NODE_SALT);
  // Input is tested against last frame's layout; a zero rectangle marks a field that has none yet.
  f.rect = r.known ? r.rect : hob_rect{0, 0, 0, 0};
}

void Focused(Field& f) {
  hob_text_field_state* st = f.st;
  if (!st->was_focused) f.result |= HOB_TEXT_FOCUS_GAINED;
  st->was_focused = 1;
  hob_set_active_text_field(f.ctx, f.id);
  // Mouse and key handling look up lines in f.lines, so the wrap has to exist before they run.
  if (f.multi) Rewrap(f);
}

void Animate(Field& f) {
  f.st->hover = Approach(f.ctx, f.st->hover, f.hovered ? 1.0f : 0.0f, 0.065f);
  f.st->focus = Approach(f.ctx, f.st->focus, f.focused ? 1.0f : 0.0f, 0.075f);
}

}  // namespace

uint32_t Core(hob_ctx* ctx, uint32_t id, char* buffer, int32_t capacity,
              const hob_text_field_opts* opts, int32_t multi_line, int32_t palette_style,
              const char* default_icon, void (*extras)(hob_ctx*, void*), void* extras_data) {
  // Leaves before the plain-text setting is changed, so there is nothing to restore on this path.
  if (!buffer || capacity <= 0) return 0;
  int32_t plain = hob_set_plain_text(ctx, 1);
  Field f = {};
  f.ctx = ctx;
  f.id = id;
  f.buf = buffer;
  f.cap = capacity;
  if (opts) f.o = *opts;
  f.default_icon = default_icon;
  f.extras = extras;
  f.extras_data = extras_data;
  f.multi = multi_line != 0;
  f.palette = palette_style != 0;
  f.disabled = f.o.disabled || hob_is_disabled(ctx);
  // Comes after the options and the disabled flag are filled in, because autofocus depends on
  // both.
  f.st = FieldState(f);
  hob_text_field_state* st = f.st;
  f.len = BoundedLength(buffer, capacity);
  // A select-all request waits until this field has the focus, and is then cleared so that it acts
  // once.
  if (ctx->select_all_id == id && ctx->focused_id == id) {
    st->anchor = 0;
    st->caret = f.len;
    st->scroll_x = 0;
    ctx->select_all_id = 0;
  }
  hob_push_disabled(ctx, f.disabled);
  hob_interaction in = hob_behavior_ex(
      ctx, id, HOB_BEHAVIOR_FOCUSABLE | HOB_BEHAVIOR_HOLD_OUTSIDE | HOB_BEHAVIOR_NO_KEY_ACTIVATE);
  hob_pop_disabled(ctx);
  f.hovered = in.hovered;
  if (f.hovered) hob_set_cursor(ctx, HOB_CURSOR_IBEAM);
  Metrics(f);
  f.masked = f.o.password && !st->revealed;
  f.read_only = f.o.read_only || f.disabled;
  // The caller may have shortened the buffer since the last frame, so stored positions are brought
  // back into range before any input uses them.
  if (st->caret > f.len) st->caret = f.len;
  if (st->anchor > f.len) st->anchor = f.len;
  if (st->caret < 0) st->caret = 0;
  if (st->anchor < 0) st->anchor = 0;
  f.focused = ctx->focused_id == id;
  if (f.focused) {
    Focused(f);
    // Mouse, then keys, then scrolling: the view must follow the caret's final position.
    HandleMouse(f, in);
    HandleKeys(f);
    KeepCaretVisible(f);
  } else {
    // Reports focus taken away from outside. Esc clears was_focused itself when it reports the
    // loss, so the next frame does not report it again.
    if (st->was_focused) f.result |= HOB_TEXT_FOCUS_LOST;
    st->was_focused = 0;
    st->drag_selecting = 0;
  }
  f.focused = ctx->focused_id == id;  // Esc may have released it
  // Needs no focus, so an enabled text area also scrolls under the wheel while another widget is
  // being edited.
  if (f.multi && !f.disabled) HandleWheel(f);
  Animate(f);
  BuildField(f);
  ctx->last_id = id;
  hob_set_plain_text(ctx, plain);
  return f.result;
}

}  // namespace hob_text_edit

uint32_t hob_text_field_core(hob_ctx* ctx, uint32_t id, char* buffer, int32_t capacity,
                             const hob_text_field_opts* opts, int32_t multi_line,
                             int32_t palette_style, const char* default_icon) {
  return hob_text_edit::Core(ctx, id, buffer, capacity, opts, multi_line, palette_style,
                             default_icon, nullptr, nullptr);
}

// For callers that replace the buffer's text themselves: puts the caret at its end, drops the
// selection and scrolls back. A field with no stored state yet is left alone.
void hob_text_field_reset(hob_ctx* ctx, uint32_t id, const char* text) {
  hob_state_entry* e = hob_state_find(ctx, id);
  if (!e || !e->storage || e->size < sizeof(hob_text_field_state)) return;
  auto* st = static_cast<hob_text_field_state*>(e->storage);
  int32_t n = text ? static_cast<int32_t>(std::strlen(text)) : 0;
  st->caret = st->anchor = n;
  st->scroll_x = 0;
  st->preferred_x = -1.0f;
}
