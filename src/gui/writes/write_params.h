// The parameters of a write proposed by the agent or by an outside client of the gateway, and the
// confirmation panel that shows them (write_confirm.cpp).
#pragma once
#include <stdint.h>
#include "hob/core/hob.h"

#define GUI_WRITE_PARAMS 16
#define GUI_WRITE_PARAM_NAME 64
#define GUI_WRITE_PARAM_VALUE 4096

typedef struct gui_write_param_item {
  uint8_t mode;    // 0 unset, 1 value, 2 empty text, 3 NULL
  uint8_t edited;  // the user changed it
  uint8_t cut;     // the value given was longer than the field; the driver keeps it whole
  char name[GUI_WRITE_PARAM_NAME];
  char value[GUI_WRITE_PARAM_VALUE];
} gui_write_param_item;

typedef struct gui_write_params {
  int32_t count;
  gui_write_param_item items[GUI_WRITE_PARAMS];
  int32_t focus;      // 1-based parameter to focus once, 0 none
  int32_t total;      // parameters of the statement
  uint8_t overflow;   // unset values exist past the 16th
  uint8_t counting;   // the driver is recounting the impact with the user's values
  uint8_t dirty;      // values changed since the last count
  uint8_t refuse;     // 0 none, 1 Refuse pressed while counting, 3 Edit in SQL draft while counting
  double changed_at;  // UI seconds of the last change
  int32_t edits, edits_counted;
} gui_write_params;

// What the confirmation panel shows; texts may be null.
typedef struct gui_write_confirm_args {
  const char* who;   // "The agent", or the outside client's name
  const char* name;  // the connection's name, or its database name when it has none
  const char* reason;
  const char* impact;
  const char* impact_error;
  const char* transaction_note;
  const char* phrase;
  const char* masked_column;
  const char* statement;
  char* typed;  // typed phrase, 256 bytes
  const char* parameterised;
  gui_write_params* params;
  char* feedback;  // refusal reason, 512 bytes, or null for none
  int dialect;
  int slot;  // a slot to open "Edit in SQL draft" in, or -1
  int production;
} gui_write_confirm_args;

// Draws the panel: -1 nothing decided, 0 Refuse, 1 Approve and commit, 2 Edit in SQL draft,
// 3 recount with the edited values.
int gui_write_confirm_dialog(hob_ctx* ctx, const gui_write_confirm_args* args);
// Whether "Matches M of T rows" reads as touching at least a tenth of the rows.
int gui_write_impact_large(const char* impact);
// The gateway's shared block and its open flag (set by the gateway view).
gui_write_params* gui_gateway_write_params(void);
void gui_gateway_review_open(int open);
void gui_write_params_clear(gui_write_params* p);
