// hob widgets, text editing: the editing engine behind every editable text (word boundaries,
// bounded insertion, the undo snapshot stack, hob_text_field_core), the text-field family
// (single-line field, text area, search field), the number field, collapsible sections and
// list items.
//
// The code editor shares hob_prev_word / hob_next_word, hob_text_insert and hob_undo_push: its
// state record begins with a hob_text_field_state, so the undo functions serve both.
//
// Everything runs on the UI thread between hob_begin_frame and hob_end_frame. Buffers belong to
// the caller: a char array of `capacity` bytes, the terminating NUL included; the engine never
// reads past capacity and never writes more than capacity - 1 bytes of text (it keeps the
// buffer NUL-terminated, writing a NUL at capacity - 1 when the caller left none).
//
// Index of this file:
// [SECTION] Words, insertion and undo
// [SECTION] Editing engine
// [SECTION] Text fields
// [SECTION] Number field, collapsible sections, list items
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "hob/core/hob.h"

//-----------------------------------------------------------------------------------------------
// [SECTION] Words, insertion and undo
//-----------------------------------------------------------------------------------------------
// - Positions are byte offsets into UTF-8. Word characters: ASCII letters, digits, '_' and every
//   byte from 0x80 up.

#define HOB_UNDO_MAX 48                 // snapshots held
#define HOB_UNDO_BYTES_MAX 67108864ull  // 64 MiB over all snapshot lengths
#define HOB_UNDO_MERGE_SECONDS 1.0      // pushes of one kind closer than this merge

// Undo kinds of hob_undo_push.
enum {
  HOB_UNDO_TYPING = 1,  // typed text; merges with typing
  HOB_UNDO_DELETE = 2,  // Backspace / Delete; merges with deletion
  HOB_UNDO_OTHER = 3    // cut, paste, replaced selection, newline, clear, save point: never merges
};

uint8_t hob_is_word_byte(uint8_t byte);
// Start of the word before position (0 at the start); position <= 0 is returned unchanged.
int32_t hob_prev_word(const char* text, int32_t position);
// End of the next word (length at the end); position >= length is returned unchanged.
int32_t hob_next_word(const char* text, int32_t length, int32_t position);

// Inserts source (CR bytes left out) at position into buffer, whose text length is *length.
// What does not fit into capacity - 1 bytes is cut back to a whole character. Without
// multi_line, TAB and LF are written as spaces. Returns the bytes inserted (0: nothing changed).
int32_t hob_text_insert(char* buffer, int32_t* length, int32_t capacity, int32_t position,
                        const char* source, int32_t source_length, int32_t multi_line);

// Per-id state of a field (hob_state under the field's id; zero on first use). The code
// editor's state begins with this record. Snapshot memory comes from the context's allocator
// and is owned by the record (hob_text_field_state_free releases it).
typedef struct hob_text_field_state {
  int32_t caret;      // byte offset
  int32_t anchor;     // other end of the selection; == caret when nothing is selected
  float scroll_x;     // single-line text shifted left
  float scroll_y;     // text area lines shifted up
  float preferred_x;  // x kept across Up/Down; -1 none
  uint8_t drag_selecting;
  float hover;  // 0..1
  float focus;  // 0..1
  // Undo history: whole copies of the text, oldest first.
  char* snap_texts[HOB_UNDO_MAX];
  int32_t snap_carets[HOB_UNDO_MAX];
  uint64_t snap_lengths[HOB_UNDO_MAX];  // NUL not counted
  uint64_t snap_bytes;                  // sum of snap_lengths
  int32_t snap_count;
  int32_t undo_pos;       // current step; == snap_count when nothing is undone
  double last_push_time;  // 0 forces the next push to start a new step
  int32_t last_push_kind;
  int32_t caret_after_edit;  // a push merges only while the caret is still here
  uint8_t was_focused;
  uint8_t created;
  uint8_t revealed;  // a password field shows its text
} hob_text_field_state;

// Records text (the state before an edit, length bytes plus its NUL) as an undo step of kind, or
// merges it into the last step. Reads the state's caret. Drops the redo tail, then the oldest
// steps while 48 are held or the 64 MiB budget would be passed (one step always stays).
void hob_undo_push(hob_ctx* ctx, hob_text_field_state* st, const char* text, int32_t kind);
// Undo (direction -1) or redo (+1) into buffer: restores a snapshot cut to capacity - 1 bytes at
// a character boundary, puts caret and anchor at the restored caret. Returns 1 when restored.
int32_t hob_undo_apply(hob_ctx* ctx, hob_text_field_state* st, char* buffer, int32_t capacity,
                       int32_t direction);
