/*
 * Asks the screens once per call which form of the shown tab's filter changed and converts that
 * one into the other, with the columns of the tab's Data view and the connection's dialect. The
 * conversion reads its input from the screens and writes its result back there; the connection
 * itself is only read.
 */
#include "app/results/filter_sync.h"

#include <string>
#include <vector>

#include "dbclient/catalog/filter_language.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_filters.h"

namespace vantel::app {
namespace {

// A std::string may not be built from a null pointer, so null becomes empty.
std::string text(const char* s) { return s ? s : ""; }

// A failed build sends an empty condition together with its error text.
void rowsToText(const conn& c, int tab, const std::vector<db::Column>& columns) {
  std::vector<db::FilterRule> rules;
  for (int i = 0; i < gui_filter_rule_count(tab); ++i)
    rules.push_back({text(gui_filter_rule_column(tab, i)), text(gui_filter_rule_op(tab, i)),
                     text(gui_filter_rule_value(tab, i))});
  Result<std::string> built =
      db::BuildFilter(rules, gui_filter_rules_or(tab) != 0, columns, c.dialect);
  std::string error = built ? "" : db::ErrorText(built.error());
  gui_filter_built(tab, built ? built->c_str() : "", error.c_str());
}

void textToRows(const conn& c, int tab, const std::vector<db::Column>& columns) {
  db::ParsedFilter parsed = db::ParseFilter(text(gui_filter_draft(tab)), columns, c.dialect);
  // The reset goes before the adds, which append to the list it starts.
  gui_filter_rules_reset(tab, parsed.Ok ? 1 : 0, parsed.Or ? 1 : 0);
  for (const db::FilterRule& r : parsed.Rules)
    gui_filter_rule_add(tab, r.Column.c_str(), r.Op.c_str(), r.Value.c_str());
}

}  // namespace

void syncFilter(driver& d) {
  VANTEL_ASSERT_UI_THREAD();
  if (!d.shown) return;
  const conn& c = *d.shown;
  gui_conn_use(c.slot);
  int tab = -1;
  // 1 means rows to text, 2 text to rows; other values convert nothing.
  int what = gui_filter_sync(&tab);
  if (what != 0 && tab >= 0 && tab < kResultTabs) {
    const std::vector<db::Column>& columns =
        c.snapshots[static_cast<size_t>(tab)][kViewData].Columns;
    if (what == 1) rowsToText(c, tab, columns);
    if (what == 2) textToRows(c, tab, columns);
  }
  // Keep this reachable from every path after the first gui_conn_use, or the screens stay
  // addressed to this tab.
  gui_conn_use(-1);
}

void installFilterSync(driver& d) {
  // The capture takes the earlier hook before the assignment replaces it, so that hook still runs,
  // ahead of the sync.
  d.hooks.frameServices = [next = std::move(d.hooks.frameServices)](driver& dr) {
    if (next) next(dr);
    syncFilter(dr);
  };
}

}  // namespace vantel::app
