// Shared between the files of the editor widget: the frame record of one hob_editor call and the
// paint record its render callback draws from. Both live for one frame only.
#pragma once

#include <stdint.h>

#include "hob/core/hob_internal.h"
#include "hob/editor/hob_code.h"
#include "hob/editor/hob_editor.h"

// Colours of the paint record, resolved at set-up.
enum {
  HOB_EDITOR_COL_LINE_NUMBER = 10,
  HOB_EDITOR_COL_LINE_NUMBER_CARET,
  HOB_EDITOR_COL_CURRENT_LINE,
  HOB_EDITOR_COL_SELECTION,
  HOB_EDITOR_COL_FIND_FILL,
  HOB_EDITOR_COL_FIND_OUTLINE,
  HOB_EDITOR_COL_BRACKET_FILL,
  HOB_EDITOR_COL_BRACKET_OUTLINE,
  HOB_EDITOR_COL_BAND_FILL,
  HOB_EDITOR_COL_BAND_BAR,
  HOB_EDITOR_COL_CARET,
  HOB_EDITOR_COL_PLACEHOLDER,
  HOB_EDITOR_COL_SEPARATOR,
  HOB_EDITOR_COL_SCROLLBAR,
  HOB_EDITOR_COL_BACKGROUND,  // the editor box's fill, behind an input method's pre-edit
  HOB_EDITOR_COL_MARK0,       // eight mark colours follow
  HOB_EDITOR_COL_COUNT = HOB_EDITOR_COL_MARK0 + 8
};

// Everything the render callback needs; frame arena, nothing outlives the frame.
typedef struct hob_editor_paint_data {
  uint32_t scroll_id;
  int32_t first_line, line_span, line_count;  // visible lines first .. first + span - 1
  int32_t first_byte;                         // offset of the first visible line
  const char* text;                           // visible lines, copied
  const int32_t* line_starts;                 // line_span + 1 offsets into the whole text
  hob_lang lang;
  uint8_t json;
  uint8_t comment_state;  // at the start of the first visible line
  uint8_t empty;
  const char* placeholder;
  uint8_t caret_shown, focused, read_only, line_numbers;
  int32_t tab_width;
  int32_t caret, anchor, caret_line;
  float caret_column;
  const char* preedit;  // an input method's composition, drawn at the caret; null none
  int32_t preedit_length, preedit_cursor;
  int32_t band_first, band_last;  // -1 none
  int32_t bracket_line[2];        // -1 none
  float bracket_column[2];
  const char* query;
  int32_t query_length;
  const hob_editor_mark* marks;
  int32_t mark_count;
  float font_size, line_height, char_width, gutter;
  float laid_out_height;
  double scroll_y, max_scroll_y;
  float scroll_x, max_scroll_x;
  int32_t first_column, last_column;
  double caret_age;
  float bar_visibility;
  int32_t wide_bar;  // 0 none, 1 vertical, 2 horizontal
  uint32_t colors[HOB_EDITOR_COL_COUNT];
} hob_editor_paint_data;

namespace hob_editor_impl {

constexpr int32_t Letter(char c) { return HOB_KEY_A + (c - 'A'); }  // 'A'..'Z'

// One hob_editor call.
struct Frame {
  hob_ctx* ctx;
  hob_editor_ctx e;
  hob_editor_opts o;
  uint32_t id, area_id, scroll_id, caret_id;
  uint32_t find_id, goto_id, replace_id;
  hob_lang lang;
  uint8_t json;
  int32_t indent_style;
  hob_editor_metrics m;
  hob_rect view;  // the text area's rectangle of the previous frame (or the default size)
  float text_width, visible_height;
  double max_scroll_y;
  float max_scroll_x;
  bool area_focused, bar_focused;
  bool normal_handled;  // vim normal mode took this frame's keys
  bool vertical_move;   // the caret moved by vertical keys only
  bool show_caret;      // the caret must be scrolled into view
  int32_t caret_before, anchor_before;
  int32_t bracket, partner;
  int32_t steps;  // input entries the key replay applied
};

bool Focused(const Frame& f);
void ComputeScrollLimits(Frame& f);
void KeepCaretInView(Frame& f);
void Mouse(Frame& f);
void Wheel(Frame& f);
void Keyboard(Frame& f);
// Vim normal mode; returns true when it handled the frame.
bool NormalMode(Frame& f);
// Creates the text area node with its paint record.
void PaintSetup(Frame& f);
// The editor box's fill colour.
uint32_t BoxBackground(hob_ctx* ctx);
}  // namespace hob_editor_impl

// Render callback of the text area node; data is its hob_editor_paint_data.
void hob_editor_paint(hob_ctx* ctx, hob_node* node, void* data);

namespace hob_editor_impl {
// Scrollbar geometry along one axis: the track and the thumb's length and offset in it.
struct Thumb {
  float start, track, length, offset;
};
// span: the view's extent along the axis; track: its usable length from track_start.
Thumb ThumbOf(float span, float track_start, float track, double max_scroll, double scroll);
Thumb VerticalThumb(const Frame& f);
Thumb HorizontalThumb(const Frame& f);
constexpr float kBarSize = 12.0f;  // hit width of a scrollbar

}  // namespace hob_editor_impl
