// Command effects on results, exports and the agent question; the dispatcher calls in here for
// the ids it does not handle itself.
#include <string.h>
#include "gui/gui_action_codes.h"
#include "gui/gui_jobs.h"
#include "gui/results/results.h"
#include "gui/shell/commands_internal.h"

namespace {

// Turns one command id at a time into either a direct call, such as opening the export dialog, or
// a request stored in the connection record (action, run_request, editor_request, auto_fit). The
// switch picks the case, and the helpers above it read the cursor cell, the current view and the
// active tab to fill in the details. Table actions depend on action_table and action_text, so
// those are set before the action is posted. The health check puts this fixed question in place
// and then takes the same path as an ordinary agent question.
const char kHealthCheck[] =
    "Run a quick performance health check of this database. Call the performance tool for each "
    "area this engine supports (slow_statements, running, locks, unused_indexes, "
    "redundant_indexes, missing_indexes, table_health). Then answer with the top issues ranked "
    "by likely impact, each with its evidence and one next step, and list areas that were "
    "unavailable and what would enable them. Do not run other queries unless a finding needs "
    "explain to confirm it.";

// Stores 0 when there is no context to ask for the focused id.
void SaveFocus(hob_ctx* ctx, gui_conn* c) { c->return_focus = ctx ? hob_focused_id(ctx) : 0; }

// Sorts in one of two ways. Table data in tabs 1 to 8 is browsed again with the new order, while
// other results and views have only their loaded rows sorted.
void Sort(gui_conn* c, bool desc) {
  gui_results* r = &c->results;
  r->sort_col = r->cur_col;
  r->sort_desc = desc;
  bool table_data = c->active_tab >= 1 && c->active_tab <= 8 && r->view == 0;
  if (table_data) {
    gui_tab_slot* t = &c->tabs[c->active_tab];
    // The tab stores the column one-based, unlike r->sort_col: a cursor on column 0 gives 1 here
    // and 0 there.
    t->sort_col = r->cur_col + 1;
    t->sort_desc = desc;
    // A new order changes which rows each page holds, so browsing starts again at the first page.
    t->page = 0;
    gui_post_action(GUI_ACTION_BROWSE_TABLE);
  } else {
    c->action = GUI_ACTION_SORT_LOADED_ROWS;
  }
  r->last_sort_col = r->sort_col;
  r->last_sort_desc = r->sort_desc;
}

// Views of a table result: 9 Data, 10 Columns, 36 Indexes, 37 Keys, 38 DDL; 11 refreshes.
void ShowView(gui_conn* c, int id) {
  gui_results* r = &c->results;
  // Indexed by view number, so the order must match the values 0 to 4 chosen below.
  static const int kViewAction[] = {GUI_ACTION_BROWSE_TABLE, GUI_ACTION_LOAD_COLUMNS,
                                    GUI_ACTION_LOAD_INDEXES, GUI_ACTION_LOAD_CONSTRAINTS,
                                    GUI_ACTION_LOAD_DDL};
  // Both anchors are dropped before any return, because a cell position from one view means
  // nothing in another.
  r->anchor_row = r->anchor_col = -1;
  // Without a table name there is nothing to load. Only Data (9 - 9 = 0) and Columns (10 - 9 = 1)
  // can then be shown, and the other ids leave the view alone.
  if (!r->table[0]) {
    if (id == GUI_COMMAND_SHOW_RESULT_DATA || id == GUI_COMMAND_SHOW_RESULT_COLUMNS)
      r->view = id - GUI_COMMAND_SHOW_RESULT_DATA;
    return;
  }
  gui_copy_text(c->action_text, sizeof(c->action_text), r->table);
  c->action_table = r->catalog_table;
  // A refresh matches none of the ids and keeps the current view, so it posts the load action of
  // whatever is on screen.
  int view = id == GUI_COMMAND_SHOW_RESULT_DATA      ? 0
             : id == GUI_COMMAND_SHOW_RESULT_COLUMNS ? 1
             : id == GUI_COMMAND_INSPECT_INDEXES     ? 2
             : id == GUI_COMMAND_INSPECT_CONSTRAINTS ? 3
             : id == GUI_COMMAND_INSPECT_DDL         ? 4
                                                     : r->view;
  r->view = view;
  // The tab keeps its own copy of the view number beside the one in the results.
  if (c->active_tab >= 1 && c->active_tab <= 8) c->tabs[c->active_tab].table_view = view;
  gui_post_action(kViewAction[view]);
  if (id == GUI_COMMAND_REFRESH_DATASET) c->refresh = 1;
}

// Any id other than the first three becomes 4, run all, so callers must pass only the four run and
// explain ids.
void OpenRunRequest(gui_conn* c, int id) {
  c->run_request = id == GUI_COMMAND_RUN_QUERY         ? 1
                   : id == GUI_COMMAND_EXPLAIN_QUERY   ? 2
                   : id == GUI_COMMAND_EXPLAIN_ANALYZE ? 3
                                                       : 4;
}

// The selected cell's value becomes the column's loaded-row filter (one entry per column).
void KeepOrExclude(gui_conn* c, bool exclude) {
  gui_results* r = &c->results;
  // A column that already has a filter reuses its slot, so excluding a value after keeping one
  // replaces the old filter. Otherwise the loop takes the first slot that is unused or has a
  // negative row.
  int slot = gui_value_filter_find(c, r->cur_col);
  for (int i = 0; slot < 0 && i < GUI_VALUE_FILTERS; ++i)
    if (!r->filters[i].used || r->filters[i].row < 0) slot = i;
  // With every slot taken by other columns, the filters and the pending action stay as they were.
  if (slot < 0) return;
  // The filter records a column and a data row, not the value's text.
  r->filters[slot] = gui_value_filter{r->cur_col, gui_grid_data_row(c, r->cur_row),
                                      static_cast<uint8_t>(exclude), 1};
  c->action = GUI_ACTION_FILTER_LOADED_ROWS;  // stored directly
  c->action_tab = c->active_tab;
}

}  // namespace

