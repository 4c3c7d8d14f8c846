// The editor's mouse: pointer shapes, presses in the text, the gutter and the scrollbars, drag
// selection by characters, words or lines, and auto-scrolling past the view's edges.
#include <cmath>

#include "hob/editor/editor_internal.h"

namespace hob_editor_impl {
namespace {

// Turns pointer input into caret, selection and scroll changes. A press picks the zone and stores
// in the editor state what is being dragged; while the button is held, later calls to Mouse carry
// on from that stored mode, whatever zone the pointer is in by then. drag_mode is 1 for
// characters, 2 for words and 3 for lines, and bar_drag is 1 for the vertical and 2 for the
// horizontal bar. Both return to 0 on release.
enum Zone { kText, kGutter, kVerticalBar, kHorizontalBar };

// The order settles overlaps: the corner where both bars meet belongs to the vertical one. A bar
// takes presses only while there is something to scroll.
Zone ZoneAt(const Frame& f, float x, float y) {
  const hob_rect& v = f.view;
  if (f.max_scroll_y > 0 && x >= v.x + v.w - kBarSize) return kVerticalBar;
  if (f.max_scroll_x > 0 && y >= v.y + v.h - kBarSize && x >= v.x + f.m.gutter)
    return kHorizontalBar;
  if (x < v.x + f.m.gutter) return kGutter;
  return kText;
}

int32_t LineAt(const Frame& f, float y) {
  double top = f.view.y + 6.0 - f.e.state->scroll_y;
  double line = std::floor((y - top) / f.m.line_height);
  if (line < 0) return 0;
  if (line > f.e.line_count - 1) return f.e.line_count - 1;
  return static_cast<int32_t>(line);
}

int32_t OffsetAt(const Frame& f, float x, float y) {
  float left = f.view.x + f.m.gutter + 8.0f - f.e.state->scroll_x;
  float column = f.m.char_width > 0 ? (x - left) / f.m.char_width : 0.0f;
  return hob_editor_offset_at_x(&f.e, LineAt(f, y), column);
}

// The range includes the line's newline by ending at the next line's start; for the last line it
// ends at the text's end.
void LineRange(const Frame& f, int32_t line, int32_t* start, int32_t* end) {
  *start = hob_editor_line_start(&f.e, line);
  int32_t next = hob_editor_line_start(&f.e, line + 1);
  *end = next > f.e.length ? f.e.length : next;
}

void Select(Frame& f, int32_t anchor, int32_t caret) {
  hob_editor_state* st = f.e.state;
  st->core.anchor = anchor;
  st->core.caret = caret;
}

// Grows the drag selection to whole units (words or lines) toward the pointer, always holding
// the unit first selected.
void Extend(Frame& f, int32_t unit_start, int32_t unit_end) {
  hob_editor_state* st = f.e.state;
  // With 10..15 selected first, a unit at 4..8 gives anchor 15 and caret 4, and one at 20..25
  // gives anchor 10 and caret 25.
  if (unit_start < st->drag_first_start) {
    Select(f, st->drag_first_end, unit_start);
  } else {
    Select(f, st->drag_first_start, unit_end > st->drag_first_end ? unit_end : st->drag_first_end);
  }
}

void PressBar(Frame& f, Zone zone, float x, float y) {
  hob_editor_state* st = f.e.state;
  Thumb t = zone == kVerticalBar ? VerticalThumb(f) : HorizontalThumb(f);
  float p = zone == kVerticalBar ? y : x;
  float at = p - t.start - t.offset;
  st->bar_drag = zone == kVerticalBar ? 1 : 2;
  // A press on the thumb holds it at that point. A press elsewhere on the bar holds it by the
  // middle, so the next drag centres it on the pointer.
  st->bar_grab = at >= 0 && at <= t.length ? at : t.length / 2.0f;
}

void PressText(Frame& f, Zone zone, float x, float y) {
  hob_ctx* ctx = f.ctx;
  hob_editor_state* st = f.e.state;
  int32_t s, t;
  if (zone == kGutter) {
    LineRange(f, LineAt(f, y), &s, &t);
    st->drag_mode = 3;
  } else if (ctx->click_count >= 3) {
    LineRange(f, LineAt(f, y), &s, &t);
    st->drag_mode = 3;
  } else if (ctx->click_count == 2) {
    hob_editor_word_at(&f.e, OffsetAt(f, x, y), &s, &t);
    st->drag_mode = 2;
  } else {
    s = t = OffsetAt(f, x, y);
    st->drag_mode = 1;
    // Shift moves just the caret and leaves the anchor, extending the existing selection.
    if (ctx->mods & HOB_MOD_SHIFT) {
      st->core.caret = t;
      st->drag_first_start = st->drag_first_end = st->core.anchor;
      return;
    }
  }
  st->drag_first_start = s;
  st->drag_first_end = t;
  Select(f, s, t);
}

void DragBar(Frame& f, float x, float y) {
  hob_editor_state* st = f.e.state;
  bool vertical = st->bar_drag == 1;
  Thumb t = vertical ? VerticalThumb(f) : HorizontalThumb(f);
  float p = vertical ? y : x;
  // Fraction of the thumb's free travel. With start 0, track 200, length 50 and grab 10, p 85
  // gives 75 / 150 = 0.5. The minimum of 1 avoids dividing by zero when the thumb fills the track.
  float k = (p - t.start - st->bar_grab) / std::fmax(1.0f, t.track - t.length);
  k = k < 0 ? 0 : (k > 1 ? 1 : k);
  if (vertical)
    st->scroll_y = k * f.max_scroll_y;
  else
    st->scroll_x = k * f.max_scroll_x;
  st->last_scroll_time = f.ctx->time;
}

// Scrolls while the pointer is beyond the view's edges during a drag selection.
void AutoScroll(Frame& f, float x, float y) {
  hob_ctx* ctx = f.ctx;
  hob_editor_state* st = f.e.state;
  const hob_rect& v = f.view;
  float h = f.m.line_height, w = f.m.char_width;
  bool moved = false;
  if (y < v.y) {
    // Speed grows with the distance and is scaled by dt, so it does not depend on the frame rate:
    // 20 above the view at line height 20 scrolls 360 per second.
    st->scroll_y -= ctx->dt * (10.0f * (v.y - y) + 8.0f * h);
    moved = true;
  } else if (y > v.y + v.h) {
    st->scroll_y += ctx->dt * (10.0f * (y - v.y - v.h) + 8.0f * h);
    moved = true;
  }
  float left = v.x + f.m.gutter, right = v.x + v.w;
  if (x < left) {
    st->scroll_x -= ctx->dt * w * ((left - x) + 12.0f);
    moved = true;
  } else if (x > right) {
    st->scroll_x += ctx->dt * w * ((x - right) + 12.0f);
    moved = true;
  }
  if (moved) {
    ComputeScrollLimits(f);
    // Asks for another frame so that scrolling goes on while the pointer rests outside the view.
    hob_request_redraw(ctx);
  }
}

void DragText(Frame& f, float x, float y) {
  hob_editor_state* st = f.e.state;
  // Runs before OffsetAt so that the selection follows the new scroll position.
  AutoScroll(f, x, y);
  int32_t at = OffsetAt(f, x, y);
  int32_t s, t;
  if (st->drag_mode == 1) {
    st->core.caret = at;
  } else if (st->drag_mode == 2) {
    hob_editor_word_at(&f.e, at, &s, &t);
    Extend(f, s, t);
  } else if (st->drag_mode == 3) {
    LineRange(f, LineAt(f, y), &s, &t);
    Extend(f, s, t);
  }
}

}  // namespace

void Mouse(Frame& f) {
  hob_ctx* ctx = f.ctx;
  hob_editor_state* st = f.e.state;
  hob_interaction in = hob_behavior_ex(
      ctx, f.area_id,
      HOB_BEHAVIOR_FOCUSABLE | HOB_BEHAVIOR_HOLD_OUTSIDE | HOB_BEHAVIOR_NO_KEY_ACTIVATE);
  float x = ctx->mouse_x, y = ctx->mouse_y;
  Zone zone = ZoneAt(f, x, y);
  if (in.hovered) hob_set_cursor(ctx, zone == kText ? HOB_CURSOR_IBEAM : HOB_CURSOR_ARROW);
  // Remembered so that the end of the function can tell whether the press or drag moved either
  // one.
  int32_t caret = st->core.caret, anchor = st->core.anchor;
  if (in.pressed) {
    st->tab_released = 0;
    if (zone == kVerticalBar || zone == kHorizontalBar)
      PressBar(f, zone, x, y);
    else
      PressText(f, zone, x, y);
  } else if (in.active) {
    if (st->bar_drag)
      DragBar(f, x, y);
    else if (st->drag_mode)
      DragText(f, x, y);
  }
  // Comes after the drag handling, so the frame of the release can still finish the drag.
  if (in.released || (!in.active && !in.pressed)) {
    st->drag_mode = 0;
    st->bar_drag = 0;
  }
  if (st->core.caret != caret || st->core.anchor != anchor) {
    st->caret_time = ctx->time;
    st->desired_column = -1;
    f.show_caret = true;
  }
}

}  // namespace hob_editor_impl
