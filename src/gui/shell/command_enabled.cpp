// Whether a command can run now on the target connection.
#include <string.h>
#include <initializer_list>
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "gui/results/results.h"
#include "gui/shell/commands_internal.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// A snapshot of the facts that the rules share, built by Read for each question and passed to
// PlanBlocks, Rule and DisabledReason. The flags are copies, but c and r point at the live
// connection, so a State should not outlive the call that made it.
struct State {
  gui_conn* c;
  const gui_results* r;
  bool idle, db, table_tab, table_result, data, cell, grid, no_agent, open, not_demo, write, tx,
      edits, draft_text, cols;
};

// c must not be null; both public functions test g_gui.target before they get here.
State Read(gui_conn* c) {
  State s{};
  s.c = c;
  s.r = &c->results;
  s.idle = !c->busy;
  s.db = c->database[0] != 0;
  // Tabs 1 to 8 hold tables, while 0 and those above 8 belong to drafts. This tells which tab is
  // active; table_result below tells whether the loaded result names a table, and many rules need
  // both.
  s.table_tab = c->active_tab >= 1 && c->active_tab <= 8;
  s.table_result = s.r->table[0] != 0;
  s.data = s.r->view == 0;
  s.cols = s.r->cols > 0;
  // The columns view keeps its own cursor and is three columns wide, so the grid's cursor fields
  // would say nothing about it.
  if (s.r->view == 1)
    s.cell = s.r->cols_cur_row >= 0 && s.r->cols_cur_col >= 0 && s.r->cols_cur_col < 3;
  else
    s.cell = s.r->cur_row >= 0 && s.r->cur_col >= 0 && s.r->cur_row < s.r->rows &&
             s.r->cur_col < s.r->cols;
  // False only for the columns view of a result without a table, where commands on the data grid
  // have nothing to act on.
  s.grid = !(s.r->view == 1 && !s.table_result);
  s.no_agent = !c->agent_running;
  // Looks at the shown connection, while most of the other flags come from the target c; status 1
  // is the open state.
  s.open = g_gui.shown && g_gui.shown->status == 1;
  s.not_demo = !g_gui.demo;
  s.write = c->writing;
  s.tx = c->tx_open;
  s.edits = gui_edits_mine(c);
  // The draft text may be null as well as empty, and both count as no SQL.
  const char* d = c->drafts.text;
  s.draft_text = d && *d;
  return s;
}

// The visible row maps to its data row through the row order.
const gui_cell* SelectedCell(const State& s) {
  // In the columns view s.cell refers to the column list, not to data, so no data cell is returned
  // there.
  if (!s.cell || s.r->view == 1 || !s.r->cells) return nullptr;
  return gui_selected_cell();
}

// Also false when there is no data cell, so a false result does not prove that a value exists.
// Rules that need one test s.cell too; the same holds for CellNull.
bool CellClipped(const State& s) {
  const gui_cell* c = SelectedCell(s);
  return c && c->truncated;
}

bool CellNull(const State& s) {
  const gui_cell* c = SelectedCell(s);
  return c && c->kind == 0;
}

// The cursor is checked against cols before it indexes the array, because a new result can have
// fewer columns than the old cursor position.
bool ColumnDescribed(const State& s) {
  return s.r->col_described && s.r->cur_col >= 0 && s.r->cur_col < s.r->cols &&
         s.r->col_described[s.r->cur_col];
}

int FilterCount(const State& s) {
  int n = 0;
  // Adding the flags counts the filters correctly only while used is 0 or 1.
  for (const gui_value_filter& f : s.r->filters) n += f.used;
  return n;
}

// Visible columns and the selected one's place among them come from the current layout.
int VisibleColumns(const State& s) { return gui_column_visible_count(s.c); }

int SelectedPosition(const State& s) { return gui_column_selected_position(s.c); }

