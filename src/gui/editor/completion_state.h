// Per-connection state of the scratchpad's completion popup and formatting request (internal).
// Lives inside gui_conn, zeroed with it; the source and formatted copies and the suggestion
// arena are owned here and released by gui_completion_free.
#pragma once
#include <stdint.h>
#include "hob/core/hob.h"

#define GUI_COMPLETIONS_MAX 1000
#define GUI_COMPLETION_PREFIX 256
#define GUI_COMPLETION_NOTE 2048
#define GUI_COMPLETION_RECENT 16
#define GUI_COMPLETION_LABEL 128
#define GUI_COMPLETION_PAGE 8

typedef struct gui_suggestion {
  const char* label;
  const char* detail;
  const char* insert;
} gui_suggestion;

typedef struct gui_completion_state {
  uint8_t open, received, format_ok, automatic, moved, clicked, filter_forced, shown;
  int32_t kind;
  uint32_t editor_id, popup_key;
  char* source;           // the draft at the request
  int32_t source_length;  // the draft's length at the request
  int32_t caret, anchor, window_start, window_end;
  int32_t word_start, word_end, tail;
  int32_t replace_start, replace_end;
  gui_suggestion suggestions[GUI_COMPLETIONS_MAX];
  int32_t count;
  int32_t filtered[GUI_COMPLETIONS_MAX];
  int32_t filtered_count, selected;
  char listed_prefix[GUI_COMPLETION_PREFIX];
  char filter_text[GUI_COMPLETION_PREFIX];
  char note[GUI_COMPLETION_NOTE];
  char* formatted;
  int32_t formatted_anchor, formatted_caret;
  uint8_t auto_pending;  // the request waiting for the next request step was made by typing
  int32_t auto_anchor;
  int32_t last_auto_position;  // where the last automatic popup ended, + 1 (0 none)
  int32_t last_auto_length;
  gui_arena arena;
} gui_completion_state;

struct gui_conn;
struct gui_editor_output;
// Steps of the scratchpad frame, run in the editor's id scope with its label: before the editor
// (validity, filtering, keys, a formatting answer) and after it (the automatic trigger, the
// request step and the popup). `before` is what the editor reported in the previous frame.
void gui_completion_before_editor(hob_ctx* ctx, struct gui_conn* c, const char* editor);
// The popup takes Tab and Enter: the editor leaves those typed after other input of the frame
// for the next one, where the popup sees them after that input.
int gui_completion_takes_keys(const struct gui_conn* c);
void gui_completion_after_editor(hob_ctx* ctx, struct gui_conn* c, const char* editor,
                                 const struct gui_editor_output* before, bool changed);
void gui_completion_free(struct gui_conn* c);
// Rebuilds the filtered list for the typed prefix before caret when it changed.
void gui_completion_filter(gui_completion_state* s, const char* text, int caret);
// The typed prefix of text[from, to): after its last ".", without quoting bytes, 255 bytes.
void gui_completion_prefix(const char* text, int from, int to, char* out);
int gui_completion_word_char(int c);
void gui_completion_recent_reset(void);  // the program starts with no recent labels