// Wipes and frees every snapshot (also the per-id destructor of field states).
void hob_undo_clear(hob_ctx* ctx, hob_text_field_state* st);
void hob_text_field_state_free(hob_ctx* ctx, void* storage);

//-----------------------------------------------------------------------------------------------
// [SECTION] Editing engine
//-----------------------------------------------------------------------------------------------

// Result bits of the engine and the fields.
#define HOB_TEXT_CHANGED 0x1u       // edits, undo and redo, the clear button
#define HOB_TEXT_SUBMITTED 0x2u     // Enter (single-line), Ctrl+Enter or submit_on_enter (area)
#define HOB_TEXT_FOCUS_GAINED 0x4u  // focus arrived this frame
#define HOB_TEXT_FOCUS_LOST 0x8u    // lost focus this frame or released by Esc

#define HOB_TEXT_NODE_SALT 0xED17u  // text node id = field id XOR this

// Options of the text-field family; zeroed by the caller, null = all zero.
typedef struct hob_text_field_opts {
  const char* label;        // caption above; shown up to "##"
  const char* placeholder;  // muted, while the text is empty
  const char* icon;         // icon glyph at the left; null = the entry point's default
  const char* helper;       // muted line below
  const char* error;        // red line below; non-empty also turns the border red
  uint8_t password;         // masked, with a show/hide button; no undo history is kept
  uint8_t disabled;
  uint8_t clearable;   // clear button while there is text
  uint8_t autofocus;   // takes focus when first built
  uint8_t read_only;   // select and copy only
  int32_t size;        // 1 small, 2 large, other medium
  hob_size width;      // mode 0: grow 1
  float height;        // text area: > 0 fixed, 0 = 96, < 0 fills the parent (at least 80)
  const char* prefix;  // muted text before the editable text
  const char* suffix;  // muted text after it
  // Text area: plain Enter submits at its place among the frame's keys and Shift+Enter starts a
  // new line; what was typed after the Enter is handed to the next frame.
  uint8_t submit_on_enter;
  // Esc is the caller's: the field stops at it and leaves it pressed, handing what was typed
  // after it to the next frame, so the caller acts on it after the text typed before it.
  uint8_t leaves_escape;
} hob_text_field_opts;

// What the engine hands its painter (frame arena, valid until the next frame begins). For a
// masked field text holds bullets, never the secret, with caret and anchor as bullet offsets.
typedef struct hob_text_paint_data {
  const char* text;
  int32_t length;
  int32_t caret, anchor;
  uint8_t focused, masked, multi_line;
  float scroll_x, scroll_y;
  double caret_age;  // seconds since the caret last moved
  int32_t font;
  float size;
  const char* placeholder;
  uint32_t text_color, placeholder_color, caret_color, selection_color;
  float line_height;
  int32_t line_count;  // text area
  const hob_text_span* lines;
} hob_text_paint_data;

// One frame of an editable text for id: input, focus, clipboard, IME, then its nodes. multi_line
// selects the text area behaviour; palette_style builds the bare field of the command palette;
// default_icon is shown when the options name none. Null buffer or capacity <= 0: 0, no nodes.
uint32_t hob_text_field_core(hob_ctx* ctx, uint32_t id, char* buffer, int32_t capacity,
                             const hob_text_field_opts* opts, int32_t multi_line,
                             int32_t palette_style, const char* default_icon);

// Width and height of text[0, length) as the field shows it (bullets when masked).
hob_vec2 hob_text_field_measure(hob_ctx* ctx, const hob_text_paint_data* pd, const char* text,
                                int32_t length);
// Wraps a text area's text into frame-arena spans (*out_spans); returns the line count (>= 1).
int32_t hob_text_field_lines(hob_ctx* ctx, int32_t font, float size, const char* text,
                             int32_t length, float wrap_width, hob_text_span** out_spans);
// Line of position under the rule of the text area (a soft-wrap position belongs to the next).
int32_t hob_text_line_of(const hob_text_span* lines, int32_t count, int32_t position);
void hob_text_field_paint(hob_ctx* ctx, hob_node* node, void* data);  // hob_text_paint_data
void hob_text_area_paint(hob_ctx* ctx, hob_node* node, void* data);   // + scroll region
// Puts caret and anchor of id's field at the end of its text (number fields after a reformat).
void hob_text_field_reset(hob_ctx* ctx, uint32_t id, const char* text);

