// hob widgets, first layer: boxes and text, buttons, the simple table, scroll areas and virtual
// lists, toggles and splits, fuzzy matching and search highlighting, tooltips.
//
// Every operation takes the context first and runs between hob_begin_frame and hob_end_frame on
// the UI thread. Widgets append layout nodes to the frame's tree, read the previous frame's
// rectangles and this frame's input, and return what the user did. Options records are zeroed by
// their callers; a zero field takes its stated default and a null pointer behaves as an all-zero
// record. Texts are copied into the frame arena; nothing here keeps a caller's pointer past the
// call unless a comment says so.
//
// Index of this file:
// [SECTION] Boxes, text and basic elements
// [SECTION] Buttons
// [SECTION] Simple table
// [SECTION] Scroll areas and virtual lists
// [SECTION] Toggles and splits
// [SECTION] Fuzzy matching and search highlighting
// [SECTION] Tooltips
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "hob/core/hob.h"
#include "hob/widgets/hob_select.h"

//-----------------------------------------------------------------------------------------------
// [SECTION] Boxes, text and basic elements
//-----------------------------------------------------------------------------------------------
// - Boxes, rows and columns stay open until hob_close; everything else leaves the parent stack
//   as it found it.
// - A colour value is 0xAARRGGBB or a theme reference HOB_TOKEN(n), resolved when the node is
//   built; a reference outside 1..35 gives transparent.

typedef struct hob_box_desc {
  const char* name;    // hashed into the box's id with hob_id; null = no id
  uint32_t direction;  // HOB_DIR_*; forced by hob_row_begin / hob_column_begin
  hob_size width, height;
  float min_width, max_width, min_height, max_height;  // applied when above 0
  float padding;                                       // all sides
  float padding_x;                                     // left and right when above 0, else padding
  float padding_y;                                     // top and bottom when above 0, else padding
  float padding_top, padding_right, padding_bottom, padding_left;  // when above 0
  float gap;
  int32_t columns;        // grid: column count (<= 0: as many as fit)
  float min_cell_width;   // grid: applied when above 0
  uint8_t wrap;           // rows only: children that do not fit continue on a further line
  uint32_t cross_align;   // HOB_ALIGN_* of the children across the main axis
  uint32_t main_align;    // HOB_JUSTIFY_* along the main axis
  uint32_t background;    // 0 = none
  uint32_t border_color;  // alpha 0 and no reference: theme colour 8
  float border_width;     // 0 = none
  float radius;           // all corners
  float radius_top_left, radius_top_right, radius_bottom_right, radius_bottom_left;  // when > 0
  uint32_t shadow;          // 0 none, 1..3 the theme's levels at full strength
  uint8_t scroll_x;         // scrolls horizontally
  uint8_t scroll_y;         // scrolls vertically
  uint8_t border_over;      // border drawn over the children
  float opacity;            // applied when above 0
  uint32_t text_direction;  // HOB_TEXT_DIR_*
} hob_box_desc;

typedef struct hob_text_style {
  int32_t font;             // font slot, default 0
  float size;               // <= 0: the theme's body_size; multiplied by text_scale
  uint32_t color;           // alpha not 0: as is; a reference: resolved; otherwise theme colour 5
  uint32_t align;           // HOB_TEXT_ALIGN_*
  uint8_t no_wrap;          // one line
  uint8_t tabular;          // digits take equal advances, not kerned
  hob_size width;           // mode 0 = fit
  float line_height;        // factor when above 0, else 1.45
  uint32_t text_direction;  // HOB_TEXT_DIR_*
} hob_text_style;

typedef struct hob_canvas_result {
  float x, y, w, h;  // the canvas's rectangle of the previous frame (zeros when none)
  uint8_t hovered;
  uint8_t held;
  uint8_t clicked;
  uint8_t reserved;
  float mouse_x, mouse_y;  // mouse relative to that rectangle's origin
} hob_canvas_result;

// Runs in the render pass with the canvas's final rectangle (x, y, w, h).
typedef void (*hob_canvas_fn)(hob_ctx* ctx, const float* rect, void* user);

