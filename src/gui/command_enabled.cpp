// Whether a command can run now on the target connection.
#include <string.h>
#include "gui/commands_internal.h"

namespace {

// Decides from a command's number whether it may run now on the target connection, without
// changing anything. gui_command_enabled turns away ids outside the table, a missing target and
// commands that NotBuilt lists, then has Read condense the connection into a State. PlanBlocks can
// veto a command while a query plan is shown, and Rule gives the final answer, one case per id or
// group of ids. State keeps pointers into the live connection, so it serves a single check and is
// not meant to be stored.
struct State {
  const gui_conn* c;
  const gui_results* r;
  bool idle, db, table_tab, table_result, data, cell, grid, no_agent, open, not_demo, write, tx,
      edits, draft_text, cols;
};

State Read(const gui_conn* c) {
  State s{};
  s.c = c;
  s.r = &c->results;
  s.idle = !c->busy;
  s.db = c->database[0] != 0;
  // Tabs 1 to 8 are table tabs; tab 0 is not.
  s.table_tab = c->active_tab >= 1 && c->active_tab <= 8;
  s.table_result = s.r->table[0] != 0;
  s.data = s.r->view == 0;
  s.cols = s.r->cols > 0;
  // View 1 has its own cursor and three columns, 0 to 2; the other views check the main cursor
  // against the size of the result. A cursor at -1 means no cell in either case.
  if (s.r->view == 1)
    s.cell = s.r->cols_cur_row >= 0 && s.r->cols_cur_col >= 0 && s.r->cols_cur_col < 3;
  else
    s.cell = s.r->cur_row >= 0 && s.r->cur_col >= 0 && s.r->cur_row < s.r->rows &&
             s.r->cur_col < s.r->cols;
  s.grid = !(s.r->view == 1 && !s.table_result);
  s.no_agent = !c->agent_running;
  // Looks at the shown connection, which may be null, and not at c.
  s.open = g_gui.shown && g_gui.shown->status == 1;
  s.not_demo = !g_gui.demo;
  s.write = c->writing;
  s.tx = c->tx_open;
  // Pending edits count only on the tab they were made in.
  s.edits = c->pending_edits > 0 && c->edits_tab == c->active_tab;
  const char* d = c->drafts.text;
  s.draft_text = d && *d;
  return s;
}

// The visible row maps to its data row through the row order.
const gui_cell* SelectedCell(const State& s) {
  // Null without a usable cell, which makes CellClipped and CellNull both false. A rule that needs
  // a cell must therefore test s.cell as well.
  if (!s.cell || s.r->view == 1 || !s.r->cells) return nullptr;
  return gui_selected_cell();
}

bool CellClipped(const State& s) {
  const gui_cell* c = SelectedCell(s);
  return c && c->truncated;
}

bool CellNull(const State& s) {
  const gui_cell* c = SelectedCell(s);
  return c && c->kind == 0;
}

bool ColumnDescribed(const State& s) {
  // col_described may be null, and cur_col is checked before it is used as an index.
  return s.r->col_described && s.r->cur_col >= 0 && s.r->cur_col < s.r->cols &&
         s.r->col_described[s.r->cur_col];
}

int FilterCount(const State& s) {
  int n = 0;
  for (const gui_value_filter& f : s.r->filters) n += f.used;
  return n;
}

int VisibleColumns(const State& s) {
  int n = 0;
  // Without a col_hidden array every column counts as visible.
  for (int i = 0; i < s.r->cols; ++i) n += !(s.r->col_hidden && s.r->col_hidden[i]);
  return n;
}

// While a plan is shown for a result that is not a table's, these commands are off even where Rule
// would allow them.
bool PlanBlocks(const State& s, int id) {
  if (!(s.r->has_plan && s.r->plan_shown && !s.table_result)) return false;
  return (id >= 12 && id <= 18) || id == 42 || id == 44 || (id >= 53 && id <= 57) || id == 61 ||
         id == 62;
}

// Ids that need no state at all. NotBuilt is asked earlier and wins, so 108, present in both
// lists, stays off.
bool Always(int id) {
  static const int kAlways[] = {3,  4,  5,  6,  7,  26, 27, 28, 29,  68,  69,  77,  78,  79,
                                80, 81, 82, 91, 93, 94, 95, 96, 104, 105, 108, 109, 110, 113};
  for (int a : kAlways)
    if (a == id) return true;
  return false;
}

bool SelColValid(const State& s) { return s.r->cur_col >= 0 && s.r->cur_col < s.r->cols; }

bool Rule(const State& s, int id) {
  const gui_conn* c = s.c;
  const gui_results* r = s.r;
  if (Always(id)) return true;
  switch (id) {
    case 0:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
      return s.idle;
    case 1:
    case 41:
    case 43:
    case 45:
    case 46:
    case 67:
      return s.idle && s.db && s.draft_text;
    case 2:
      return !s.idle;
    case 8:
      return s.db && c->explorer_cursor >= 0 && c->explorer_cursor < c->explorer_table_count;
    case 9:
    case 10:
      return s.idle && (s.table_result || s.cols);
    case 11:
      return s.idle && s.table_result;
    case 12:
      return s.cols && !(s.table_tab && r->view == 4 && r->definition_present);
    case 13:
      return s.cell;
    case 14:
    case 15:
      // A table tab's data view qualifies directly; any other result needs its current column
      // described.
      return s.idle && s.grid && s.cols && ((s.table_tab && s.data) || ColumnDescribed(s));
    case 16:
    case 17: {
      if (!(s.idle && s.grid && s.cell && ColumnDescribed(s))) return false;
      // A column that already has a filter passes even when every slot is taken; otherwise a slot
      // must be free.
      for (const gui_value_filter& f : r->filters)
        if (f.used && f.column == r->cur_col) return true;
      return FilterCount(s) < GUI_VALUE_FILTERS;
    }
    case 18:
      return s.idle && s.grid && FilterCount(s) > 0;
    case 19:
    case 20:
      // A clipped cell holds only part of its value, so these commands refuse it.
      return s.idle && s.table_result && s.data && s.cell && !CellClipped(s);
    case 21:
    case 22:
      return s.idle && s.table_result && s.data && s.cols;
    case 23:
      // The range test has to come first, as focused_panel is then used as an index.
      return c->focused_panel >= 0 && c->focused_panel < GUI_PANELS &&
             c->panel_visible[c->focused_panel];
    case 24:
      return c->zoomed_panel >= 0;
    case 25: {
      bool results =
          c->focused_panel == GUI_PANEL_RESULTS || c->focused_panel == GUI_PANEL_RESULTS2;
      // In a results panel on a table tab only being idle matters; elsewhere the focused panel
      // must be a visible one.
      if (results && s.table_tab) return s.idle;
      return c->focused_panel >= 0 && c->focused_panel < GUI_PANELS &&
             c->panel_visible[c->focused_panel];
    }
    case 30:
      return s.no_agent && s.db && c->question[0] && c->agent_ready;
    case 36:
    case 37:
    case 38:
      return s.idle && s.table_tab && s.table_result;
    case 39:
      return false;  // key rows arrive with the Keys view
    case 40:
    case 97:
      return s.idle && s.db;
    case 42:
      return s.idle && s.data && s.cols;
    case 44:
      return s.idle && s.data && s.cell && !CellNull(s);
    case 47:
      return false;  // reference columns arrive with the grid
    case 48:
      return false;  // the Inspector's lookup arrives with its panel
    case 49:
    case 50:
      // catalog_table can lie outside the table list, so both ends are checked.
      return s.no_agent && s.table_tab && r->catalog_table >= 0 &&
             r->catalog_table < c->explorer_table_count;
    case 51:
    case 52:
    case 76:
      return s.idle && s.table_tab && s.data && s.table_result && s.cols;
    case 53:
    case 54:
    case 55:
    case 56:
      return s.grid && s.cell;
    case 57:
    case 61:
      return s.grid && SelColValid(s);
    case 58:
    case 59:
      return s.idle && s.table_tab && s.data && s.cell && !CellClipped(s);
    case 60:
      return s.idle && s.table_tab && s.data && s.cell;
    case 62:
      return s.grid && s.cols;
    case 63:
      return s.db && c->explorer_table_count > 0;
    case 64:
      // s.table_tab also guards the index here, since it holds active_tab to 1 to 8 before tabs is
      // read.
      return s.idle && s.table_tab && s.data && r->next_page &&
             c->tabs[c->active_tab].page < 1000000;
    case 65:
      return s.idle && s.table_tab && s.data && c->tabs[c->active_tab].page > 0;
    case 66:
      return false;  // Results 2 table tabs arrive with the dock
    case 70:
      return s.idle && g_gui.shown && g_gui.shown->status == 2;
    case 71:
      return s.no_agent && s.db && c->agent_ready && c->agent_access > 0;
    case 72:
      // Needs two visible columns, so the last one cannot be hidden.
      return s.grid && SelColValid(s) && VisibleColumns(s) > 1;
    case 73:
      return s.grid && SelColValid(s) && VisibleColumns(s) > 1 && r->cur_col > 0;
    case 74:
      return s.grid && SelColValid(s) && VisibleColumns(s) > 1 && r->cur_col < r->cols - 1;
    case 75:
      return s.grid && SelColValid(s) && VisibleColumns(s) < r->cols;
    case 83:
      return s.idle && s.db && s.write && c->explorer_table_count > 0;
    case 85:
      return s.not_demo;
    case 86:
      return s.not_demo && s.idle && s.open && s.db && c->dialect >= 1 && c->dialect <= 3 &&
             c->pending_edits == 0 && !s.tx;
    case 87:
      return s.not_demo && s.open && s.db;
    case 88:
      // A restore in progress is enough on its own, even though the other conditions would fail
      // while the connection is busy.
      return s.not_demo && (c->restoring || (s.idle && s.open && s.db && s.write && !s.tx));
    case 89:
      return s.idle && s.open && s.db;
    case 90:
      return s.not_demo && s.idle && s.open && s.db;
    case 92:
      return s.draft_text;
    case 98:
      return s.idle && s.write && !s.tx;
    case 99:
    case 100:
      return s.idle && s.tx;
    case 101:
      return s.idle && s.write && s.edits;
    case 102:
      return s.idle && s.edits;
    case 103:
      return s.idle && r->at_row_limit && !s.table_tab && r->can_fetch_more && !r->script;
    case 106:
      return s.idle && s.table_tab;
    case 107:
      return s.idle && s.no_agent && s.db;
    case 111:
      return s.idle && s.no_agent && s.db && r->catalog_table >= 0 &&
             r->catalog_table < c->explorer_table_count;
    case 112:
      return s.idle && s.table_tab && s.table_result && c->dialect != 3 && !c->structure_open;
    default:
      return false;  // 84 and anything outside the table
  }
}

// Commands whose action this build does not carry out yet: every control that runs one is drawn
// disabled with the one reason below, whatever the state.
bool NotBuilt(int id) {
  // Find in loaded results (12), keep or exclude the selected value (16, 17), copy as CSV,
  // JSON, Markdown or SQL INSERT (53 to 56), copy the column name (57), hide and move columns
  // (72 to 74) and copy diagnostics (108) have no effect built yet; explain analyze (46) has no
  // review window and run all (67) is not dispatched.
  static const int kNotBuilt[] = {12, 16, 17, 46, 53, 54, 55, 56, 57, 67, 72, 73, 74, 108};
  for (int n : kNotBuilt)
    if (n == id) return true;
  return false;
}

}  // namespace

// Null means the command is built. It says nothing about whether it can run now, which
// gui_command_enabled answers.
const char* gui_command_unavailable(int id) { return NotBuilt(id) ? "Not available yet" : nullptr; }

const char* gui_command_tooltip(int id, const char* tip) {
  const char* reason = gui_command_unavailable(id);
  // The reason replaces the usual tip, so the control explains why it is disabled.
  return reason ? reason : tip;
}

int gui_command_enabled(int id) {
  // These tests come first because Read follows the target pointer without checking it.
  if (id < 0 || id >= GUI_COMMAND_COUNT || !g_gui.target || NotBuilt(id)) return 0;
  State s = Read(g_gui.target);
  if (PlanBlocks(s, id)) return 0;
  return Rule(s, id);
}