bool PlanBlocks(const State& s, int id) {
  // Applies to a query's plan while the plan view is shown. A table result is exempt even if
  // has_plan is set.
  if (!(s.r->has_plan && s.r->plan_shown && !s.table_result)) return false;
  return (id >= GUI_COMMAND_FIND_IN_RESULTS && id <= GUI_COMMAND_CLEAR_LOADED_FILTERS) ||
         id == GUI_COMMAND_EXPORT_LOADED || id == GUI_COMMAND_SAVE_VALUE ||
         (id >= GUI_COMMAND_COPY_CSV && id <= GUI_COMMAND_COPY_COLUMN_NAME) ||
         id == GUI_COMMAND_AUTOFIT_COLUMN || id == GUI_COMMAND_AUTOFIT_ALL_COLUMNS;
}

// These ids need only a target connection and pass without any state test. They are plain numbers,
// so renumbering the commands means updating this list. An id that is neither here nor in the
// switch of Rule stays disabled.
bool Always(int id) {
  static const int kAlways[] = {3,  4,  5,  6,  7,  26, 27, 28, 29,  68,  69,  77,  78,  79,
                                80, 81, 82, 91, 93, 94, 95, 96, 104, 105, 108, 109, 110, 113};
  for (int a : kAlways)
    if (a == id) return true;
  return false;
}

// Asks for a column but no row, so the column commands also work on a result with zero rows.
bool SelColValid(const State& s) { return s.r->cur_col >= 0 && s.r->cur_col < s.r->cols; }