typedef struct hob_chip_opts {
  uint32_t tone;  // theme tone 0..8 (hob_theme_metric)
  uint8_t dot;
  uint8_t solid;
  uint8_t hidden;
  const char* icon;  // icon glyph text or null
  int32_t size;      // 1 small, 2 large, other medium
} hob_chip_opts;

typedef struct hob_focus_ring_paint_data {
  float amount;  // 0..1; nothing at <= 0.01
} hob_focus_ring_paint_data;

uint32_t hob_box_begin(hob_ctx* ctx, const hob_box_desc* desc);  // -> id (0 none); hob_close
uint32_t hob_row_begin(hob_ctx* ctx, const hob_box_desc* desc);
uint32_t hob_column_begin(hob_ctx* ctx, const hob_box_desc* desc);
// Applies a box descriptor to a node (as hob_box_begin does, without opening it).
void hob_box_apply(hob_ctx* ctx, int32_t node, const hob_box_desc* desc);

int32_t hob_label(hob_ctx* ctx, const char* text);        // text before "##"; -> node index
int32_t hob_label_muted(hob_ctx* ctx, const char* text);  // the whole text, secondary colour
int32_t hob_text_styled(hob_ctx* ctx, const char* text, const hob_text_style* style);
int32_t hob_textf(hob_ctx* ctx, const char* format, ...) HOB_PRINTF(2, 3);
int32_t hob_icon_ex(hob_ctx* ctx, const char* glyph, float size, uint32_t color);  // -1: null
int32_t hob_icon(hob_ctx* ctx, const char* glyph, float size, uint32_t color);     // 0 -> 16, col 5
// A hit-region node that runs fn in the render pass; user_len > 0 copies that many bytes of user
// into the frame arena, otherwise user is passed as it is.
hob_canvas_result hob_canvas(hob_ctx* ctx, const char* name, hob_size width, hob_size height,
                             hob_canvas_fn fn, const void* user, int32_t user_len);
void hob_kbd(hob_ctx* ctx, const char* keys);  // key caps of the space-separated words
void hob_chip(hob_ctx* ctx, const char* text, const hob_chip_opts* opts);
// Render callback (data hob_focus_ring_paint_data): the focus ring 1 unit outside the node.
void hob_focus_ring_paint(hob_ctx* ctx, hob_node* node, void* data);

//-----------------------------------------------------------------------------------------------
// [SECTION] Buttons
//-----------------------------------------------------------------------------------------------
// - A button returns 1 on the frame it is clicked or activated from the keyboard (Enter or Space
//   while focused with visible focus), never while disabled or loading.
// - The label is shown up to its first "##"; the whole label is hashed into the id.

enum {
  HOB_BUTTON_AUTO = 0,
  HOB_BUTTON_SECONDARY = 1,
  HOB_BUTTON_PRIMARY = 2,
  HOB_BUTTON_OUTLINE = 3,
  HOB_BUTTON_GHOST = 4,
  HOB_BUTTON_DANGER = 5,
  HOB_BUTTON_LINK = 6  // above 6 behaves as 1
};
enum { HOB_BUTTON_SMALL = 1, HOB_BUTTON_LARGE = 2 };  // any other size is medium

typedef struct hob_button_opts {
  uint32_t variant;           // HOB_BUTTON_*
  int32_t size;               // HOB_BUTTON_SMALL, HOB_BUTTON_LARGE, other medium
  const char* leading_icon;   // icon glyph before the label, or null
  const char* trailing_icon;  // icon glyph after the label, or null
  uint8_t disabled;
  uint8_t loading;       // a spinner replaces the leading icon; never reports a click
  uint8_t fill_width;    // grows to the free width of a row, stretches across a column
  uint8_t selected;      // pressed-in look of variants 1 and 4
  const char* tooltip;   // or null
  const char* shortcut;  // shown after the tooltip text, or null
  hob_size width;        // used when its mode is not 0 and fill_width is 0
  uint32_t color;        // content colour instead of the variant's; 0 = the variant's
} hob_button_opts;

int32_t hob_button_ex(hob_ctx* ctx, uint32_t id, const char* label, const char* icon,
                      const hob_button_opts* opts);