// True means the id belongs here, even if the helper found nothing to do.
bool gui_command_run_results(hob_ctx* ctx, gui_conn* c, int id) {
  switch (id) {
    case GUI_COMMAND_RUN_QUERY:
    case GUI_COMMAND_EXPLAIN_QUERY:
    case GUI_COMMAND_EXPLAIN_ANALYZE:
    case GUI_COMMAND_RUN_ALL:
      OpenRunRequest(c, id);
      return true;
    case GUI_COMMAND_SHOW_RESULT_DATA:
    case GUI_COMMAND_SHOW_RESULT_COLUMNS:
    case GUI_COMMAND_REFRESH_DATASET:
    case GUI_COMMAND_INSPECT_INDEXES:
    case GUI_COMMAND_INSPECT_CONSTRAINTS:
    case GUI_COMMAND_INSPECT_DDL:
      ShowView(c, id);
      return true;
    case GUI_COMMAND_COPY_SELECTION_TSV:
      gui_copy_display_tsv(ctx);
      return true;
    case GUI_COMMAND_SORT_ASCENDING:
    case GUI_COMMAND_SORT_DESCENDING:
      Sort(c, id == GUI_COMMAND_SORT_DESCENDING);
      return true;
    case GUI_COMMAND_DRAFT_WHERE_VALUE:
    case GUI_COMMAND_DRAFT_EXCLUDING_VALUE:
    case GUI_COMMAND_DRAFT_SELECT_COLUMN:
    case GUI_COMMAND_DRAFT_DISTINCT_COLUMN:
      // The built SELECT reads its mode back through gui_explore_mode.
      c->action_arg = c->explorer.explore_mode = id - GUI_COMMAND_DRAFT_WHERE_VALUE;
      SaveFocus(ctx, c);
      c->action_table = c->results.catalog_table;
      gui_post_action(GUI_ACTION_BUILD_SELECT);
      return true;
    case GUI_COMMAND_ASK_AGENT:
      c->action = GUI_ACTION_AGENT_PROMPT;
      // Focus is recorded before the panel change, otherwise return_focus would name the agent
      // panel instead of where the user was.
      SaveFocus(ctx, c);
      gui_focus_panel(ctx, GUI_PANEL_AGENT);
      return true;
    case GUI_COMMAND_COMPLETE_SQL:
    case GUI_COMMAND_FORMAT_SQL:
      gui_focus_panel(ctx, GUI_PANEL_SQL);
      c->editor_request = id == GUI_COMMAND_COMPLETE_SQL ? 17 : 18;
      return true;
    case GUI_COMMAND_EXPORT_LOADED:
    case GUI_COMMAND_EXPORT_QUERY:
    case GUI_COMMAND_SAVE_VALUE:
      // The three ids must stay consecutive in this order: 42, 43 and 44 become modes 0, 1 and 2.
      gui_export_open(ctx, c, id - GUI_COMMAND_EXPORT_LOADED);
      return true;
    case GUI_COMMAND_AUTOFIT_COLUMN:
      // Stored one-based, so column 0 becomes 1 and cannot be confused with an untouched 0; -1
      // below stands for all columns.
      c->auto_fit = c->results.cur_col + 1;
      return true;
    case GUI_COMMAND_AUTOFIT_ALL_COLUMNS:
      c->auto_fit = -1;
      return true;
    case GUI_COMMAND_AGENT_HEALTH_CHECK:
      gui_copy_text(c->question, sizeof(c->question), kHealthCheck);
      // Calls itself once with the ask id, after the question is filled in.
      return gui_command_run_results(ctx, c, GUI_COMMAND_ASK_AGENT);
    case GUI_COMMAND_SHOW_ALL_COLUMNS:
      gui_columns_show_all(c);
      return true;
    case GUI_COMMAND_HIDE_COLUMN:
      gui_column_hide(c);
      return true;
    case GUI_COMMAND_MOVE_COLUMN_LEFT:
    case GUI_COMMAND_MOVE_COLUMN_RIGHT:
      gui_column_move(c, id == GUI_COMMAND_MOVE_COLUMN_LEFT ? -1 : 1);
      return true;
    case GUI_COMMAND_COPY_COLUMN_NAME:
      gui_column_copy_name(c);
      return true;
    case GUI_COMMAND_ADD_ROW:
      gui_rows_add(ctx);
      return true;
    case GUI_COMMAND_DELETE_ROWS:
      gui_rows_delete(ctx);
      return true;
    case GUI_COMMAND_COUNT_ROWS:
      c->action_table = c->results.catalog_table;
      gui_copy_text(c->action_text, sizeof(c->action_text), c->results.table);
      gui_post_action(GUI_ACTION_COUNT_ROWS);
      return true;
    case GUI_COMMAND_IMPORT_CSV:
      gui_import_open(ctx, c);
      return true;
    case GUI_COMMAND_BACKUP_DATABASE:
    case GUI_COMMAND_RESTORE_DATABASE:
      // Dialect 3 is SQL Server, as the notices show. The command still counts as handled, but no
      // dialog opens.
      if (c->dialect == 3) {
        gui_notice(ctx, id == GUI_COMMAND_BACKUP_DATABASE
                            ? "Backup is not available for SQL Server yet; use BACKUP DATABASE "
                              "on the server or another tool."
                            : "Restore is not available for SQL Server yet; use RESTORE "
                              "DATABASE on the server or another tool.");
        return true;
      }
      if (id == GUI_COMMAND_BACKUP_DATABASE)
        gui_backup_open(ctx, c);
      else
        gui_restore_open(ctx, c);
      return true;
    case GUI_COMMAND_FETCH_MORE_ROWS:
      gui_post_action(GUI_ACTION_FETCH_MORE_ROWS);
      c->fetch_all = 0;
      return true;
    case GUI_COMMAND_EXPORT_TABLE:
      gui_export_table_open(ctx, c->results.catalog_table, c->active_tab);
      return true;
    case GUI_COMMAND_FIND_IN_RESULTS:
      gui_find_open(ctx, c);
      return true;
    case GUI_COMMAND_KEEP_VALUE:
    case GUI_COMMAND_EXCLUDE_VALUE:
      KeepOrExclude(c, id == GUI_COMMAND_EXCLUDE_VALUE);
      return true;
    case GUI_COMMAND_SYNC_SCROLL:
      gui_sync_toggle(c);
      return true;
    case GUI_COMMAND_EDIT_STRUCTURE:
      gui_structure_request(c->active_tab);
      // 10 is the Columns view. If it is already showing, no second load is posted.
      if (c->results.view != 1) ShowView(c, 10);
      return true;
    default:
      return false;
  }
}
