// The editor's view: scroll limits, the wheel, scrollbar geometry and keeping the caret in view.
#include <cmath>

#include "hob/editor/editor_internal.h"

namespace hob_editor_impl {

// Keeps the scroll offsets within the text, moves them by the wheel or to reach the caret, and
// derives the scrollbar thumbs from them. ComputeScrollLimits writes the visible size and the
// scroll maxima into the frame and clamps the state's offsets. Wheel and KeepCaretInView change
// the offsets freely and call it again to clamp them; the thumbs and KeepCaretInView read its
// results, so it has to run before them.
void ComputeScrollLimits(Frame& f) {
  hob_editor_state* st = f.e.state;
  float h = f.m.line_height, w = f.m.char_width;
  f.text_width = std::fmax(1.0f, f.view.w - f.m.gutter - 8.0f);
  f.visible_height = std::fmax(h, f.view.h - 12.0f);
  double content = static_cast<double>(f.e.line_count) * h;
  f.max_scroll_y = std::fmax(0.0, content - f.visible_height);
  float longest = f.e.longest_line < 2 ? 1.0f : static_cast<float>(f.e.longest_line);
  float caret_col = hob_editor_x_column(&f.e, st->core.caret);
  // The caret's column counts beside the longest line, which is measured in bytes, so a caret
  // further right than that can still be scrolled to.
  f.max_scroll_x = std::fmax(
      0.0f, std::fmax(longest * w + 32.0f - f.text_width, caret_col * w + 32.0f - f.text_width));
  if (st->scroll_y > f.max_scroll_y) st->scroll_y = f.max_scroll_y;
  if (st->scroll_y < 0) st->scroll_y = 0;
  if (st->scroll_x > f.max_scroll_x) st->scroll_x = f.max_scroll_x;
  if (st->scroll_x < 0) st->scroll_x = 0;
}

void Wheel(Frame& f) {
  hob_ctx* ctx = f.ctx;
  if (ctx->wheel_target != f.scroll_id) return;
  float dx = ctx->wheel_x, dy = ctx->wheel_y;
  if (dx == 0.0f && dy == 0.0f) return;
  hob_editor_state* st = f.e.state;
  if ((ctx->mods & HOB_MOD_SHIFT) && dx == 0.0f) {
    dx = dy;
    dy = 0.0f;
  }
  st->scroll_y -= static_cast<double>(dy) * 3.0 * f.m.line_height;
  st->scroll_x -= dx * 44.0f;
  ctx->wheel_x = ctx->wheel_y = 0.0f;
  st->last_scroll_time = ctx->time;
  ComputeScrollLimits(f);
  hob_request_redraw(ctx);
}

Thumb ThumbOf(float span, float track_start, float track, double max_scroll, double scroll) {
  Thumb t = {};
  t.start = track_start;
  t.track = track;
  // The thumb takes the visible share of the track but at least 28 units: span 200, max_scroll 600
  // and track 194 give 200 / 800 * 194 = 48.5.
  t.length = std::fmax(28.0f, static_cast<float>(span / (max_scroll + span)) * track);
  t.offset = max_scroll > 0 ? static_cast<float>(scroll / max_scroll) * (track - t.length) : 0.0f;
  return t;
}

Thumb VerticalThumb(const Frame& f) {
  float h = f.view.h;
  return ThumbOf(h, f.view.y + 3.0f, h - 6.0f, f.max_scroll_y, f.e.state->scroll_y);
}

Thumb HorizontalThumb(const Frame& f) {
  float v = f.view.w - f.m.gutter;
  float track = v - 6.0f - (f.max_scroll_y > 0 ? kBarSize : 0.0f);
  return ThumbOf(v, f.view.x + f.m.gutter + 3.0f, track, f.max_scroll_x, f.e.state->scroll_x);
}

void KeepCaretInView(Frame& f) {
  // Without a request nothing moves, so a wheel scroll away from the caret lasts.
  if (!f.e.scroll_to_caret && !f.show_caret) return;
  hob_editor_state* st = f.e.state;
  float h = f.m.line_height, w = f.m.char_width;
  int32_t line = hob_editor_line_of(&f.e, st->core.caret);
  double top = static_cast<double>(line) * h;
  bool out = top < st->scroll_y || top + h > st->scroll_y + f.visible_height;
  if (f.e.center_caret && out) {
    double s = std::floor((top - f.visible_height / 2.0) / h + 0.5) * h + 6.0;
    st->scroll_y = s > 0 ? s : 0;
  } else if (top < st->scroll_y) {
    st->scroll_y = top;
  } else if (top + h > st->scroll_y + f.visible_height) {
    st->scroll_y = top + h - f.visible_height;
  }
  float x = hob_editor_x_column(&f.e, st->core.caret) * w;
  // The cap at a quarter of the width keeps the left and right margins from overlapping in a
  // narrow view.
  float margin = std::fmin(4.0f * w, f.text_width / 4.0f);
  bool out_x = x < st->scroll_x || x > st->scroll_x + f.text_width;
  if (f.e.center_caret && out_x) {
    st->scroll_x = x - f.text_width / 2.0f;
  } else if (x < st->scroll_x + margin) {
    st->scroll_x = x - margin;
  } else if (x > st->scroll_x + f.text_width - margin) {
    st->scroll_x = x - f.text_width + margin;
  }
  // Clamps again, since x - margin is negative near a line's start.
  ComputeScrollLimits(f);
  f.e.scroll_to_caret = 0;
  f.e.center_caret = 0;
  f.show_caret = false;
}

}  // namespace hob_editor_impl