int32_t hob_button(hob_ctx* ctx, const char* label, const hob_button_opts* opts);
int32_t hob_icon_button(hob_ctx* ctx, const char* glyph, const hob_button_opts* opts);
// Icon button that puts text on the clipboard when clicked. It shows the check mark and
// "Copied" for 1.6 s only after a text was given and the clipboard-set hook reported success.
// Returns the click.
int32_t hob_copy_button(hob_ctx* ctx, const char* name, const char* text);

//-----------------------------------------------------------------------------------------------
// [SECTION] Simple table
//-----------------------------------------------------------------------------------------------
// - Calls run hob_table_begin_cols, then per row hob_table_row and at most one cell call per
//   column, then hob_table_end. Tables nest inside cells when each ends before its parent goes on.
// - The column array must stay valid until hob_table_end.

typedef struct hob_table_col {
  const char* title;  // null shows nothing
  hob_size width;     // mode 0 = grow 1; the same for the header and every body cell
  uint32_t align;     // HOB_TEXT_ALIGN_*; 2 (right) also marks the column numeric
  uint8_t sortable;
} hob_table_col;

typedef struct hob_sort_state {
  uint32_t column;     // index of the sorted column
  uint8_t descending;  // 0 ascending
} hob_sort_state;

typedef struct hob_table_opts {
  hob_sort_state* sort;    // caller's sort record, or null: no header is clickable
  hob_size height;         // mode not 0: the table's height, the body scrolls inside it
  uint8_t striped;         // odd rows get a faint fill
  uint8_t compact;         // rows at least 36 high instead of 44
  uint8_t clickable_rows;  // rows take the keyboard focus and activate with Enter or Space
} hob_table_opts;

int32_t hob_table_begin_cols(hob_ctx* ctx, const char* name, const hob_table_col* cols,
                             int32_t count, const hob_table_opts* opts);  // -> 1
int32_t hob_table_row(hob_ctx* ctx, uint8_t selected);  // -> 1 on the frame the row is clicked
void hob_table_cell_begin(hob_ctx* ctx);                // opens the next cell as the parent
int32_t hob_table_next_cell(hob_ctx* ctx, const char* text);  // -> 1 in a numeric column
void hob_table_end(hob_ctx* ctx);
// Render callback (no data): a 2-unit focus ring inside the node, 2 units in from its edges.
void hob_inset_focus_paint(hob_ctx* ctx, hob_node* node, void* data);

//-----------------------------------------------------------------------------------------------
// [SECTION] Scroll areas and virtual lists
//-----------------------------------------------------------------------------------------------
// - One wheel notch scrolls 44 units; Shift turns it sideways where the area scrolls sideways.
//   A delta is consumed only by an area that can move along that axis.
// - Content and view sizes are those of the last layout (one frame behind).

typedef struct hob_scroll_opts {
  const char* name;    // id label; null = "#scroll%d" with the frame's node count
  hob_size width;      // fit when zero
  hob_size height;     // grow 1 when its mode is 0
  uint8_t horizontal;  // also scroll sideways
  float padding;
  float gap;
  uint8_t fades;        // edge fades where content continues
  uint32_t fade_color;  // 0 = the nearest opaque enclosing background, else theme colour 1
} hob_scroll_opts;

int32_t hob_scroll_begin(hob_ctx* ctx, const hob_scroll_opts* opts);  // -> node; opens it
void hob_scroll_end(hob_ctx* ctx);                                    // = hob_close
// The scroll behaviour of one area: wheel, bar drag, smoothing; builds and opens the node.
int32_t hob_scroll_box(hob_ctx* ctx, uint32_t id, const hob_box_desc* desc, int32_t horizontal);
void hob_scroll_set_y(hob_ctx* ctx, const char* name, float y);  // target, not below 0
void hob_scroll_set_x(hob_ctx* ctx, const char* name, float x);
uint8_t hob_scroll_at_end(hob_ctx* ctx, const char* name, float distance);
void hob_scroll_to_item(hob_ctx* ctx, const char* name, uint32_t element_id);
// Opens a virtual list; the caller builds rows [*first, *end), each row_height tall, in order.
void hob_virtual_list_begin(hob_ctx* ctx, const char* name, int32_t row_count, float row_height,
                            hob_size height, int32_t* first, int32_t* end);
