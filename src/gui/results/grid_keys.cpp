// Keyboard handling of the results grid (movement, ranges, result commands), the selection
// getters and the range the driver copies.
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/results/results.h"
#include "gui/shell/shell.h"
#include "hob/widgets/hob_widgets.h"

namespace {

int Letter(char c) { return GUI_KEY_LETTER(c); }

// The cursor of the grid's current view: the Data view's or a query result's Columns view's.
struct Cursor {
  int32_t* row;
  int32_t* col;
  int32_t* anchor_row;
  int32_t* anchor_col;
  uint8_t* visual;
};

// The pointers lead into the connection's own results, so a write through them moves the real
// cursor or range. Take a new Cursor after a change of view, since an old one stays on the cursor
// of the view it was made for.
Cursor CursorOf(gui_conn* c) {
  gui_results* r = &c->results;
  if (gui_columns_view_active(c))
    return {&r->cols_cur_row, &r->cols_cur_col, &r->cols_anchor_row, &r->cols_anchor_col,
            &r->store.cols_visual};
  return {&r->cur_row, &r->cur_col, &r->anchor_row, &r->anchor_col, &r->store.visual};
}

int PanelOfKind(int kind) {
  return kind == 3 ? GUI_PANEL_INSPECTOR : kind == 5 ? GUI_PANEL_RESULTS2 : GUI_PANEL_RESULTS;
}

// The lower bound is tested first, and hi must not be below lo: with 0 to -1 a value of 0 would
// become -1. Both calls therefore come after a check that there is at least one row or column.
bool Clamp(int* v, int lo, int hi) {
  int old = *v;
  *v = *v < lo ? lo : *v > hi ? hi : *v;
  return *v != old;
}

struct Move {
  int row, pos;
  bool extending;
};

// Adds the frame's Shift keys to the row and position without regard to the grid's edges;
// MoveCursor clamps the sum later. From row 4, one Shift+Up and one Shift+Page Down give dr = -1 +
// 10 = 9 and so row 13.
Move ShiftMoves(hob_ctx* ctx, Move m, int rows) {
  const uint32_t s = HOB_MOD_SHIFT;
  int dc =
      hob_key_consume_count(ctx, HOB_KEY_RIGHT, s) - hob_key_consume_count(ctx, HOB_KEY_LEFT, s);
  int dr = hob_key_consume_count(ctx, HOB_KEY_DOWN, s) - hob_key_consume_count(ctx, HOB_KEY_UP, s) +
           10 * (hob_key_consume_count(ctx, HOB_KEY_PAGE_DOWN, s) -
                 hob_key_consume_count(ctx, HOB_KEY_PAGE_UP, s));
  bool home = hob_key_consume(ctx, HOB_KEY_HOME, s), end = hob_key_consume(ctx, HOB_KEY_END, s);
  if (dc || dr || home || end) m.extending = true;
  m.pos += dc;
  m.row += dr;
  // Home and End replace the row reached by the counted keys and leave the column alone. With both
  // in one frame End wins, being set last.
  if (home) m.row = 0;
  if (end) m.row = rows - 1;
  return m;
}

int ColumnKeys(hob_ctx* ctx, int pos, int cols) {
  // Shift+4, the $ of a US keyboard, jumps to the last visible column and 0 to the first. Either
  // one overrides the steps counted so far, including those from ShiftMoves.
  if (hob_key_pressed(ctx, HOB_KEY_0 + 4, HOB_MOD_SHIFT)) return cols - 1;
  if (hob_key_pressed(ctx, HOB_KEY_0, 0)) return 0;
  return pos + hob_key_press_count_mods(ctx, Letter('L'), 0) +
         hob_key_press_count_mods(ctx, HOB_KEY_RIGHT, 0) -
         hob_key_press_count_mods(ctx, Letter('H'), 0) -
         hob_key_press_count_mods(ctx, HOB_KEY_LEFT, 0);
}

// t steps through the views the current result offers.
void NextView(hob_ctx* ctx, gui_conn* c) {
  // The order must follow the numbers of results.view, because the next command is found by index:
  // view 4 gives (4 + 1) % 5 = 0 and wraps to the Data view.
  static const int kViews[5] = {GUI_COMMAND_SHOW_RESULT_DATA, GUI_COMMAND_SHOW_RESULT_COLUMNS,
                                GUI_COMMAND_INSPECT_INDEXES, GUI_COMMAND_INSPECT_CONSTRAINTS,
                                GUI_COMMAND_INSPECT_DDL};
  int view = c->results.view;
  if (gui_is_table_tab(c->active_tab))
    gui_command_run(ctx, kViews[(view + 1) % 5]);
  else
    gui_command_run(ctx,
                    view == 1 ? GUI_COMMAND_SHOW_RESULT_DATA : GUI_COMMAND_SHOW_RESULT_COLUMNS);
}

void CommandKeys(hob_ctx* ctx, gui_conn* c) {
  struct Bind {
    char key;
    uint32_t mods;
    int command;
  };
  // Shifted and plain letters are separate entries, so S sorts ascending and Shift+S descending. A
  // new plain letter must not clash with H, L, V and T, which are handled outside this table.
  static const Bind kBinds[] = {{'Y', 0, GUI_COMMAND_COPY_SELECTION_TSV},
                                {'S', 0, GUI_COMMAND_SORT_ASCENDING},
                                {'S', HOB_MOD_SHIFT, GUI_COMMAND_SORT_DESCENDING},
                                {'F', 0, GUI_COMMAND_KEEP_VALUE},
                                {'F', HOB_MOD_SHIFT, GUI_COMMAND_EXCLUDE_VALUE},
                                {'U', 0, GUI_COMMAND_CLEAR_LOADED_FILTERS},
                                {'Q', 0, GUI_COMMAND_DRAFT_WHERE_VALUE},
                                {'D', 0, GUI_COMMAND_DRAFT_DISTINCT_COLUMN},
                                {'I', 0, GUI_COMMAND_INSPECT_REFERENCED_ROW},
                                {'R', 0, GUI_COMMAND_REFRESH_DATASET}};
  if (hob_key_consume(ctx, Letter('C'), HOB_MOD_CTRL))
    gui_command_run(ctx, GUI_COMMAND_COPY_SELECTION_TSV);
  for (const Bind& b : kBinds)
    if (hob_key_pressed(ctx, Letter(b.key), b.mods)) gui_command_run(ctx, b.command);
  if (hob_key_pressed(ctx, HOB_KEY_EQUALS, 0)) gui_command_run(ctx, GUI_COMMAND_FILTER_EQUALS);
  if (hob_key_pressed(ctx, Letter('T'), 0)) NextView(ctx, c);
}

// Works in visible positions, not result columns, so that a step sideways lands on the column
// shown next to the current one; map turns the position back into a column at the end. Needs rows
// above zero. In the Columns view position and column are the same number.
void MoveCursor(hob_ctx* ctx, gui_conn* c, int rows, int cols, const int* map) {
  Cursor k = CursorOf(c);
  bool columns_view = gui_columns_view_active(c);
  int pos = columns_view ? *k.col : gui_grid_column_position(c, *k.col);
  if (pos < 0) pos = 0;
  Move m = ShiftMoves(ctx, {*k.row, pos, false}, rows);
  m.row = gui_list_key_nav(ctx, m.row, rows);
  if (cols > 0) {
    m.pos = ColumnKeys(ctx, m.pos, cols);
    Clamp(&m.pos, 0, cols - 1);
  }
  Clamp(&m.row, 0, rows - 1);
  int col = cols > 0 ? (columns_view ? m.pos : map[m.pos]) : *k.col;
  // A key that leads nowhere, such as Left in the first column, returns here before the range is
  // touched, so the selection survives it.
  if (m.row == *k.row && col == *k.col) return;
  if (!m.extending && !*k.visual) {
    *k.anchor_row = *k.anchor_col = -1;
    *k.visual = 0;
  } else if (m.extending && *k.anchor_row < 0) {
    *k.anchor_row = *k.row;
    *k.anchor_col = *k.col;
    *k.visual = 0;
  }
  *k.row = m.row;
  *k.col = col;
  c->results.store.follow = 1;
  hob_request_redraw(ctx);
}

// F2, Delete, Ctrl+Delete, Ctrl+Shift+N and Ctrl+Z on a table's Data view; true when F2 opened
// the inline editor.
bool EditKeys(hob_ctx* ctx, gui_conn* c, bool results) {
  if (gui_columns_view_active(c) || !gui_is_table_tab(c->active_tab) || c->results.view != 0 ||
      c->inline_editor_open)
    return false;
  gui_results* r = &c->results;
  int row = gui_grid_data_row(c, r->cur_row), col = r->cur_col;
  if (hob_key_consume(ctx, HOB_KEY_F1 + 1, 0)) {
    // An edit begun from the Inspector is marked with the current frame number as well, while one
    // begun from a results panel needs no mark.
    if (gui_cell_value_edit_begin(ctx, row, col) && !results) {
      c->inline_edit.from_inspector = 1;
      c->inline_edit.inspector_stamp = hob_frame_index(ctx);
    }
    return true;
  }
  // In the results panels deleting and adding rows go through the command list; from the Inspector
  // the row functions are called directly.
  if (hob_key_consume(ctx, HOB_KEY_DELETE, HOB_MOD_CTRL)) {
    if (results)
      gui_command_run(ctx, GUI_COMMAND_DELETE_ROWS);
    else
      gui_rows_delete(ctx);
  }
  if (hob_key_consume(ctx, Letter('N'), HOB_MOD_CTRL | HOB_MOD_SHIFT)) {
    if (results)
      gui_command_run(ctx, GUI_COMMAND_ADD_ROW);
    else
      gui_rows_add(ctx);
  }
  if (hob_key_consume(ctx, HOB_KEY_DELETE, 0) && gui_cell_edit_check(ctx, row, col))
    gui_edit_set(row, col, 1, "");
  if (gui_edits_mine(c) && hob_key_pressed(ctx, Letter('Z'), HOB_MOD_CTRL)) gui_edit_undo_last();
  return false;
}

}  // namespace