// Decides by id alone and expects PlanBlocks to have been asked first. A rule here should match
// what the command's handler relies on, since handlers index panels and pages without testing
// again.
bool Rule(const State& s, int id) {
  const gui_conn* c = s.c;
  const gui_results* r = s.r;
  if (Always(id)) return true;
  switch (id) {
    case GUI_COMMAND_OPEN_CONNECTION:
    case GUI_COMMAND_NEW_DRAFT:
    case GUI_COMMAND_CLOSE_DRAFT:
    case GUI_COMMAND_SEARCH_HISTORY:
    case GUI_COMMAND_OPEN_SQL_FILE:
    case GUI_COMMAND_SAVE_DRAFT:
      return s.idle;
    case GUI_COMMAND_RUN_QUERY:
    case GUI_COMMAND_FORMAT_SQL:
    case GUI_COMMAND_EXPORT_QUERY:
    case GUI_COMMAND_EXPLAIN_QUERY:
    case GUI_COMMAND_EXPLAIN_ANALYZE:
    case GUI_COMMAND_RUN_ALL:
      return s.idle && s.db && s.draft_text;
    case GUI_COMMAND_CANCEL_QUERY:
      return !s.idle;
    case GUI_COMMAND_BROWSE_TABLE:
      // The range test has to come before keys is indexed. A negative match score means that the
      // filter hides the table under the cursor, so it cannot be browsed.
      return s.db && c->explorer_cursor >= 0 && c->explorer_cursor < c->explorer_table_count &&
             hob_fuzzy_match(c->explorer.keys[c->explorer_cursor], c->explorer.filter) >= 0;
    case GUI_COMMAND_SHOW_RESULT_DATA:
    case GUI_COMMAND_SHOW_RESULT_COLUMNS:
      return s.idle && (s.table_result || s.cols);
    case GUI_COMMAND_REFRESH_DATASET:
      return s.idle && s.table_result;
    case GUI_COMMAND_FIND_IN_RESULTS:
      // Off while a table tab shows its DDL text, as there are no grid rows to search.
      return s.cols && !(s.table_tab && r->view == 4 && r->definition_present);
    case GUI_COMMAND_COPY_SELECTION_TSV:
      return s.cell;
    case GUI_COMMAND_SORT_ASCENDING:
    case GUI_COMMAND_SORT_DESCENDING:
      // On a table's data view any column can be sorted; elsewhere the selected column must be
      // described.
      return s.idle && s.grid && s.cols && ((s.table_tab && s.data) || ColumnDescribed(s));
    case GUI_COMMAND_KEEP_VALUE:
    case GUI_COMMAND_EXCLUDE_VALUE: {
      // A column that already has a filter stays allowed even when all GUI_VALUE_FILTERS slots are
      // used; any other column needs a free slot.
      if (!(s.idle && s.grid && s.cell && ColumnDescribed(s))) return false;
      for (const gui_value_filter& f : r->filters)
        if (f.used && f.column == r->cur_col) return true;
      return FilterCount(s) < GUI_VALUE_FILTERS;
    }
    case GUI_COMMAND_CLEAR_LOADED_FILTERS:
      return s.idle && s.grid && FilterCount(s) > 0;
    case GUI_COMMAND_DRAFT_WHERE_VALUE:
    case GUI_COMMAND_DRAFT_EXCLUDING_VALUE:
      // A clipped cell holds only part of its value, which would make a wrong condition. NULL is
      // allowed here.
      return s.idle && s.table_result && s.data && s.cell && !CellClipped(s);
    case GUI_COMMAND_DRAFT_SELECT_COLUMN:
    case GUI_COMMAND_DRAFT_DISTINCT_COLUMN:
      return s.idle && s.table_result && s.data && s.cols;
    case GUI_COMMAND_ZOOM_PANEL:
      return c->focused_panel >= 0 && c->focused_panel < GUI_PANELS &&
             c->panel_visible[c->focused_panel];
    case GUI_COMMAND_RESTORE_LAYOUT:
      return c->zoomed_panel >= 0;
    case GUI_COMMAND_CLOSE_ACTIVE: {
      // Mirrors the branches in RunPanels: with a results panel focused on a table tab the command
      // closes that tab and needs an idle connection, otherwise it hides the focused panel, which
      // must exist and be visible.
      bool results =
          c->focused_panel == GUI_PANEL_RESULTS || c->focused_panel == GUI_PANEL_RESULTS2;
      if (results && s.table_tab) return s.idle;
      return c->focused_panel >= 0 && c->focused_panel < GUI_PANELS &&
             c->panel_visible[c->focused_panel];
    }
    case GUI_COMMAND_ASK_AGENT:
      return s.no_agent && s.db && c->question[0] && gui_agent_ready();
    case GUI_COMMAND_INSPECT_INDEXES:
    case GUI_COMMAND_INSPECT_CONSTRAINTS:
    case GUI_COMMAND_INSPECT_DDL:
      return s.idle && s.table_tab && s.table_result;
    case GUI_COMMAND_OPEN_REFERENCED_TABLE:
      return s.idle && s.table_tab && gui_reference_command_enabled(c, id);
    case GUI_COMMAND_COMPLETE_SQL:
    case GUI_COMMAND_TOGGLE_WRITE_MODE:
      return s.idle && s.db;
    case GUI_COMMAND_EXPORT_LOADED:
      return s.idle && s.data && s.cols;
    case GUI_COMMAND_SAVE_VALUE:
      return s.idle && s.data && s.cell && !CellNull(s);
    case GUI_COMMAND_INSPECT_REFERENCED_ROW:
      // A NULL or clipped value cannot identify the referenced row.
      return s.idle && s.grid && s.data && s.cell && !CellNull(s) && !CellClipped(s) &&
             (!r->has_plan || s.table_tab || !r->plan_shown) && gui_reference_column(c, r->cur_col);
    case GUI_COMMAND_OPEN_INSPECTED_ROW:
      return s.idle && gui_reference_command_enabled(c, id);
    case GUI_COMMAND_SPLIT_RIGHT:
    case GUI_COMMAND_SPLIT_DOWN:
      // catalog_table is an index into the explorer's table list and is negative when the result
      // has no entry there, so both ends are tested.
      return s.no_agent && s.table_tab && r->catalog_table >= 0 &&
             r->catalog_table < c->explorer_table_count;
    case GUI_COMMAND_ADD_ROW:
    case GUI_COMMAND_DELETE_ROWS:
    case GUI_COMMAND_COUNT_ROWS:
      return s.idle && s.table_tab && s.data && s.table_result && s.cols;
    case GUI_COMMAND_COPY_CSV:
    case GUI_COMMAND_COPY_JSON:
    case GUI_COMMAND_COPY_MARKDOWN:
    case GUI_COMMAND_COPY_SQL_INSERT:
      return s.grid && s.cell;
    case GUI_COMMAND_COPY_COLUMN_NAME:
    case GUI_COMMAND_AUTOFIT_COLUMN:
      return s.grid && SelColValid(s);
    case GUI_COMMAND_FILTER_EQUALS:
    case GUI_COMMAND_FILTER_NOT_EQUALS:
      return s.idle && s.table_tab && s.data && s.cell && !CellClipped(s);
    case GUI_COMMAND_FILTER_CONDITION:
      return s.idle && s.table_tab && s.data && s.cell;
    case GUI_COMMAND_AUTOFIT_ALL_COLUMNS:
      return s.grid && s.cols;
    case GUI_COMMAND_GO_TO_TABLE:
      return s.db && c->explorer_table_count > 0;
    case GUI_COMMAND_NEXT_PAGE:
      // The handler adds one without checking, so this is where the page is held to 1000000 at
      // most.
      return s.idle && s.table_tab && s.data && r->next_page &&
             c->tabs[c->active_tab].page < 1000000;
    case GUI_COMMAND_PREVIOUS_PAGE:
      return s.idle && s.table_tab && s.data && c->tabs[c->active_tab].page > 0;
    case GUI_COMMAND_SYNC_SCROLL:
      return gui_sync_available(c);
    case GUI_COMMAND_REOPEN_CONNECTION:
      return s.idle && g_gui.shown && g_gui.shown->status == 2;
    case GUI_COMMAND_AGENT_HEALTH_CHECK:
      return s.no_agent && s.db && gui_agent_ready() && c->agent.access > 0;
    case GUI_COMMAND_HIDE_COLUMN:
      // The last visible column cannot be hidden.
      return s.grid && SelColValid(s) && VisibleColumns(s) > 1;
    case GUI_COMMAND_MOVE_COLUMN_LEFT:
      return s.grid && SelColValid(s) && VisibleColumns(s) > 1 && SelectedPosition(s) > 0;
    case GUI_COMMAND_MOVE_COLUMN_RIGHT:
      // A negative position means that the selected column is not among the visible ones. With 5
      // visible columns, positions 0 to 3 can move right and 4 cannot.
      return s.grid && SelColValid(s) && VisibleColumns(s) > 1 && SelectedPosition(s) >= 0 &&
             SelectedPosition(s) < VisibleColumns(s) - 1;
    case GUI_COMMAND_SHOW_ALL_COLUMNS:
      return s.grid && SelColValid(s) && gui_column_hidden_count(s.c) > 0;
    case GUI_COMMAND_IMPORT_CSV:
      return s.idle && s.db && s.write && c->explorer_table_count > 0;
    case GUI_COMMAND_CHECK_UPDATES:
      return s.not_demo;
    case GUI_COMMAND_SWITCH_DATABASE:
      return s.not_demo && s.idle && s.open && s.db && c->dialect >= 1 && c->dialect <= 3 &&
             gui_conn_pending_edits(c) == 0 && !s.tx;
    case GUI_COMMAND_BACKUP_DATABASE:
      return s.not_demo && s.open && s.db;
    case GUI_COMMAND_RESTORE_DATABASE:
      // A running restore keeps the command enabled whatever the other states are, so the user can
      // get back to it.
      return s.not_demo &&
             (c->jobs.restore.running || (s.idle && s.open && s.db && s.write && !s.tx));
    case GUI_COMMAND_SHOW_ER_DIAGRAM:
      return s.idle && s.open && s.db;
    case GUI_COMMAND_CREATE_TABLE:
      return s.not_demo && s.idle && s.open && s.db;
    case GUI_COMMAND_SAVE_AS_SNIPPET:
      return s.draft_text;
    case GUI_COMMAND_BEGIN_TRANSACTION:
      return s.idle && s.write && !s.tx;
    case GUI_COMMAND_COMMIT_TRANSACTION:
    case GUI_COMMAND_ROLLBACK_TRANSACTION:
      // Write mode is not required, so an open transaction can still be ended when it is off.
      return s.idle && s.tx;
    case GUI_COMMAND_REVIEW_EDITS:
      return s.idle && s.write && s.edits;
    case GUI_COMMAND_DISCARD_EDITS:
      // Unlike the review above, discarding does not need write mode.
      return s.idle && s.edits;
    case GUI_COMMAND_FETCH_MORE_ROWS:
      return s.idle && r->at_row_limit && !s.table_tab && r->can_fetch_more && !r->script;
    case GUI_COMMAND_CLOSE_TABLE_TAB:
      return s.idle && s.table_tab;
    case GUI_COMMAND_RESYNC_CONNECTION:
      return s.idle && s.no_agent && s.db;
    case GUI_COMMAND_EXPORT_TABLE:
      return s.idle && s.no_agent && s.db && r->catalog_table >= 0 &&
             r->catalog_table < c->explorer_table_count;
    case GUI_COMMAND_EDIT_STRUCTURE:
      return s.idle && s.table_tab && s.table_result && c->dialect != 3 && !c->structure.tab;
    default:
      return false;  // 84 and anything outside the table
  }
}

