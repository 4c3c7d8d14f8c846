// The code editor: its per-id record, the per-frame editing context and the edit commands.
//
// The text belongs to the caller: a NUL-terminated UTF-8 buffer of `capacity` bytes (terminator
// included), which a growth callback may replace with a larger one. Carriage returns never enter
// the text. Everything runs on the UI thread inside the editor's frame. The line index and the
// undo history (edit records, not copies of the text) live in the record's store across frames,
// so a frame costs what is visible and an edit what it changes. A text longer than 64 KiB keeps
// its index while its buffer, capacity, terminator and sampled bytes stay as the editor left
// them: a caller rewriting such a text in place goes through hob_editor_set_text or
// hob_editor_replace, or calls hob_editor_reload.
#pragma once

#include <stdint.h>

#include "hob/core/hob.h"
#include "hob/editor/hob_code.h"
#include "hob/widgets/hob_text_edit.h"

#define HOB_EDITOR_STATE_SALT 0xED17C0DEu  // per-id record key = editor id XOR this
#define HOB_EDITOR_QUERY_MAX 128           // find / replace fields, NUL included
#define HOB_EDITOR_GOTO_MAX 24             // go-to-line field, NUL included

// Indent styles of hob_editor_type.
enum { HOB_INDENT_NONE = 0, HOB_INDENT_BRACES = 1, HOB_INDENT_PYTHON = 2 };

// May replace *buffer and *capacity with a larger buffer holding the same text; returns nonzero
// with *capacity >= needed on success.
typedef int32_t (*hob_editor_grow_fn)(void* user, char** buffer, int32_t* capacity, int32_t needed);

// Called every frame the editor is built with its text, selection and the smallest changed
// start (-1 none) and changed tail (-1 none) since the last call; may write a byte range to
// *out_start / *out_end (both start at -1) to show as the statement band.
typedef void (*hob_editor_statement_fn)(void* user, const char* text, int32_t length, int32_t caret,
                                        int32_t anchor, int32_t changed_start, int32_t changed_tail,
                                        int32_t* out_start, int32_t* out_end);

// A caller's mark: a byte range drawn behind the text in one of eight colours.
typedef struct hob_editor_mark {
  int32_t start, end;  // byte offsets
  int32_t color;       // 0..7 (accent, chart colours 1-6, danger); outside values are clamped
} hob_editor_mark;

// Options of an editor call; zeroed by the caller (null = all zero).
typedef struct hob_editor_opts {
  hob_editor_grow_fn grow;
  void* grow_user;
  int32_t tab_width;  // 1..16; below 1 gives 4, above 16 gives 16
  uint8_t indent_with_tabs;
  uint8_t read_only;
  uint8_t auto_close;  // auto-pairing of brackets and quotes
  // Widget options (hob_editor).
  const char* language;  // highlighter language; "json" selects the JSON rules; null: none
  hob_size width;        // mode 0: grow with weight 1
  float height;          // < 0 grows to fill, 0 fixed 320, > 0 fixed that many units
  float font_size;       // 0: 13; multiplied by the theme's text scale
  uint8_t no_line_numbers;
  uint8_t focus_on_creation;
  uint8_t vim_mode;         // normal mode with vim keys; a new state starts in normal mode
  const char* placeholder;  // muted, while the text is empty
  hob_editor_statement_fn statement;
  void* statement_user;
  const hob_editor_mark* marks;  // sorted by start; borrowed for the call
  int32_t mark_count;
  // Tab and Enter without modifiers that follow other input of the frame wait for the next
  // frame, where they come first: a list over the editor that takes them (completion) sees the
  // text typed before them.
  uint8_t defers_tab_enter;
} hob_editor_opts;

// What one editor frame did (returned by value).
typedef struct hob_editor_result {
  uint8_t changed;      // the text changed this frame
  uint8_t too_long;     // an edit was refused because the buffer could not grow
  uint8_t focused;      // the text area or a field of its bar holds the focus
  uint8_t insert_mode;  // typing edits the text
  int32_t caret, anchor;
  int32_t line, column;  // 1-based; the column is visual (tabs expanded)
  int32_t line_count, length;
  int32_t bracket, partner;  // matched bracket pair at the caret; -1 none
  int32_t caret_node_id;     // id of the invisible caret box (hob_rect_of gives its place)
} hob_editor_result;

// Ids derived from the editor's id (hob_id of its label).
#define HOB_EDITOR_AREA_SALT 0x0ED1B0D1u    // text area: focus target and layout node
#define HOB_EDITOR_SCROLL_SALT 0xED15C011u  // scroll region for wheel routing
#define HOB_EDITOR_CARET_SALT 0xCA2E7u      // caret box