// Runs once for each panel drawn, but acts only for the one whose key id has the focus. The order
// matters: Escape and V settle the range before the cursor moves, and the commands run after the
// move, so they act on the new cell.
void gui_grid_keys(hob_ctx* ctx, int panel_kind) {
  gui_conn* c = g_gui.target;
  int panel = PanelOfKind(panel_kind);
  if (!c || !ctx || hob_is_disabled(ctx) || hob_focused_id(ctx) == 0 ||
      hob_focused_id(ctx) != c->panel_key_id[panel])
    return;
  // Keys of the frame a grid menu was open, and of the next, belong to the menu.
  uint64_t frame = hob_frame_index(ctx), stamp = c->results.store.menu_stamp;
  if (stamp && (frame == stamp || frame == stamp + 1)) return;
  c->focused_panel = panel;
  bool results = panel != GUI_PANEL_INSPECTOR;
  if (results && hob_key_consume(ctx, HOB_KEY_SLASH, 0)) {
    gui_command_run(ctx, GUI_COMMAND_FIND_IN_RESULTS);
    return;
  }
  const int* map = nullptr;
  int cols = gui_grid_visible_columns(c, &map);
  // The Columns view has one row per result column. The other views count the loaded rows and then
  // the new ones: 20 loaded and 2 new give 22, with the new ones at 20 and 21.
  int rows =
      gui_columns_view_active(c) ? c->results.cols : c->results.rows + gui_edit_new_rows_shown(c);
  Cursor k = CursorOf(c);
  // Escape is taken in steps: the first press drops a range, and only a press without one can
  // leave the Inspector for the results below.
  if (*k.anchor_row >= 0 && hob_key_consume(ctx, HOB_KEY_ESCAPE, 0)) {
    *k.anchor_row = *k.anchor_col = -1;
    *k.visual = 0;
    return;
  }
  if (!results && c->zoomed_panel < 0 && hob_key_consume(ctx, HOB_KEY_ESCAPE, 0)) {
    gui_focus_panel(ctx, c->results_current ? GUI_PANEL_RESULTS2 : GUI_PANEL_RESULTS);
    return;
  }
  // Toggles visual mode, in which plain movement keeps the anchor and so stretches the range. The
  // anchor starts at the cursor, and -1 marks that there is none.
  if (rows > 0 && hob_key_consume(ctx, Letter('V'), 0)) {
    bool on = *k.visual;
    *k.anchor_row = on ? -1 : *k.row;
    *k.anchor_col = on ? -1 : *k.col;
    *k.visual = on ? 0 : 1;
  }
  if (hob_key_consume(ctx, HOB_KEY_RIGHT, HOB_MOD_ALT)) gui_command_run(ctx, GUI_COMMAND_NEXT_PAGE);
  if (hob_key_consume(ctx, HOB_KEY_LEFT, HOB_MOD_ALT))
    gui_command_run(ctx, GUI_COMMAND_PREVIOUS_PAGE);
  if (rows > 0) MoveCursor(ctx, c, rows, cols, map);
  CommandKeys(ctx, c);
  // The Inspector's Cell mode edits in its own cell edit box.
  if (!results && gui_inspector_mode() == 1 && !gui_columns_view_active(c) &&
      !gui_cell_edit_is_open() && hob_key_consume(ctx, HOB_KEY_F1 + 1, 0)) {
    gui_cell_edit_open(ctx, gui_grid_data_row(c, c->results.cur_row), c->results.cur_col);
    return;
  }
  if (EditKeys(ctx, c, results)) return;
  // Enter follows the reference when that command is enabled and otherwise moves to the Inspector.
  // In the Inspector it is left unconsumed here, so that RowMode can use it to open the Cell mode.
  if (results && hob_key_consume(ctx, HOB_KEY_ENTER, 0)) {
    if (gui_command_enabled(GUI_COMMAND_OPEN_REFERENCED_TABLE))
      gui_command_run(ctx, GUI_COMMAND_OPEN_REFERENCED_TABLE);
    else
      gui_focus_panel(ctx, GUI_PANEL_INSPECTOR);
  }
}

