/*
 * Carries out the actions that start from results the tab already holds. Copy, quick filter and
 * JSON view read the active result's snapshot and answer the screens with a text and an error, the
 * text empty on failure. Sorting and value filters go on to orderLoadedRows, while a reset or a
 * tab switch ends in showView. Indexes come from the screens and are checked against the snapshot
 * before use.
 */
#include "app/results/loaded_results.h"

#include <string>
#include <vector>

#include "app/loop/with_string.h"
#include "app/results/loaded_order.h"
#include "app/results/result_views.h"
#include "dbclient/catalog/cell_literals.h"
#include "dbclient/drivers/values.h"
#include "dbclient/sql/text.h"
#include "dbclient/transfer/copy_cells.h"
#include "dbclient/writes/edit_plan.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_filters.h"
#include "gui/gui_results.h"

namespace vantel::app {
namespace {

// With 5 elements, 4 passes while 5 and -1 fail.
template <typename T>
bool within(int i, const std::vector<T>& v) {
  return i >= 0 && static_cast<std::size_t>(i) < v.size();
}

// The result the active result tab shows in its current view; none outside the tabs.
const db::Response* activeResult(const conn& c) {
  int tab = gui_active_tab(), view = gui_view_mode();
  // Checked before the casts below, which would turn -1 into a huge index.
  if (tab < 0 || tab >= kResultTabs || view < 0 || view >= kResultViews) return nullptr;
  return &c.snapshots[static_cast<size_t>(tab)][static_cast<size_t>(view)];
}

// The selected cell of `r`, when both indexes fall inside its loaded rows and columns.
const db::Cell* selectedCell(const db::Response* r) {
  if (!r) return nullptr;
  int row = gui_selected_row(), column = gui_selected_column();
  if (!within(row, r->Rows) || !within(column, r->Columns)) return nullptr;
  const db::Row& cells = r->Rows[static_cast<size_t>(row)];
  // The row's own cell count is checked too, so a row shorter than the column list gives null
  // instead of a read past its end.
  return within(column, cells) ? &cells[static_cast<size_t>(column)] : nullptr;
}

std::string errorText(const Result<std::string>& r) {
  return r ? std::string() : db::ErrorText(r.error());
}

// The selection's loaded rows in visible order and its columns in shown order.
Result<std::string> copiedText(const conn& c, const db::Response* r) {
  std::vector<long> rows, columns;
  if (r) {
    const int visible = gui_visible_count();
    // Both ends of the range are included. Positions 2 to 4 with 4 rows visible give positions 2
    // and 3, since the loop stops at the visible count.
    for (int p = gui_copy_range(0), last = gui_copy_range(1); p <= last && p >= 0 && p < visible;
         ++p) {
      // A position on screen is not a row index: after a sort or filter, position 0 may be loaded
      // row 7. The snapshot keeps its loaded order, so the rows are looked up through this
      // mapping.
      int row = gui_visible_row(p);
      if (within(row, r->Rows)) rows.push_back(row);
    }
    for (int q = gui_copy_range(2), last = gui_copy_range(3); q <= last && q >= 0; ++q) {
      int column = gui_copy_column(q);
      // Columns outside the result are skipped, not reported; only a selection with none left
      // fails.
      if (within(column, r->Columns)) columns.push_back(column);
    }
  }
  // This also covers a null result, which leaves both lists empty, so the dereference below is
  // reached only with a result.
  if (rows.empty() || columns.empty()) return Fail(std::string(kSelectCells));
  Result<std::string> text = db::CopyCells(rows, columns, gui_copy_format(), *r, c.dialect);
  // The clipboard takes C strings: a NUL would silently cut the copy short.
  if (text && text->find('\0') != std::string::npos) return Fail(std::string(kNulInCopy));
  return text;
}

void copyCells(const conn& c) {
  Result<std::string> text = copiedText(c, activeResult(c));
  withString(text ? *text : std::string(), [&](const char* t) {
    withString(errorText(text), [&](const char* e) { gui_clipboard_text(t, e); });
  });
}

void quickFilter(const conn& c) {
  const db::Response* r = activeResult(c);
  const db::Cell* cell = selectedCell(r);
  // A cell is found only when the result exists and the selected column is inside it, so the
  // column needs no second check here.
  Result<std::string> condition =
      cell ? db::FilterCondition(r->Columns[static_cast<size_t>(gui_selected_column())].Name, *cell,
                                 gui_quick_filter_mode(), c.dialect)
           : Fail(std::string(kSelectCell));
  withString(condition ? *condition : std::string(), [&](const char* t) {
    withString(errorText(condition), [&](const char* e) { gui_quick_filter(t, e); });
  });
}

// The Inspector's value: a pending edit's text (typed with escapes) or the loaded cell.
Result<std::string> formattedJSON(const conn& c) {
  // A pending edit goes first, so the view shows what was typed and not the loaded value it would
  // replace.
  if (const char* pending = gui_json_view_pending()) {
    // Text whose escapes cannot be decoded returns here with that error.
    VANTEL_TRY(std::string typed, db::decodeEscapes(pending));
    // Typed text is complete, so its own length is passed as the byte count and the truncated flag
    // is false.
    return db::FormatJSON(typed, static_cast<int32_t>(typed.size()), db::Kind::Text, false);
  }
  const db::Cell* cell = selectedCell(activeResult(c));
  if (!cell) return Fail(std::string(kSelectCell));
  // A loaded cell may hold only part of its value, so its recorded byte count and truncated flag
  // go along with the data.
  return db::FormatJSON(cell->Data, cell->Bytes, cell->Kind, cell->Truncated);
}

void jsonView(driver& d, const conn& c) {
  Result<std::string> text = formattedJSON(c);
  if (d.grid.screens.jsonView) d.grid.screens.jsonView(text ? *text : "", errorText(text));
}

// 10: everything the driver keeps of the tab goes; the active tab is shown again.
void resetTab(driver& d, conn& c) {
  // The tab of the action need not be the active one. An index outside the tabs clears nothing,
  // but the active tab is still shown again.
  int tab = gui_action_tab();
  if (tab >= 0 && tab < kResultTabs) {
    auto t = static_cast<size_t>(tab);
    c.planAnswers[t] = {};
    c.scripts[t].clear();
    // Each view is replaced by an empty result, so the rows, the error and the dataset id go
    // together.
    for (db::Response& view : c.snapshots[t]) view = db::Response{};
  }
  showView(d, c);
}

}  // namespace

// Lists the same codes as runLoadedResultAction, which does nothing for a code it does not know; a
// new action belongs in both switches.
bool loadedResultCode(int code) {
  switch (code) {
    case GUI_ACTION_COPY_CELLS_AS:
    case GUI_ACTION_QUICK_FILTER:
    case GUI_ACTION_JSON_VIEW:
    case GUI_ACTION_SORT_LOADED_ROWS:
    case GUI_ACTION_FILTER_LOADED_ROWS:
    case GUI_ACTION_CLEAR_LOADED_FILTERS:
    case GUI_ACTION_RESET_TAB:
    case GUI_ACTION_TAB_SWITCHED:
      return true;
    default:
      return false;
  }
}

void runLoadedResultAction(driver& d, conn& c, int code) {
  switch (code) {
    case GUI_ACTION_COPY_CELLS_AS:
      return copyCells(c);
    case GUI_ACTION_QUICK_FILTER:
      return quickFilter(c);
    case GUI_ACTION_JSON_VIEW:
      return jsonView(d, c);
    case GUI_ACTION_SORT_LOADED_ROWS:
    case GUI_ACTION_FILTER_LOADED_ROWS:
    case GUI_ACTION_CLEAR_LOADED_FILTERS:
      // One call serves all three, because orderLoadedRows reads the current sort and filters from
      // the screens itself: clearing is ordering again with no filters set. Without an active
      // result nothing happens.
      if (const db::Response* r = activeResult(c)) orderLoadedRows(d, c, *r);
      return;
    case GUI_ACTION_RESET_TAB:
      return resetTab(d, c);
    case GUI_ACTION_TAB_SWITCHED:
      return showView(d, c);
    default:
      return;
  }
}

// Both hooks are optional, and without either one the call does nothing. The tab passed on is the
// one actionTab gives, not the active tab read elsewhere here.
void tablePageTarget(driver& d) {
  if (d.grid.screens.sideUse && d.screens.actionTab) d.grid.screens.sideUse(d.screens.actionTab());
}

}  // namespace vantel::app
