// Per-connection state of the drafts, the scratchpad panel and the "Query parameters" dialog
// (internal). Lives inside gui_conn, zeroed with it; the draft texts and scan arrays are owned
// here and released by gui_drafts_clear.
#pragma once
#include "gui/gui_drafts.h"

#define GUI_DRAFT_TOAST 160

// What the editor reported in its last frame over the active draft.
typedef struct gui_editor_output {
  uint8_t changed, overflow, focused;
  int32_t caret, anchor, length;
  float caret_x, caret_y;  // screen position of the caret, for popups placed at it
  // The draft text the figures are of, and its revision once this frame's edit was recorded.
  const char* text;
  uint32_t revision;
} gui_editor_output;

typedef struct gui_error_mark {
  int32_t serial;    // draft marked; 0 none
  int32_t position;  // byte offset in the draft
  int32_t length;    // the draft's length when it was marked
  uint8_t place_caret;
} gui_error_mark;

typedef struct gui_draft_block {
  gui_draft_record rec[GUI_DRAFTS];
  int32_t serial[GUI_DRAFTS];
  int32_t serial_counter;
  int32_t order[GUI_DRAFTS];  // tab order numbers of the drafts' result tabs
  gui_scan_state scan[GUI_DRAFTS];
  char* text;  // always rec[active].query
  gui_editor_output editor;
  gui_error_mark mark;
  uint8_t restore_selection;
  uint8_t replace_request;
  char* replace_text;  // heap copy offered by "Replace draft"; freed with the request
  char file_message[256];
  char file_path[GUI_DRAFT_PATH];
  uint8_t file_overwrite, file_save_as;  // the dialog's open flag is its modal flag
  uint8_t file_save;                     // the dialog saves the draft (1) or opens a file (0)
  int32_t close_slot;
  uint8_t confirm_close;
  int32_t row_limit;
  int32_t editor_command;       // 1..6 for the editor's next frame (toggle comment ... replace)
  char toast[GUI_DRAFT_TOAST];  // shown by the next panel frame
} gui_draft_block;

typedef struct gui_params_block {
  uint8_t open, confirmed;
  int32_t action, count, focus;
  char names[GUI_PARAMS_MAX][GUI_PARAM_NAME];
  char context[GUI_PARAMS_MAX][GUI_PARAM_CONTEXT];
  char values[GUI_PARAMS_MAX][GUI_PARAM_VALUE];
  int32_t states[GUI_PARAMS_MAX];  // 0 unfilled, 1 value, 2 empty text, 3 NULL
} gui_params_block;

struct gui_conn;
// State 0, or a value that is empty or fills the whole field (and so may have been cut).
bool gui_params_unfilled(const gui_params_block* b, int i);
void gui_drafts_init(struct gui_conn* c, const char* first_text);  // slot 0 open and active
void gui_drafts_clear(struct gui_conn* c);
// Puts the slot's tab after every other draft tab (a restore opens saved drafts in slot order).
void gui_draft_order_last(struct gui_conn* c, int slot);
void gui_draft_toast(struct gui_conn* c, const char* text);
gui_draft_record* gui_draft_active(struct gui_conn* c);  // null when the block is empty
int gui_draft_length(const gui_draft_record* d);
// The length of the active draft d: the editor's last figure while d is the text it reported on
// and unchanged since (every change of a draft's text moves its revision), else counted.
int gui_draft_active_length(const struct gui_conn* c, const gui_draft_record* d);
// The error mark's range in the active draft (false and -1s when it carries none); drops a mark
// whose draft changed length.
bool gui_draft_error_range(struct gui_conn* c, int* start, int* end);
void gui_draft_edited(struct gui_conn* c);  // an edit the editor reported: touch, drop the mark
void gui_draft_flush_toast(hob_ctx* ctx, struct gui_conn* c);