// Commands of hob_editor_command.
enum {
  HOB_EDITOR_CMD_TOGGLE_COMMENT = 1,
  HOB_EDITOR_CMD_DUPLICATE = 2,
  HOB_EDITOR_CMD_LINES_UP = 3,
  HOB_EDITOR_CMD_LINES_DOWN = 4,
  HOB_EDITOR_CMD_FIND = 5,
  HOB_EDITOR_CMD_REPLACE = 6
};

// Per-id record (hob_state under id ^ HOB_EDITOR_STATE_SALT; zero on first use).
typedef struct hob_editor_state {
  hob_text_field_state core;  // caret and anchor (its snapshot stack stays unused); must stay first
  double scroll_y;
  float scroll_x;
  float desired_column;  // x in cells kept by vertical moves; -1 none
  int32_t bar_mode;      // 0 none, 1 find, 2 go to line
  char query[HOB_EDITOR_QUERY_MAX];
  char goto_text[HOB_EDITOR_GOTO_MAX];
  char replacement[HOB_EDITOR_QUERY_MAX];
  uint8_t replace_row;        // the find bar's second row is shown
  uint8_t focus_replace;      // the next focus request goes to the replacement field
  uint8_t bar_focus_request;  // focus a bar field and select its text at the next build
  // Match-count cache of the find bar: recounted when any of the keys changed.
  int32_t match_revision, match_length, match_sel_start, match_sel_end;
  int32_t match_count;  // every occurrence, overlapping ones included
  int32_t match_index;  // matches before the selection, plus the selected one
  char match_query[HOB_EDITOR_QUERY_MAX];
  uint8_t match_valid;
  // Block-comment state at the start of a line, cached per revision and text length.
  uint8_t comment_valid;
  int32_t comment_revision, comment_length, comment_line, comment_state;
  uint8_t initialised;
  uint8_t pending_selection;  // apply pending_anchor / pending_caret at the next frame
  int32_t pending_anchor, pending_caret;
  uint8_t insert_mode;    // vim: 1 insert, 0 normal
  int32_t changed_start;  // smallest start of a change since the caller last read it; -1 none
  int32_t changed_tail;   // smallest distance from a change's end to the text end
  int32_t last_line_count;
  int32_t revision;  // incremented by every edit
  // View state of the widget.
  int32_t drag_mode;                         // 0 none, 1 characters, 2 words, 3 lines
  int32_t drag_first_start, drag_first_end;  // the range first selected by the press
  int32_t bar_drag;                          // 0 none, 1 vertical, 2 horizontal scrollbar
  float bar_grab;                            // grab offset along the track
  float bar_visibility;                      // 0..1
  double last_scroll_time;                   // negative: never
  float focus_glow;                          // 0..1
  double caret_time;                         // time of the last caret change
  int32_t queued_command;                    // HOB_EDITOR_CMD_*, 0 none
  uint8_t tab_released;                      // Esc let Tab leave the editor
  uint8_t view_known;                        // the text area had a rectangle last frame
  uint8_t frames_seen;
  double last_g_time;  // vim: time of a first "g"; negative none
  float laid_out_height;
  struct hob_editor_store* store;  // line index and undo history (owned; freed with the record)
} hob_editor_state;

// Per-frame editing context; lives for one frame (line starts are in the frame arena).
typedef struct hob_editor_ctx {
  hob_ctx* ctx;
  hob_editor_state* state;
  char* text;
  int32_t capacity;
  int32_t length;
  // line_count + 1 line starts, the last length + 1, read through hob_editor_line_start: the
  // entries from line_shift_from on are stored line_shift bytes short, so typing in one line
  // does not rewrite every later line's start.
  const int32_t* line_index;
  int32_t line_shift_from, line_shift;
  int32_t line_count;
  int32_t line_capacity;
  int32_t longest_line;
  int32_t tab_width;
  uint8_t indent_with_tabs;
  uint8_t read_only;
  uint8_t auto_close;
  uint8_t scroll_to_caret;
  uint8_t center_caret;
  uint8_t changed;
  uint8_t too_long;
  hob_editor_opts opts;
  char empty[1];  // the text when the caller passes no buffer
  // Set by the widget for its bar: the text area's and the bar fields' ids, and the view's
  // width in the previous frame (0 when unknown).
  uint32_t area_id, find_id, goto_id, replace_id;
  float view_width;
  // Set by the widget: the text's size and the mono font's cell width (0: each character one
  // cell), for the x positions of hob_editor_x_column and hob_editor_offset_at_x.
  float font_size, cell_width;
} hob_editor_ctx;

