// Pointer work of the editing engine: caret placement, word and line selection, dragging, and
// the text area's wheel.
#include <cmath>

#include "hob/widgets/text_edit_internal.h"

namespace hob_text_edit {

namespace {

int32_t HitPosition(const Field& f) {
  hob_ctx* ctx = f.ctx;
  float mx = ctx->mouse_x - f.rect.x;
  if (!f.multi) return HitIndex(f, f.buf, f.len, mx + f.st->scroll_x);
  float rel = ctx->mouse_y - f.rect.y + f.st->scroll_y;
  int32_t line = static_cast<int32_t>(std::floor(rel / f.line_h));
  if (line < 0) line = 0;
  if (line > f.line_count - 1) line = f.line_count - 1;
  return LinePosition(f, line, mx);
}

void SelectWord(Field& f, int32_t hit) {
  hob_text_field_state* st = f.st;
  bool on_word = hit < f.len && hob_is_word_byte(static_cast<uint8_t>(f.buf[hit]));
  st->anchor = hob_prev_word(f.buf, on_word ? hit + 1 : hit);
  st->caret = hob_next_word(f.buf, f.len, hit);
}

}  // namespace

void HandleMouse(Field& f, const hob_interaction& in) {
  hob_ctx* ctx = f.ctx;
  hob_text_field_state* st = f.st;
  bool down = ctx->mouse_down[HOB_MOUSE_LEFT] || ctx->mouse_pressed[HOB_MOUSE_LEFT];
  // Must come before the early return, so a release ends the drag even when another widget is
  // active.
  if (!down) st->drag_selecting = 0;
  if (ctx->active_id != f.id || !down || f.rect.w <= 0.0f) return;
  int32_t hit = HitPosition(f);
  bool shift = (ctx->mods & HOB_MOD_SHIFT) != 0;
  if (in.pressed) {
    if (ctx->click_count >= 3) {
      st->anchor = 0;
      st->caret = f.len;
    } else if (ctx->click_count == 2) {
      SelectWord(f, hit);
    } else {
      st->caret = hit;
      // With shift held the old anchor stays, so the click extends the selection.
      if (!shift) st->anchor = hit;
    }
    st->drag_selecting = 1;
  } else if (st->drag_selecting && ctx->click_count <= 1) {
    // An unmoved hit leaves f.moved untouched. The click_count test above keeps a held double or
    // triple click from shrinking its selection to the pointer.
    if (st->caret == hit) return;
    st->caret = hit;
  } else {
    return;
  }
  f.moved = true;
}

void HandleWheel(Field& f) {
  hob_ctx* ctx = f.ctx;
  if (f.rect.h <= 0.0f || hob_wheel_target(ctx) != (f.id ^ HOB_TEXT_NODE_SALT)) return;
  float d = ctx->wheel_y;
  ctx->wheel_y = 0;
  if (d == 0.0f) return;
  if (!f.lines) Rewrap(f);
  float room = static_cast<float>(f.line_count) * f.line_h - f.rect.h;
  float y = f.st->scroll_y - 40.0f * d;
  // room is negative when the text is shorter than the box, so the zero clamp must come last: 3
  // lines of 20 in a height of 96 give -36, then 0.
  if (y > room) y = room;
  if (y < 0) y = 0;
  f.st->scroll_y = y;
}

}  // namespace hob_text_edit
