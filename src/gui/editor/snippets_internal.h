// The records behind the snippet and history lists and their dialogs (internal).
#pragma once
#include <stdint.h>

#include "gui/conn_record.h"
#include "gui/snippet_list.h"

// Holds plain records that keep list entries, search text, selection and per-frame dialog flags
// together, one global for snippets and one for history. Entry strings point into the arena of the
// same record, so they are valid only as long as that arena's contents.
typedef struct gui_snippet_entry {
  const char *id, *name, *description, *sql;  // in the list's arena
  uint8_t shared;
  int32_t param_count;
  char params[GUI_SNIPPET_PARAMS][GUI_PARAM_NAME];
} gui_snippet_entry;

typedef struct gui_snippets_state {
  // was_open holds the previous frame's state, which lets the dialog notice the frame in which it
  // closes.
  uint8_t focus_name, opened_to_save, close_after_save, was_open;
  char search[128];
  char save_name[128];
  char info[512];
  char error[512];
  char selected_id[128];
  char reselect_id[128];
  int32_t selected;
  gui_snippet_entry entries[GUI_SNIPPETS_MAX];
  int32_t count;
  gui_arena arena;
} gui_snippets_state;

typedef struct gui_history_entry {
  const char *label, *sql;  // in the list's arena
} gui_history_entry;

typedef struct gui_history_state {
  gui_history_entry entries[GUI_HISTORY_MAX];
  int32_t count, total, matches, selected;
  char status[256];
  char search[256];
  char snippet_name[128];
  char done_name[256], done_error[256];
  uint8_t saved;
  gui_arena arena;
  // The dialog's own memory.
  char requested[256];
  uint8_t requested_once, clear_confirm, name_row, name_focus, focus_search, was_open;
  char toast[300];
} gui_history_state;

extern gui_snippets_state g_snippets;
extern gui_history_state g_history;