// The per-id record of the editor with id (created zeroed, its undo destructor installed, on
// first use); marks it seen this frame.
hob_editor_state* hob_editor_state_of(hob_ctx* ctx, uint32_t id);
// As hob_editor_state_of for the editor labelled label under the current id stack.
hob_editor_state* hob_editor_touch(hob_ctx* ctx, const char* label);
// Prepares a frame context over the buffer for the editor id: terminates the buffer within
// capacity, clamps the record's offsets and indexes the lines. Needs a frame in progress.
void hob_editor_begin(hob_editor_ctx* e, hob_ctx* ctx, uint32_t id, char* buffer, int32_t capacity,
                      const hob_editor_opts* opts);

void hob_editor_index_lines(hob_editor_ctx* e);
int32_t hob_editor_line_of(const hob_editor_ctx* e, int32_t offset);  // 0-based line
// The byte offset where line (0..line_count) starts; line_count gives length + 1.
static inline int32_t hob_editor_line_start(const hob_editor_ctx* e, int32_t line) {
  return e->line_index[line] + (line >= e->line_shift_from ? e->line_shift : 0);
}
// First and last line touched by the selection (a multi-line selection ending exactly at a line
// start leaves that line out).
void hob_editor_line_span(const hob_editor_ctx* e, int32_t* first, int32_t* last);
int32_t hob_editor_col_to_offset(const hob_editor_ctx* e, int32_t line, float column);
float hob_editor_visual_column(const hob_editor_ctx* e, int32_t offset);
// Where characters are drawn, in cells of the mono font from the line's start: a tab to the next
// stop, every other character its own glyph's advance from the font that draws it (a fallback's
// CJK or emoji glyph is wider than a cell). Painting, caret, selection, clicks and vertical moves
// all measure through hob_editor_cells_step.
float hob_editor_x_column(const hob_editor_ctx* e, int32_t offset);
// The character boundary of line nearest to x (in cells): past a character's middle is after it.
int32_t hob_editor_offset_at_x(const hob_editor_ctx* e, int32_t line, float x);
// Steps over the character at text[*i] (text ends at end), starting at cell col: returns the cell
// after it and moves *i past it. cell <= 0 counts every character as one cell.
float hob_editor_cells_step(hob_ctx* ctx, float font_size, float cell, int32_t tab,
                            const char* text, int32_t end, int32_t* i, float col);
void hob_editor_word_at(const hob_editor_ctx* e, int32_t position, int32_t* start, int32_t* end);

// Replaces start..end with text (CRs dropped) as one undo step of kind. Returns 1 when applied;
// 0 when refused (read-only, or too long: sets e->too_long) or when nothing changes.
int32_t hob_editor_edit(hob_editor_ctx* e, int32_t start, int32_t end, const char* text,
                        int32_t length, int32_t undo_kind);
int32_t hob_editor_delete(hob_editor_ctx* e, int32_t start, int32_t end, int32_t undo_kind);

void hob_editor_type(hob_editor_ctx* e, const char* text, int32_t length, int32_t indent_style);
void hob_editor_type_paired(hob_editor_ctx* e, const char* text, int32_t length,
                            int32_t indent_style, int32_t auto_close);
void hob_editor_backspace(hob_editor_ctx* e, int32_t ctrl);
void hob_editor_delete_forward(hob_editor_ctx* e, int32_t ctrl);
void hob_editor_enter(hob_editor_ctx* e, int32_t indent_style);
void hob_editor_tab(hob_editor_ctx* e, int32_t shift);
void hob_editor_toggle_comment(hob_editor_ctx* e, const char* prefix);
void hob_editor_duplicate(hob_editor_ctx* e);
void hob_editor_move_lines(hob_editor_ctx* e, int32_t direction);  // -1 up, +1 down
void hob_editor_undo(hob_editor_ctx* e);
void hob_editor_redo(hob_editor_ctx* e);

// Find, replace and go to line (the bar's commands).
// First p with from <= p < to and p <= length - query_length where query matches with ASCII
// letters folded; -1 when none.
int32_t hob_find_nocase(const char* text, int32_t length, const char* query, int32_t query_length,
                        int32_t from, int32_t to);