bool Among(int id, std::initializer_list<int> ids) {
  for (int i : ids)
    if (i == id) return true;
  return false;
}

// The first state rule that a disabled command fails, in the order a user would mend them.
const char* DisabledReason(const State& s, int id) {
  if (PlanBlocks(s, id)) return "Switch the plan view to Raw plan first";
  // The listed commands can work without a database, so "Connect first" would mislead. A new
  // command of that kind has to be added here.
  bool needs_db = !Among(
      id, {GUI_COMMAND_CANCEL_QUERY, GUI_COMMAND_ZOOM_PANEL, GUI_COMMAND_RESTORE_LAYOUT,
           GUI_COMMAND_CLOSE_ACTIVE, GUI_COMMAND_SAVE_AS_SNIPPET, GUI_COMMAND_CHECK_UPDATES});
  if (needs_db && !s.db) return "Connect first";
  // Rule disables cancelling only when the connection is idle, so no further test is needed.
  if (id == GUI_COMMAND_CANCEL_QUERY) return "No request is running";
  if (!s.idle) return "Wait for the current request to finish";
  if (Among(id, {GUI_COMMAND_IMPORT_CSV, GUI_COMMAND_BEGIN_TRANSACTION, GUI_COMMAND_REVIEW_EDITS,
                 GUI_COMMAND_RESTORE_DATABASE}) &&
      !s.write)
    return "Writing mode is off";
  if (Among(id, {GUI_COMMAND_COMMIT_TRANSACTION, GUI_COMMAND_ROLLBACK_TRANSACTION}) && !s.tx)
    return "No transaction is open";
  if (Among(id, {GUI_COMMAND_RUN_QUERY, GUI_COMMAND_FORMAT_SQL, GUI_COMMAND_EXPORT_QUERY,
                 GUI_COMMAND_EXPLAIN_QUERY, GUI_COMMAND_EXPLAIN_ANALYZE, GUI_COMMAND_RUN_ALL,
                 GUI_COMMAND_SAVE_AS_SNIPPET}) &&
      !s.draft_text)
    return "Write SQL in the draft first";
  if (!s.no_agent &&
      Among(id, {GUI_COMMAND_ASK_AGENT, GUI_COMMAND_AGENT_HEALTH_CHECK, GUI_COMMAND_SPLIT_RIGHT,
                 GUI_COMMAND_SPLIT_DOWN, GUI_COMMAND_RESYNC_CONNECTION, GUI_COMMAND_EXPORT_TABLE}))
    return "Wait for the agent to finish";
  if (Among(id, {GUI_COMMAND_DISCARD_EDITS, GUI_COMMAND_REVIEW_EDITS}) && !s.edits)
    return "No pending edits";
  // No general reason fits, for example for the next-page command on the last page;
  // gui_command_tooltip then keeps the usual tip.
  return nullptr;
}

}  // namespace

const char* gui_command_tooltip(int id, const char* tip) {
  // An enabled command keeps its tip. A missing target also counts as disabled, so it is tested
  // here before Read follows the pointer.
  if (gui_command_enabled(id) || id < 0 || id >= GUI_COMMAND_COUNT || !g_gui.target) return tip;
  const char* reason = DisabledReason(Read(g_gui.target), id);
  return reason ? reason : tip;
}

int gui_command_enabled(int id) {
  // Without a target connection every command is off, including those that Always lists.
  if (id < GUI_COMMAND_OPEN_CONNECTION || id >= GUI_COMMAND_COUNT || !g_gui.target) return 0;
  State s = Read(g_gui.target);
  // Has to come before Rule, which would for example allow a CSV copy of a valid cell hidden
  // behind the plan view.
  if (PlanBlocks(s, id)) return 0;
  return Rule(s, id);
}
