// The action mailbox: admission rules of posts, the take, finish and refuse of the driver.
#include <string.h>
#include "gui/agent/agent.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"

namespace {

// Holds one pending action code for the target connection and decides whether a new one is
// accepted. gui_post_action runs its guards first, then stores the code with its tab and sets
// busy, loading, failed and message by the code lists below. gui_take_action empties the slot for
// the driver, and gui_request_finish or gui_conn_refuse clears busy so that ordinary posts are
// admitted again. The codes in this switch pass even while a request is busy. Without a target,
// posts do nothing and the getters give 0 or an empty text.
bool AdmittedWhileBusy(int code) {
  switch (code) {
    case 5:
    case 11:
    case 2:
    case 4:
    case 19:
    case 20:
    case 21:
      return true;
    default:
      return false;
  }
}

bool SetsLoading(int code) {
  static const int kLoading[] = {1,  3,  22, 23, 24, 25, 31, 34, 35, 36,  41,
                                 44, 46, 60, 61, 65, 67, 92, 93, 98, 106, 116};
  for (int c : kLoading)
    if (c == code) return true;
  return false;
}

bool KeepsFailed(int code) {
  return code == GUI_ACTION_ASK_AGENT || (code >= 22 && code <= 25) ||
         code == GUI_ACTION_INSPECT_REFERENCE || code == GUI_ACTION_COUNT_ROWS ||
         code == GUI_ACTION_DESCRIBE_FILTER || code == GUI_ACTION_LIST_DATABASES ||
         code == GUI_ACTION_LOAD_ER_DIAGRAM;
}

bool KeepsMessage(int code) {
  switch (code) {
    case 2:
    case 4:
    case 11:
    case 19:
    case 20:
    case 21:
    case 36:
    case 60:
      return true;
    default:
      return false;
  }
}

// Pending edits on the active tab keep the grid on the page they were made on.
bool EditGuardRefuses(gui_conn* c) {
  if (!gui_edits_mine(c)) return false;
  gui_tab_slot* t = &c->tabs[c->active_tab];
  const gui_tab_slot* s = &c->edits.snapshot;
  // The tab may already carry the newly requested page, sort and filter. Since the browse that
  // would load them is refused, the values saved with the edits are put back.
  t->page = s->page;
  t->sort_col = s->sort_col;
  t->sort_desc = s->sort_desc;
  memcpy(t->applied_where, s->applied_where, sizeof(t->applied_where));
  (void)gui_status_message(nullptr,
                           "Commit or discard pending changes before paging, sorting, filtering "
                           "or refreshing this table.");
  return true;
}

void PrepareNewResult(gui_conn* c) {
  c->committed = 0;
  gui_result_reset();
  c->results.incomplete = 0;
  c->results.is_table_page = 0;
}

// Skips a repeat of the newest entry only; an older identical question is stored again. At
// GUI_QUESTIONS entries the oldest is shifted out first, which keeps the append index inside the
// array.
void RememberQuestion(gui_conn* c) {
  if (c->plan_explain) return;
  if (c->question_count > 0 && strcmp(c->questions[c->question_count - 1], c->question) == 0)
    return;
  if (c->question_count == GUI_QUESTIONS) {
    memmove(c->questions[0], c->questions[1], sizeof(c->questions[0]) * (GUI_QUESTIONS - 1));
    --c->question_count;
  }
  gui_copy_text(c->questions[c->question_count++], GUI_QUESTION_BYTES, c->question);
}

}  // namespace

void gui_post_action(int code) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  if (code == GUI_ACTION_ASK_AGENT && c->agent_running) return;
  if (c->busy && !AdmittedWhileBusy(code)) return;
  if (code == GUI_ACTION_BROWSE_TABLE && EditGuardRefuses(c)) return;
  // A lookup still being read gives way to any other request and says so in its own error text. A
  // cancel is exempt and leaves reading set.
  if (c->lookup.reading && code != GUI_ACTION_INSPECT_REFERENCE &&
      code != GUI_ACTION_CANCEL_REQUEST) {
    c->lookup.reading = 0;
    gui_copy_text(c->lookup.error, sizeof(c->lookup.error),
                  "Lookup cancelled by another request. Nothing else was read.");
  }
  c->action = code;
  c->action_tab = c->active_tab;
  c->refresh = 0;
  if (code == GUI_ACTION_BROWSE_TABLE) c->browse_view = c->sync.leading = c->results_current;
  // With writing set, a run becomes a review. The loading state then follows the review code, and
  // PrepareNewResult is skipped, so the current result stays.
  if (code == GUI_ACTION_RUN_STATEMENT && c->writing) c->action = GUI_ACTION_REVIEW_STATEMENT;
  // A cancel only fills the slot: busy, loading and message go on describing the request that is
  // running.
  if (code == GUI_ACTION_CANCEL_REQUEST) return;
  if (code == GUI_ACTION_OPEN_CONNECTION) g_gui.server_only_notice = 0;
  int effective = c->action;
  // An agent turn is tracked by agent_running instead of busy, so it does not block other posts.
  if (code != GUI_ACTION_ASK_AGENT) c->busy = 1;
  c->loading = code != GUI_ACTION_ASK_AGENT && SetsLoading(effective);
  if (!KeepsFailed(code)) c->failed = 0;
  if (!KeepsMessage(code)) c->message[0] = 0;
  // Has to run before PrepareNewResult, which resets the result being continued.
  if (effective == GUI_ACTION_FETCH_MORE_ROWS) gui_fetch_more_remember(c);
  if (effective == GUI_ACTION_RUN_STATEMENT || effective == GUI_ACTION_EXPLAIN_QUERY ||
      effective == GUI_ACTION_RUN_SCRIPT || effective == GUI_ACTION_FETCH_MORE_ROWS ||
      effective == GUI_ACTION_EXPLAIN_ANALYZE_QUERY)
    PrepareNewResult(c);
  if (code == GUI_ACTION_ASK_AGENT) {
    c->agent_running = 1;
    gui_agent_turn_start(c);
    RememberQuestion(c);
    // Cleared last, because RememberQuestion copies this text into the history.
    c->question[0] = 0;
  }
}

// Zeroes the slot, so a posted code is handed out once. busy stays set until the request is
// finished or refused.
int gui_take_action(void) {
  gui_conn* c = g_gui.target;
  if (!c) return 0;
  int code = c->action;
  c->action = 0;
  if (c->json_view_shown && code != GUI_ACTION_JSON_VIEW) c->json_view_cell = -1;
  return code;
}

void gui_request_finish(void) {
  if (gui_conn* c = g_gui.target) c->busy = c->loading = 0;
}

int gui_refresh(void) { return g_gui.target ? g_gui.target->refresh : 0; }

// Ends the request and the agent turn together and drops a code not yet taken, whereas
// gui_request_finish leaves agent_running and the slot alone.
void gui_conn_refuse(const char* message) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  c->agent_running = 0;
  c->busy = c->loading = 0;
  c->action = 0;
  gui_copy_text(c->message, sizeof(c->message), message);
  c->message_kind = GUI_NOTICE_WARNING;
}

int gui_action_tab(void) { return g_gui.target ? g_gui.target->action_tab : 0; }
int gui_active_tab(void) { return g_gui.target ? g_gui.target->active_tab : 0; }
const char* gui_message(void) { return g_gui.target ? g_gui.target->message : ""; }
int gui_message_kind(void) { return g_gui.target ? g_gui.target->message_kind : 0; }