// Translates the cursor's place on screen into the loaded row through store.order: with an order
// of 2, 0, 1 the top row on screen is loaded row 2. A new row lies past the loaded ones and gives
// -1, as does the Columns view.
int gui_selected_row(void) {
  gui_conn* c = g_gui.target;
  if (!c || gui_columns_view_active(c)) return -1;
  const gui_results* r = &c->results;
  if (r->cur_row < 0 || r->cur_row >= r->rows || !r->store.order) return -1;
  return r->store.order[r->cur_row];
}

const gui_cell* gui_selected_cell(void) {
  static gui_cell s_columns_cell;
  gui_conn* c = g_gui.target;
  if (!c) return nullptr;
  const gui_results* r = &c->results;
  if (gui_columns_view_active(c)) {
    if (r->cols_cur_row < 0 || r->cols_cur_row >= r->cols || r->cols_cur_col < 0) return nullptr;
    const char* t = gui_column_text(c, r->cols_cur_row, r->cols_cur_col);
    // The cell is built in static storage, so the next call in the Columns view overwrites it; use
    // the pointer at once. Kind 4 is text.
    s_columns_cell = gui_cell{t, static_cast<int32_t>(strlen(t)), 4, 0};
    return &s_columns_cell;
  }
  int row = gui_selected_row();
  if (row < 0 || r->cur_col < 0 || r->cur_col >= r->cols) return nullptr;
  // Cells lie row by row: row 3, column 2 of 5 columns is index 17. The cast makes the product 64
  // bits wide, so large results don't overflow int.
  return &r->cells[static_cast<int64_t>(row) * r->cols + r->cur_col];
}

