// Caret movement by the keyboard: characters, words, lines, pages, line and text ends.
#include "hob/editor/hob_editor.h"

namespace {

// Sets with Shift extend the selection. Alt is absent because the keyboard step uses Alt with Up
// and Down to move lines.
constexpr uint32_t kModSets[] = {0,
                                 HOB_MOD_SHIFT,
                                 HOB_MOD_CTRL,
                                 HOB_MOD_CTRL | HOB_MOD_SHIFT,
                                 HOB_MOD_SUPER,
                                 HOB_MOD_SUPER | HOB_MOD_SHIFT};

int32_t PrevChar(const char* text, int32_t at) {
  if (at <= 0) return 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are skipped to keep the caret
  // off the middle of one. In "é" (C3 A9) the step from 2 passes 1 and stops at 0.
  do --at;
  while (at > 0 && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80);
  return at;
}
int32_t NextChar(const char* text, int32_t length, int32_t at) {
  if (at >= length) return length;
  do ++at;
  while (at < length && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80);
  return at;
}

void Place(hob_editor_ctx* e, int32_t caret, bool shift) {
  e->state->core.caret = caret;
  // Leaving the anchor behind is what makes a selection; moving it along collapses one.
  if (!shift) e->state->core.anchor = caret;
  e->scroll_to_caret = 1;
}

void Horizontal(hob_editor_ctx* e, bool right, uint32_t mods) {
  hob_editor_state* st = e->state;
  bool shift = (mods & HOB_MOD_SHIFT) != 0, ctrl = (mods & HOB_MOD_CTRL) != 0;
  st->desired_column = -1;
  int32_t c = st->core.caret, a = st->core.anchor;
  // A plain arrow on a selection goes to its edge and no further: caret 3 and anchor 8 give 8 for
  // Right and 3 for Left. With Ctrl the word step starts from the caret instead.
  if (c != a && !shift && !ctrl) {
    Place(e, right ? (c > a ? c : a) : (c < a ? c : a), false);
    return;
  }
  int32_t to = right
                   ? (ctrl ? hob_next_word(e->text, e->length, c) : NextChar(e->text, e->length, c))
                   : (ctrl ? hob_prev_word(e->text, c) : PrevChar(e->text, c));
  Place(e, to, shift);
}

void HomeEnd(hob_editor_ctx* e, bool end, uint32_t mods) {
  bool shift = (mods & HOB_MOD_SHIFT) != 0;
  e->state->desired_column = -1;
  if (mods & (HOB_MOD_CTRL | HOB_MOD_SUPER)) {
    Place(e, end ? e->length : 0, shift);
    return;
  }
  int32_t line = hob_editor_line_of(e, e->state->core.caret);
  // One byte before the next line's start is the place of this line's break, so End stops in front
  // of it.
  int32_t start = hob_editor_line_start(e, line), stop = hob_editor_line_start(e, line + 1) - 1;
  if (end) {
    Place(e, stop, shift);
    return;
  }
  int32_t first = start;
  while (first < stop && (e->text[first] == ' ' || e->text[first] == '\t')) ++first;
  // Home switches between the first non-blank and the line start. On "    x" it goes to 4, then 0,
  // then 4 again.
  Place(e, e->state->core.caret == first ? start : first, shift);
}

// Moves by whole lines; returns the lines actually moved.
int32_t Vertical(hob_editor_ctx* e, int32_t delta, bool shift) {
  hob_editor_state* st = e->state;
  // The column is measured once and kept through a run of vertical moves, so crossing a short line
  // does not lose it. Other moves reset it to -1.
  if (st->desired_column < 0) {
    st->desired_column = hob_editor_x_column(e, st->core.caret);
  }
  int32_t line = hob_editor_line_of(e, st->core.caret);
  int32_t target = line + delta;
  int32_t to;
  if (target < 0)
    to = 0;
  else if (target >= e->line_count)
    to = e->length;
  else
    to = hob_editor_offset_at_x(e, target, st->desired_column);
  float column = st->desired_column;
  Place(e, to, shift);
  st->desired_column = column;
  return hob_editor_line_of(e, to) - line;
}

}  // namespace

int32_t hob_editor_move_caret(hob_editor_ctx* e, int32_t view_lines, int32_t* page_lines_moved) {
  hob_ctx* ctx = e->ctx;
  // A page is one line less than the view, so one line of context stays visible, and at least one
  // line so that tiny views still move.
  int32_t page = view_lines - 1 < 1 ? 1 : view_lines - 1;
  int32_t vertical = 0, paged = 0;
  for (uint32_t mods : kModSets) {
    bool shift = (mods & HOB_MOD_SHIFT) != 0;
    for (int32_t n = hob_key_press_count_mods(ctx, HOB_KEY_LEFT, mods); n > 0; --n)
      Horizontal(e, false, mods);
    for (int32_t n = hob_key_press_count_mods(ctx, HOB_KEY_RIGHT, mods); n > 0; --n)
      Horizontal(e, true, mods);
    if (hob_key_press_count_mods(ctx, HOB_KEY_HOME, mods) > 0) HomeEnd(e, false, mods);
    if (hob_key_press_count_mods(ctx, HOB_KEY_END, mods) > 0) HomeEnd(e, true, mods);
    if (mods & (HOB_MOD_CTRL | HOB_MOD_SUPER)) continue;
    int32_t up = hob_key_press_count_mods(ctx, HOB_KEY_UP, mods);
    int32_t down = hob_key_press_count_mods(ctx, HOB_KEY_DOWN, mods);
    int32_t pgup = hob_key_press_count_mods(ctx, HOB_KEY_PAGE_UP, mods);
    int32_t pgdn = hob_key_press_count_mods(ctx, HOB_KEY_PAGE_DOWN, mods);
    if (up + down + pgup + pgdn == 0) continue;
    // This counts presses, not distance. One Up and one Down cancel to a delta of 0 yet still
    // report 2.
    vertical += up + down + pgup + pgdn;
    int32_t moved = Vertical(e, (down - up) + (pgdn - pgup) * page, shift);
    if (pgup + pgdn > 0) paged += moved;
  }
  if (hob_key_pressed(ctx, HOB_KEY_A, HOB_MOD_CTRL)) {
    e->state->core.anchor = 0;
    e->state->core.caret = e->length;
    e->state->desired_column = -1;
  }
  if (page_lines_moved != nullptr) *page_lines_moved = paged;
  return vertical;
}