void hob_editor_open_find(hob_editor_ctx* e, int32_t with_replace);
void hob_editor_open_goto(hob_editor_ctx* e);
// Selects the next match from position from (direction +1) or the previous one before it (-1),
// wrapping around; nothing when the query is empty, longer than the text or absent.
void hob_editor_find_next(hob_editor_ctx* e, int32_t from, int32_t direction);
void hob_editor_replace_one(hob_editor_ctx* e);
void hob_editor_replace_all(hob_editor_ctx* e);  // one undo step
// Refreshes the cached match count and current index of the query; returns the count.
int32_t hob_editor_count_matches(hob_editor_ctx* e);
// The counter text into out (NUL-terminated); sets *muted when there is no match.
void hob_editor_counter_text(hob_editor_ctx* e, int32_t compact, char* out, int32_t size,
                             int32_t* muted);
// Reads "line[:column]" from text; moves the caret there and closes the bar. Returns 0 (and does
// nothing) when the text has no leading digits. Huge numbers saturate to the last line.
int32_t hob_editor_goto(hob_editor_ctx* e, const char* text);

// Handles this frame's movement keys (each press counts; Shift extends the selection) and Ctrl+A.
// view_lines: whole lines that fit the view (a page is that minus 1, at least 1). Returns the
// number of up/down and page presses; *page_lines_moved (may be null) gets the signed number of
// lines page moves went, for the view to scroll by.
int32_t hob_editor_move_caret(hob_editor_ctx* e, int32_t view_lines, int32_t* page_lines_moved);

// Painting helpers.
// Block-comment state at the start of line (0-based), carried from the cached line when the
// cache still holds for this text, else from the top; updates the cache.
uint8_t hob_editor_comment_state_at(hob_editor_ctx* e, const hob_lang* lang, int32_t line);
// With nothing selected: the bracket before the caret, else at it, and its partner found by
// nesting count (strings and comments are not regarded). Returns 1 with both offsets, else 0.
int32_t hob_editor_match_bracket(const hob_editor_ctx* e, int32_t* open_at, int32_t* close_at);

// Clipboard: copy the selection, or with nothing selected the caret's whole line with its line
// break; cut copies the same range and deletes it (not when read-only); paste replaces the
// selection with the platform clipboard's text as its own undo step.
void hob_editor_copy(hob_editor_ctx* e);
void hob_editor_cut(hob_editor_ctx* e);
void hob_editor_paste(hob_editor_ctx* e);

// Replaces start..end of the labelled editor's buffer with text as one undo step; closes the bar
// and puts the caret after the insertion. Returns 0 and touches nothing when the range is invalid
// or the result would not fit capacity.
int32_t hob_editor_replace(hob_ctx* ctx, const char* label, char* buffer, int32_t capacity,
                           int32_t start, int32_t end, const char* text);
// The caller rewrote the labelled editor's buffer in place: the next frame measures and indexes
// it afresh.
void hob_editor_reload(hob_ctx* ctx, const char* label);
// Replaces the whole text (undoable), switches to insert mode, closes the bar and puts the caret
// at 0. Returns 0 when the text does not fit capacity.
int32_t hob_editor_set_text(hob_ctx* ctx, const char* label, char* buffer, int32_t capacity,
                            const char* text);

// Metrics of one editor frame.
typedef struct hob_editor_metrics {
  float font_size;    // option size (13 when 0) x text scale
  float line_height;  // font size x 1.6, rounded
  float char_width;   // monospace advance (0 without a font)
  float gutter;       // digits x char width + 26, at least two digits; 8 without numbers
  int32_t digits;     // decimal digits of the line count, at least 2
} hob_editor_metrics;
hob_editor_metrics hob_editor_measure(hob_ctx* ctx, float option_font_size, int32_t line_count,
                                      int32_t line_numbers);

//-----------------------------------------------------------------------------------------------
// The widget
//-----------------------------------------------------------------------------------------------
// - All operations find the state by the label under the current id stack, so they must run in
//   the same id scope as hob_editor.

// Builds the editor for this frame over the caller's buffer (null: an empty read-only text).
hob_editor_result hob_editor(hob_ctx* ctx, const char* label, char* buffer, int32_t capacity,
                             const hob_editor_opts* opts);
// Stores a selection applied at the editor's next frame (clamped to the text), which also takes
// the focus and centres the caret line when it is out of view.
void hob_editor_set_selection(hob_ctx* ctx, const char* label, int32_t anchor, int32_t caret);
// Queues a HOB_EDITOR_CMD_* for the next frame (replacing a queued one).
void hob_editor_command(hob_ctx* ctx, const char* label, int32_t command);
// The find / replace / go-to bar of the frame context's editor (built while its bar mode is set).
void hob_editor_find_bar(hob_editor_ctx* e);