void hob_virtual_list_end(hob_ctx* ctx);

//-----------------------------------------------------------------------------------------------
// [SECTION] Toggles and splits
//-----------------------------------------------------------------------------------------------

typedef struct hob_toggle_opts {
  const char* description;  // shown under the label, or null
  uint8_t disabled;
  uint8_t mixed;  // a checkbox shows a dash instead of the check mark
} hob_toggle_opts;

enum { HOB_TOGGLE_CHECKBOX = 0, HOB_TOGGLE_SWITCH = 1 };

typedef struct hob_split_opts {
  uint8_t vertical;  // panes one above the other
  float min1, min2;  // minimum pane sizes, 120 when <= 0
  hob_size width;    // grow 1 when its mode is 0
  hob_size height;   // grow 1 when its mode is 0
} hob_split_opts;

// Flip *value and return 1 on a click or a keyboard activation of an enabled toggle.
int32_t hob_checkbox(hob_ctx* ctx, const char* label, uint8_t* value, const hob_toggle_opts* opts);
int32_t hob_switch(hob_ctx* ctx, const char* label, uint8_t* value, const hob_toggle_opts* opts);
// The shared body: builds the row and returns the behaviour's interaction; *disabled out.
hob_interaction hob_toggle_core(hob_ctx* ctx, uint32_t id, int32_t kind, uint8_t checked,
                                const char* label, const hob_toggle_opts* opts, uint8_t* disabled);
// *ratio is the first pane's share (0..1), owned by the caller and written while dragging.
void hob_split_begin(hob_ctx* ctx, const char* name, float* ratio, const hob_split_opts* opts);
void hob_split_next(hob_ctx* ctx);
void hob_split_end(hob_ctx* ctx);
// Render callback (no data): the keyboard-focus outline one device pixel wide, 1 unit outside.
void hob_focus_outline_paint(hob_ctx* ctx, hob_node* node, void* data);

//-----------------------------------------------------------------------------------------------
// [SECTION] Fuzzy matching and search highlighting
//-----------------------------------------------------------------------------------------------
// - Byte-wise with ASCII-only case folding; nothing allocates.
// - Scores: -1 no match, 1 an empty query, else band x 1,000,000 + length bonus + band points;
//   bands never overlap.

int32_t hob_fuzzy_score(const char* candidate, const char* query);
int32_t hob_fuzzy_match(const char* candidate, const char* query);  // null-safe score
int32_t hob_fuzzy_words(const char* candidate, const char* query);  // summed edits or -1
int32_t hob_fuzzy_find(const char* text, const char* query);        // edits 0..2 or -1
int32_t hob_fuzzy_distance(const char* word, int32_t word_len, const char* text, int32_t text_len,
                           int32_t allowance);  // 0..allowance or -1
// The query stays borrowed until its pop. While 1..4 queries are pushed every new text node is
// highlighted with the innermost one; five or more switch highlighting off.
int32_t hob_highlight_push(hob_ctx* ctx, const char* query);  // -> new depth
int32_t hob_highlight_pop(hob_ctx* ctx);                      // -> new depth, not below 0
// Marks the bytes of the node's text that the query matches (drawn in theme colour 35).
void hob_highlight_matches(hob_ctx* ctx, int32_t node, const char* query);

//-----------------------------------------------------------------------------------------------
// [SECTION] Tooltips
//-----------------------------------------------------------------------------------------------
// - Called every frame while wanted; the end of the frame shows the tooltip after the hover delay
//   (0.55 s; 0 within 0.4 s of a shown one) and fades it out in the first frame without a request.
// - Texts are cut to 255 bytes at a character boundary. "label  ·  keys" shows key caps.

#define HOB_TOOLTIP_STATE_ID 0x07001717u
#define HOB_TOOLTIP_LAYER_ID 0x07001718u
#define HOB_TOOLTIP_ORDER 0x7FFFFFF0

void hob_tooltip(hob_ctx* ctx, const char* text);  // for hob_last_id
void hob_tooltip_for(hob_ctx* ctx, uint32_t id, const char* text);