int gui_text_match(const char* text, const char* query) {
  return hob_fuzzy_match(text, query) >= 0 ? 1 : 0;
}

int gui_selected_column(void) { return g_gui.target ? g_gui.target->results.cur_col : 0; }

// Part 0 is the first row, 1 the last row, 2 the first column position and any other value the
// last. Without an anchor both ends are the cursor, a range of one cell. An anchor at row 7 with
// the cursor at row 3 gives 3 and 7.
int gui_copy_range(int part) {
  gui_conn* c = g_gui.target;
  if (!c) return -1;
  const gui_results* r = &c->results;
  if (part == 0 || part == 1) {
    int a = r->anchor_row >= 0 ? r->anchor_row : r->cur_row;
    return part == 0 ? (a < r->cur_row ? a : r->cur_row) : (a > r->cur_row ? a : r->cur_row);
  }
  // Columns are compared by their position in the grid, so the range covers what is shown between
  // them. gui_copy_column turns each position back into a result column.
  int pa = gui_grid_column_position(c, r->anchor_col >= 0 ? r->anchor_col : r->cur_col);
  int pc = gui_grid_column_position(c, r->cur_col);
  return part == 2 ? (pa < pc ? pa : pc) : (pa > pc ? pa : pc);
}

int gui_copy_column(int position) {
  gui_conn* c = g_gui.target;
  if (!c || position < 0) return -1;
  const int* map = nullptr;
  int n = gui_grid_visible_columns(c, &map);
  return position < n ? map[position] : -1;
}

const char* gui_copy_format(void) {
  gui_conn* c = g_gui.target;
  int f = c ? c->copy_format : 0;
  // An unknown format number falls back to entry 0, which keeps the index inside the four words.
  return gui_copy_format_words[f >= 0 && f < 4 ? f : 0];
}
