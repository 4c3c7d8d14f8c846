// The action codes the screens post and the driver dispatches: one table both sides read.
//
// Codes run from 1 to 121; 0 is no action and 89 to 91 are unused. The table is static data:
// the pointers returned stay valid for the whole run.
#pragma once

#define GUI_ACTION_MAX 121

// Where a code runs.
typedef enum gui_action_runs {
  GUI_RUNS_UI = 0,      // on the UI thread, during dispatch
  GUI_RUNS_WORKER = 1,  // on the tab's request worker
  GUI_RUNS_AGENT = 2,   // in an agent turn of its own
} gui_action_runs;

// How long a worker request may run.
typedef enum gui_action_deadline {
  GUI_DEADLINE_NONE = 0,     // not a worker request
  GUI_DEADLINE_DEFAULT = 1,  // from the tab's and the request's timeouts
  GUI_DEADLINE_SCRIPT = 2,   // the tab's query timeout when above 300 s, plus 5 s
  GUI_DEADLINE_45S = 3,
  GUI_DEADLINE_6MIN = 4,
  GUI_DEADLINE_300S = 5,
  GUI_DEADLINE_31MIN = 6,
  GUI_DEADLINE_24H = 7,
} gui_action_deadline;

// What a closed tab does with a code.
typedef enum gui_action_closed {
  GUI_CLOSED_REFUSED = 0,  // refused with the closed-tab message
  GUI_CLOSED_EXEMPT = 1,   // allowed after the tab's status is looked at
  GUI_CLOSED_PROFILE = 2,  // a profile action: works on the form and the stores
  GUI_CLOSED_RUNS = 3,     // handled before the tab's status is looked at
} gui_action_closed;

// Flags of a code.
#define GUI_ACTION_RUNS_TO_END 0x1u  // a confirmed write or file export: a newer request waits

typedef struct gui_action_info {
  int code;
  const char* name;
  const char* word;  // the worker's request word (15 codes have one); "" for none
  gui_action_runs runs;
  gui_action_deadline deadline;
  gui_action_closed closed;
  unsigned flags;  // GUI_ACTION_* bits above
} gui_action_info;

// The row of `code`; null for 0, 89 to 91 and codes outside 1..GUI_ACTION_MAX.
const gui_action_info* gui_action_get(int code);
// The request word of `code`; "" when it has none.
const char* gui_action_word(int code);
