/*
 * Pushes a stored response to the grid and the side panels, and answers how old it is and how to
 * ask for it again. showDataset is the main path: it sends columns, rows, references and plan
 * between gui_dataset_begin and gui_dataset_end, then age, catalog, header and fetch state.
 * showView picks the snapshot for the active tab and view and goes through the same path. staleAt,
 * viewRequest and viewKey serve the background reads, which use them to time, build and
 * deduplicate reloads.
 */
#include "app/results/result_views.h"

#include <span>

#include "app/loop/grid_page.h"
#include "app/loop/with_string.h"
#include "base/assert.h"
#include "dbclient/core/cancelled_status.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_results.h"

namespace vantel::app {
namespace {

// Indexed by view number in viewRequest, so the order must follow the kView constants.
constexpr const char* kViewWords[kResultViews] = {"browse", "schema", "indexes", "constraints",
                                                  "ddl"};

// Each cell counts one byte more than its data, so empty cells add to the size too: cells of 3 and
// 0 bytes make 5.
std::size_t rowBytes(const db::Row& row) {
  std::size_t n = 0;
  for (const db::Cell& cell : row) n += cell.Data.size() + 1;
  return n;
}

bool isTableTab(int tab) { return tab >= kFirstTableTab && tab <= kLastTableTab; }

std::int64_t unixSeconds(SystemTime t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// The streamed rows the grid holds for this result; -1 when it has to start afresh.
int streamedPrefix(const driver& d, int reset, const db::Response& r) {
  // Streamed rows can be kept only for a successful run without a reset. A grid holding more rows
  // than the result has is refused as well.
  if (!d.grid.streamed || reset != 0 || !r.Error.empty()) return -1;
  int held = gui_grid_streamed(static_cast<int>(r.Columns.size()));
  if (held < 0 || r.Rows.size() < static_cast<std::size_t>(held)) return -1;
  return held;
}

// The grid shows the rows' own texts where it can: `rows` are the tab's stored result.
void pushRows(const std::vector<db::Row>& rows, std::size_t from) {
  // Ends because pageEnd advances by at least one row while rows remain.
  while (from < rows.size()) {
    std::size_t end = pageEnd(rows, from);
    std::unique_ptr<gridPage> page =
        packPage(std::span<const db::Row>(rows.data() + from, end - from));
    pageToC(static_cast<int>(from), *page);
    from = end;
  }
}

int columnNamed(const db::Response& r, std::string_view name) {
  for (std::size_t i = 0; i < r.Columns.size(); ++i)
    if (r.Columns[i].Name == name) return static_cast<int>(i);
  return -1;
}

void explorerColumns(driver& d, const db::Response& r) {
  int col = columnNamed(r, "column_name");
  if (col < 0) col = columnNamed(r, "name");
  if (col < 0 || !d.grid.screens.schemaColumns) return;
  for (std::size_t t = 0; t < r.Tables.size(); ++t) {
    // Table indexes are positions in r.Tables, which showDataset has just set to the current
    // catalog.
    if (r.Tables[t] != r.Table) continue;
    d.grid.screens.schemaColumns(static_cast<int>(t), static_cast<int>(r.Rows.size()));
    if (!d.grid.screens.schemaColumn) continue;
    for (std::size_t i = 0; i < r.Rows.size(); ++i) {
      const db::Row& row = r.Rows[i];
      std::string text = static_cast<std::size_t>(col) < row.size() ? row[col].Display() : "";
      d.grid.screens.schemaColumn(static_cast<int>(i), text);
    }
  }
}

// A null cell names nothing, and a truncated one could match the wrong table.
bool usable(const db::Row& row, int col) {
  return col >= 0 && static_cast<std::size_t>(col) < row.size() &&
         row[col].Kind != db::Kind::Null && !row[col].Truncated;
}

void keyTargets(driver& d, const db::Response& r) {
  int table = columnNamed(r, "referenced_table");
  int column = columnNamed(r, "referenced_column");
  if (table < 0 || !d.grid.screens.referenceSet) return;
  for (std::size_t i = 0; i < r.Rows.size(); ++i) {
    const db::Row& row = r.Rows[i];
    if (!usable(row, table)) continue;
    // Without a usable column name the row still links to its table, with an empty target column.
    std::string target = usable(row, column) ? row[column].Display() : "";
    for (std::size_t t = 0; t < r.Tables.size(); ++t)
      if (r.Tables[t] == row[table].Data)
        d.grid.screens.referenceSet(static_cast<int>(i), static_cast<int>(t), target);
  }
}

void pageState(const db::Response& r) {
  const db::TablePage& p = *r.TablePage;
  std::string key;
  // Joins a composite key for display: id and tenant become "id, tenant".
  for (const std::string& k : p.Key) key += (key.empty() ? "" : ", ") + k;
  withString(key, [](const char* k) { gui_table_key(k); });
  // Stays -1 when no shown column carries the order column's name.
  int order = -1;
  for (std::size_t i = 0; i < r.Columns.size(); ++i)
    if (r.Columns[i].Name == p.OrderColumn) order = static_cast<int>(i);
  withString(p.Filter, [&](const char* f) {
    withString(p.OrderNote, [&](const char* note) {
      gui_page_state(p.Page, p.HasNext, order, p.OrderDescending, f, note, r.Summary.Complete);
    });
  });
}

void resultHeader(int action, const db::Response& r) {
  // Cut rows, clipped cells and a limited catalog all mark the result as incomplete.
  bool incomplete = r.Summary.Truncated || r.Summary.ClippedCells > 0 || r.CatalogLimited;
  withString(db::DisplayText(r.Database), [&](const char* db) {
    withString(db::DisplayText(r.Table), [&](const char* table) {
      withString(r.Query, [&](const char* q) {
        withString(r.Error, [&](const char* e) {
          gui_result(db, table, q, e, incomplete, r.DurationMS, action);
          if (r.Status == db::kCancelledStatus) gui_result_cancelled();
        });
      });
    });
  });
}

bool moreRows(const db::Response& r) {
  // More can be fetched only if the row limit ended the read, was filled exactly and can still be
  // raised. With a limit of 500 below the maximum, 500 rows qualify and 499 do not.
  return r.Summary.Stop == "rows" && r.RowLimit > 0 && r.RowLimit < db::kMaxRowLimit &&
         r.Rows.size() == static_cast<std::size_t>(r.RowLimit);
}

}  // namespace

std::size_t pageEnd(const std::vector<db::Row>& rows, std::size_t from) {
  std::size_t end = from, bytes = 0;
  // The size is checked after a row is added, so a row larger than kPageBytes still gets a page of
  // its own. At or past the end the result equals from.
  while (end < rows.size() && end - from < kPageRows) {
    bytes += rowBytes(rows[end++]);
    if (bytes >= kPageBytes) break;
  }
  return end;
}

void showDataset(driver& d, conn& c, int action, int reset, int mode, db::Response& r) {
  // The stored copy may carry an older catalog; the table indexes sent below must refer to the
  // current list.
  r.Tables = c.tables;
  r.Catalog = c.catalog;
  int prefix = streamedPrefix(d, reset, r);
  gui_dataset_begin(static_cast<int>(r.DatasetID), reset, mode);
  if (prefix < 0) columnsToC(r.Columns);
  // Rows the grid already holds from streaming are skipped: with 200 held out of 800, the push
  // starts at row 200. The columns are skipped along with them.
  pushRows(r.Rows, prefix < 0 ? 0 : static_cast<std::size_t>(prefix));
  if (d.grid.services.referencesToC) d.grid.services.referencesToC(r.References);
  int tab = gui_active_tab();
  // The kept plan answer is chosen by tab; planToC then checks that it belongs to this dataset.
  if (tab >= 0 && tab < kResultTabs) planToC(d, c.planAnswers[static_cast<size_t>(tab)], r);
  gui_dataset_end();
  datasetFetched(c, r);
  // Pushing the list resets the Explorer's columns, so only a changed catalog is pushed.
  if (c.catalogShown != c.catalogGeneration) {
    c.catalogShown = c.catalogGeneration;
    tablesToC(d, r.Tables, r.Catalog);
  }
  applyResult(d, action, r);
  withString(r.LimitNote,
             [&](const char* note) { gui_fetch_state(r.RowLimit, moreRows(r), note); });
}

void applyResult(driver& d, int action, const db::Response& r) {
  if (d.grid.screens.commitState) d.grid.screens.commitState(r.Committed);
  withString(r.MetadataNote, [](const char* t) { gui_metadata_note(t); });
  withString(r.Definition, [](const char* t) { gui_definition(t); });
  if (isTableTab(gui_active_tab())) {
    int view = gui_view_mode();
    // A failed Columns view leaves the Explorer's column list as it was.
    if (view == kViewColumns && r.Error.empty()) explorerColumns(d, r);
    if (view == kViewKeys) keyTargets(d, r);
  }
  resultHeader(action, r);
  if (r.TablePage) pageState(r);
}

void showView(driver& d, conn& c) {
  int tab = gui_active_tab(), view = gui_view_mode();
  if (tab < 0 || tab >= kResultTabs || view < 0 || view >= kResultViews) return;
  db::Response& stored = c.snapshots[static_cast<size_t>(tab)][static_cast<size_t>(view)];
  // A view that never received anything shows as an empty result of the tab; one that holds
  // rows streamed by a run that has not completed yet shows them.
  if (stored.DatasetID != 0 || !stored.Columns.empty()) {
    showDataset(d, c, kActionTabSwitched, 0, 0, stored);
    return;
  }
  // Carries the database and, on a table tab, the selected table, so the header still names them
  // without any rows.
  db::Response empty;
  empty.Database = c.database;
  if (isTableTab(tab) && d.grid.screens.tableIndex) {
    int t = d.grid.screens.tableIndex();
    if (t >= 0 && static_cast<std::size_t>(t) < c.tables.size())
      empty.Table = c.tables[static_cast<size_t>(t)];
  }
  showDataset(d, c, kActionTabSwitched, 0, 0, empty);
}

void datasetFetched(const conn& c, const db::Response& r) {
  std::optional<SystemTime> stale = staleAt(c, r);
  // Two zeros tell the grid that the result has no known age.
  if (!stale) {
    gui_dataset_fetched(0, 0);
    return;
  }
  gui_dataset_fetched(unixSeconds(r.FetchedAt), unixSeconds(*stale));
}

std::optional<SystemTime> staleAt(const conn& c, const db::Response& r) {
  // A result without a fetch time never goes stale. One fetched before the last sync has been
  // stale since that sync: fetched at 100 and synced at 130 gives 130. Fetched at 140, it stays
  // fresh until 140 plus kStaleAfter.
  if (r.FetchedAt == SystemTime{}) return std::nullopt;
  if (r.FetchedAt < c.syncedAt) return c.syncedAt;
  return r.FetchedAt + kStaleAfter;
}

void tablesToC(driver& d, const std::vector<std::string>& names,
               const std::vector<db::TableIdentity>& identities) {
  const resultScreens& s = d.grid.screens;
  if (s.tablesReset) s.tablesReset(static_cast<int>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (s.tableSet) s.tableSet(static_cast<int>(i), db::DisplayText(names[i]));
    // The identity list may be shorter than the names; tables beyond its end get a name only.
    if (i < identities.size() && s.tableIdentity) {
      s.tableIdentity(static_cast<int>(i), db::DisplayText(identities[i].Schema),
                      db::DisplayText(identities[i].Name));
    }
  }
  if (s.catalogChanged) s.catalogChanged();
}

db::Request viewRequest(int view, const db::Response& r) {
  VANTEL_ASSERT(view >= 0 && view < kResultViews, "view index outside 0..4");
  db::Request q;
  q.Action = kViewWords[view];
  q.Table = r.Table;
  // Refresh is part of viewKey, so a reload is not refused as a duplicate of a waiting read-ahead
  // for the same page.
  q.Refresh = true;
  // Repeats the page, filter and order of the shown result, the fields sameView compares when the
  // answer comes back.
  if (r.TablePage) {
    q.Page = r.TablePage->Page;
    q.Filter = r.TablePage->Filter;
    q.OrderColumn = r.TablePage->OrderColumn;
    q.OrderDescending = r.TablePage->OrderDescending;
  }
  return q;
}

std::string viewKey(const db::Request& r) {
  std::string key;
  for (const std::string& part : {r.Action, r.Table, std::to_string(r.Page), r.Filter,
                                  r.OrderColumn, std::string(r.OrderDescending ? "true" : "false"),
                                  std::string(r.Refresh ? "true" : "false")}) {
    // The NUL keeps neighbouring parts apart. Without it, table "t1" with page 2 and table "t"
    // with page 12 would both contribute "t12" and count as the same read.
    if (!key.empty()) key.push_back('\0');
    key += part;
  }
  return key;
}

void planToC(driver& d, const planAnalysis& analysis, const db::Response& r) {
  const resultScreens& s = d.grid.screens;
  const db::Plan& plan = r.Plan;
  bool hasPlan = !plan.Nodes.empty();
  // Called without a plan as well, with a node count of -1, so a plan shown earlier does not stay
  // up.
  if (s.planReset)
    s.planReset(r.DatasetID, hasPlan ? static_cast<int>(plan.Nodes.size()) : -1,
                hasPlan ? plan.Notice : "");
  if (!hasPlan) return;
  for (std::size_t i = 0; i < plan.Nodes.size(); ++i)
    if (s.planNode)
      s.planNode(static_cast<int>(i), plan.Nodes[i].Parent, plan.Nodes[i].Title,
                 plan.Nodes[i].Detail);
  static const planAnalysis kNone;
  // An analysis made for another dataset is replaced by a default one, so its answer, steps and
  // error do not appear beside this plan.
  const planAnalysis& a = analysis.dataset == r.DatasetID ? analysis : kNone;
  if (s.planAnswer) s.planAnswer(a.answer);
  for (const PlanStep& step : a.steps)
    if (s.planStep) s.planStep(step.node, step.explanation);
  if (s.planError) s.planError(a.error);
}

}  // namespace vantel::app
