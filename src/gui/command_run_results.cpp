// Command effects on results, exports and the agent question; the dispatcher calls in here for
// the ids it does not handle itself.
#include <string.h>
#include "gui/commands_internal.h"
#include "gui/gui_action_codes.h"

namespace {

// Handles the command ids for running SQL, result views, sorting, exports, imports, backups and
// agent questions, and returns false for an id it does not know. Work is left as requests on the
// connection: a mailbox action, run_request, editor_request, auto_fit or a modal flag. Arguments
// such as action_arg, action_table and action_text are written before gui_post_action is called,
// so they are in place when the action is posted. Two commands build on others here: the health
// check fills in the question and then runs command 30, and command 112 reuses the view switch.
const char kHealthCheck[] =
    "Run a quick performance health check of this database. Call the performance tool for each "
    "area this engine supports (slow_statements, running, locks, unused_indexes, "
    "redundant_indexes, missing_indexes, table_health). Then answer with the top issues ranked "
    "by likely impact, each with its evidence and one next step, and list areas that were "
    "unavailable and what would enable them. Do not run other queries unless a finding needs "
    "explain to confirm it.";

// Has to run before focus moves or a dialog opens, since it records whatever has the focus at that
// moment. A null context stores 0.
void SaveFocus(hob_ctx* ctx, gui_conn* c) { c->return_focus = ctx ? hob_focused_id(ctx) : 0; }

void Sort(gui_conn* c, bool desc) {
  gui_results* r = &c->results;
  r->sort_col = r->cur_col;
  r->sort_desc = desc;
  // Tabs 1 to 8 in the Data view are sorted by browsing the table again, because the loaded rows
  // may be just one page of it. Everything else stores action 6 instead.
  bool table_data = c->active_tab >= 1 && c->active_tab <= 8 && r->view == 0;
  if (table_data) {
    gui_tab_slot* t = &c->tabs[c->active_tab];
    // The tab keeps the column plus one while the result keeps the plain index: column 2 is 3 here
    // and 2 in r->sort_col.
    t->sort_col = r->cur_col + 1;
    t->sort_desc = desc;
    // Paging restarts, since the old page number belongs to the previous order.
    t->page = 0;
    gui_post_action(GUI_ACTION_BROWSE_TABLE);
  } else {
    c->action = 6;
  }
  r->last_sort_col = r->sort_col;
  r->last_sort_desc = r->sort_desc;
}

// Views of a table result: 9 Data, 10 Columns, 36 Indexes, 37 Keys, 38 DDL; 11 refreshes.
void ShowView(gui_conn* c, int id) {
  gui_results* r = &c->results;
  // Indexed by view number, so the entries must stay in the order of gui_results.view. Id 37
  // selects view 3 and posts action 20.
  static const int kViewAction[] = {2, 4, 19, 20, 21};
  r->anchor_row = r->anchor_col = -1;
  // A query result has no table to load from, so only Data and Columns can be chosen and no action
  // is posted.
  if (!r->table[0]) {
    if (id == 9 || id == 10) r->view = id - 9;
    return;
  }
  gui_copy_text(c->action_text, sizeof(c->action_text), r->table);
  c->action_table = r->catalog_table;
  // Id 11 falls through to the current view, so a refresh reloads what is already showing.
  int view = id == 9 ? 0 : id == 10 ? 1 : id == 36 ? 2 : id == 37 ? 3 : id == 38 ? 4 : r->view;
  r->view = view;
  if (c->active_tab >= 1 && c->active_tab <= 8) c->tabs[c->active_tab].table_view = view;
  gui_post_action(kViewAction[view]);
  if (id == 11) c->refresh = 1;
}

void OpenRunRequest(gui_conn* c, int id) {
  // Id 67 is the remaining case and gives 4, run all. Only the request is recorded here.
  c->run_request = id == 1 ? 1 : id == 45 ? 2 : id == 46 ? 3 : 4;
}

}  // namespace

bool gui_command_run_results(hob_ctx* ctx, gui_conn* c, int id) {
  switch (id) {
    case 1:
    case 45:
    case 46:
    case 67:
      OpenRunRequest(c, id);
      return true;
    case 9:
    case 10:
    case 11:
    case 36:
    case 37:
    case 38:
      ShowView(c, id);
      return true;
    case 13:
      gui_copy_display_tsv(ctx);
      return true;
    case 14:
    case 15:
      Sort(c, id == 15);
      return true;
    case 19:
    case 20:
    case 21:
    case 22:
      c->action_arg = id - 19;
      SaveFocus(ctx, c);
      c->action_table = c->results.catalog_table;
      gui_post_action(GUI_ACTION_BUILD_SELECT);
      return true;
    case 30:
      c->action = 13;
      SaveFocus(ctx, c);
      gui_focus_panel(ctx, GUI_PANEL_AGENT);
      return true;
    case 40:
    case 41:
      gui_focus_panel(ctx, GUI_PANEL_SQL);
      c->editor_request = id == 40 ? 17 : 18;
      return true;
    case 42:
    case 43:
    case 44:
      SaveFocus(ctx, c);
      c->export_kind = id - 42;
      c->modal[GUI_MODAL_EXPORT] = 1;
      return true;
    case 61:
      // Stored as column plus one because 0 means no request; column 0 is sent as 1, and -1 stands
      // for all columns.
      c->auto_fit = c->results.cur_col + 1;
      return true;
    case 62:
      c->auto_fit = -1;
      return true;
    case 71:
      gui_copy_text(c->question, sizeof(c->question), kHealthCheck);
      // Calls this function directly, so the enabled check is not repeated for command 30. The
      // prompt must already be in c->question, replacing any text there.
      return gui_command_run_results(ctx, c, 30);
    case 75:
      // The array can be null when no column layout exists. It holds one byte per column, so cols
      // is also its size in bytes.
      if (c->results.col_hidden)
        memset(c->results.col_hidden, 0, static_cast<size_t>(c->results.cols));
      return true;
    case 76:
      c->action_table = c->results.catalog_table;
      gui_copy_text(c->action_text, sizeof(c->action_text), c->results.table);
      gui_post_action(GUI_ACTION_COUNT_ROWS);
      return true;
    case 83:
      SaveFocus(ctx, c);
      c->modal[GUI_MODAL_IMPORT] = 1;
      return true;
    case 87:
    case 88:
      // Dialect 3 gets a notice in place of the dialog and still counts as handled; focus is not
      // saved because nothing opens.
      if (c->dialect == 3) {
        gui_notice(ctx, id == 87
                            ? "Backup is not available for SQL Server yet; use BACKUP DATABASE "
                              "on the server or another tool."
                            : "Restore is not available for SQL Server yet; use RESTORE "
                              "DATABASE on the server or another tool.");
        return true;
      }
      SaveFocus(ctx, c);
      c->modal[id == 87 ? GUI_MODAL_BACKUP : GUI_MODAL_RESTORE] = 1;
      return true;
    case 103:
      gui_post_action(GUI_ACTION_FETCH_MORE_ROWS);
      c->fetch_all = 0;
      return true;
    case 111:
      c->export_kind = 3;
      c->modal[GUI_MODAL_EXPORT] = 1;
      return true;
    case 112:
      c->structure_open = 1;
      // Skipped when Columns is already the view, which avoids posting another load for the same
      // table.
      if (c->results.view != 1) ShowView(c, 10);
      return true;
    default:
      return false;
  }
}