//-----------------------------------------------------------------------------------------------
// [SECTION] Text fields
//-----------------------------------------------------------------------------------------------
// - The id is hob_id(name); a label never feeds the id.

uint32_t hob_text_field(hob_ctx* ctx, const char* name, char* buffer, int32_t capacity,
                        const hob_text_field_opts* opts);
uint32_t hob_text_area(hob_ctx* ctx, const char* name, char* buffer, int32_t capacity,
                       const hob_text_field_opts* opts);
// Clearable, placeholder "Search" when none, the magnifier glyph as default icon.
uint32_t hob_search_field(hob_ctx* ctx, const char* name, char* buffer, int32_t capacity,
                          const hob_text_field_opts* opts);

#define HOB_GLYPH_SEARCH "\xee\x85\x91"   // U+E151
#define HOB_GLYPH_CLEAR "\xee\x86\xb2"    // U+E1B2
#define HOB_GLYPH_EYE "\xee\x82\xba"      // U+E0BA
#define HOB_GLYPH_EYE_OFF "\xee\x82\xbb"  // U+E0BB
#define HOB_GLYPH_MINUS "\xee\x84\x9c"    // U+E11C
#define HOB_GLYPH_PLUS "\xee\x84\xbd"     // U+E13D
#define HOB_GLYPH_CHEVRON "\xee\x88\x91"  // U+E211

//-----------------------------------------------------------------------------------------------
// [SECTION] Number field, collapsible sections, list items
//-----------------------------------------------------------------------------------------------

#define HOB_NUMBER_TEXT_MAX 64  // bytes of the edited text, NUL included
#define HOB_NUMBER_STATE_SALT 0x4E554Du
#define HOB_COLLAPSIBLE_SALT 0xACC00006u
#define HOB_COLLAPSIBLE_BODY_SALT 0xACC000C6u
#define HOB_LIST_ITEM_SALT 0x115E0008u

typedef struct hob_number_opts {
  const char* label;  // caption above; shown up to "##"
  double step;        // <= 0 means 1
  int32_t decimals;   // digits after the point, clamped to 0..15
  uint8_t disabled;
  hob_size width;    // mode 0 = not given
  const char* unit;  // muted suffix inside the field
} hob_number_opts;

typedef struct hob_number_state {
  char text[HOB_NUMBER_TEXT_MAX];
  double last_value;
  uint8_t initialized;
} hob_number_state;

// Returns 1 when *value differs from its value on entry.
int32_t hob_number_input(hob_ctx* ctx, const char* name, double* value, double minimum,
                         double maximum, const hob_number_opts* opts);
// Formats value with decimals (clamped 0..15) into out; falls back to "%.17g" when the fixed
// form would not fit. Returns the length.
int32_t hob_number_format(double value, int32_t decimals, char* out, int32_t capacity);

typedef struct hob_collapsible_state {
  float openness, openness_velocity;
  float hover;
  float content_height;
  uint8_t initialized;
} hob_collapsible_state;

// The header toggles *open; returns 1 when the body must be built (open, or closing while it
// animates; then it is built disabled), and only then must hob_collapsible_end follow.
int32_t hob_collapsible(hob_ctx* ctx, const char* label, uint8_t* open);
void hob_collapsible_end(hob_ctx* ctx);

typedef struct hob_chevron_paint_data {
  float angle;     // radians; 0 points down
  uint32_t color;  // colour or theme reference
  float size;
} hob_chevron_paint_data;
void hob_chevron_paint(hob_ctx* ctx, hob_node* node, void* data);  // hob_chevron_paint_data

typedef struct hob_list_item_opts {
  const char* icon;      // shown when there is no avatar
  const char* subtitle;  // second line
  const char* note;      // trailing text
  uint8_t selected;
  const char* avatar;  // a name whose initials are shown in a coloured circle
} hob_list_item_opts;

// Returns 1 when the row was clicked this frame.
int32_t hob_list_item(hob_ctx* ctx, const char* title, const hob_list_item_opts* opts);
// Initials of an avatar name into out (NUL-terminated); returns their length.
int32_t hob_avatar_initials(const char* name, char* out, int32_t capacity);
// Palette position 0..6 of an avatar name.
int32_t hob_avatar_slot(const char* name);
