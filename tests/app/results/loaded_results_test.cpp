// Actions on loaded rows through the driver and the real screens, on a real SQLite file: copies
// of a selection, quick filters from a cell, the JSON view, the order of the loaded rows after a
// sort or value filter, forgetting a result tab and showing the active one again, and a SELECT
// built from the selected cell.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "app/results/grid_bridge.h"
#include "app/results/loaded_order.h"
#include "app/results/loaded_results.h"
#include "dbclient/catalog/cell_literals.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_filters.h"
#include "gui/gui_results.h"
#include "gui/shell/commands_internal.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

class LoadedResultsTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    useScreenTabs();
    runOnFile(
        "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, note TEXT, qty INT);"
        "INSERT INTO items VALUES (1, 'pear', NULL, 3), (2, 'apple', 'ripe', 1),"
        " (3, 'fig', NULL, 2), (4, 'kiwi', '{\"a\":[1,2]}', 2), (5, 'plum', '{oops', 5);");
    c_ = &tab(kStatusNew);
    post(*c_, GUI_ACTION_OPEN_CONNECTION);
    ASSERT_EQ(gui_conn_status(c_->slot), kStatusOpen);
    g_ = gui_slot(c_->slot);
    memset(g_->modal, 0, sizeof(g_->modal));  // the start-up connection dialog
  }
  void TearDown() override {
    gui_conn_use(-1);
    QueryCompletionTest::TearDown();
  }
  // Runs `query` into the draft's result tab, which the screens then show.
  void run(const std::string& query) {
    sql = query;
    post(*c_, GUI_ACTION_RUN_STATEMENT);
    gui_conn_use(c_->slot);
    ASSERT_EQ(c_->snapshots[0][kViewData].Error, "");
  }
  // Opens the items table in a table tab and browses its first page.
  int browseItems() {
    int index = -1;
    for (size_t i = 0; i < c_->tables.size(); ++i)
      if (c_->tables[i] == "items") index = static_cast<int>(i);
    EXPECT_GE(index, 0);
    gui_conn_use(c_->slot);
    int t = gui_table_tab_open(nullptr, index);
    EXPECT_GE(t, 1);
    gui_result_tab(t, 0);
    gui_post_action(GUI_ACTION_BROWSE_TABLE);
    takePosted(GUI_ACTION_BROWSE_TABLE);
    return t;
  }
  // The action the screens posted, dispatched as the frame loop does.
  void takePosted(int code) {
    gui_conn_use(c_->slot);
    ASSERT_EQ(gui_take_action(), code);
    post(*c_, code);
    gui_conn_use(c_->slot);
  }
  void act(int code) {
    dispatchAction(d, code, *c_);
    gui_conn_use(c_->slot);
  }
  void select(int anchorRow, int row, int anchorCol, int col) {
    g_->results.anchor_row = anchorRow;
    g_->results.cur_row = row;
    g_->results.anchor_col = anchorCol;
    g_->results.cur_col = col;
  }
  std::string copied() {
    return g_->results_ui.copy_text ? std::string(g_->results_ui.copy_text) : std::string("<none>");
  }
  std::vector<int> visibleRows() {
    std::vector<int> out;
    for (int p = 0; p < gui_visible_count(); ++p) out.push_back(gui_visible_row(p));
    return out;
  }

  // Turns the tab's step until a sort or filter of a large result has reached the grid or been
  // dropped.
  void waitOrdered() {
    for (int i = 0; i < 20000 && c_->ordering; ++i) {
      gui_conn_use(c_->slot);
      gridSlotStep(d, *c_);
      if (c_->ordering) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    gui_conn_use(c_->slot);
    ASSERT_FALSE(c_->ordering);
  }
  // 30,000 rows: an integer with repeats, a text, NULLs, reals and integers mixed.
  void runLarge() {
    d.screens.fetchAll = [] { return 1; };
    run("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29999)"
        " SELECT i, (i * 7919) % 1000 - 500 AS k, 'v' || ((i * 31) % 997) AS t,"
        " CASE WHEN i % 9 = 0 THEN NULL ELSE (i % 13) * 0.5 END AS h FROM n");
    post(*c_, GUI_ACTION_FETCH_MORE_ROWS);  // every row
    gui_conn_use(c_->slot);
    ASSERT_GT(c_->snapshots[0][kViewData].Rows.size(), kInlineOrderRows);
  }
  std::vector<int> loadedOrder() {
    std::vector<int> all(c_->snapshots[0][kViewData].Rows.size());
    std::iota(all.begin(), all.end(), 0);
    return all;
  }

  conn* c_ = nullptr;
  gui_conn* g_ = nullptr;
};

TEST_F(LoadedResultsTest, CopyTakesTheVisibleSelectionInEachFormat) {
  run("SELECT id, name FROM items ORDER BY id");
  ASSERT_EQ(g_->results.loaded_rows, 5);
  struct Case {
    int format;
    int anchorRow, row, anchorCol, col;
    const char* text;  // "" for a refusal
    const char* notice;
  } cases[] = {
      // Past the last visible row: rows 4 and 5 only.
      {0, 3, 9, 0, 1, "id,name\n4,kiwi\n5,plum\n", nullptr},
      {2, 0, 0, 1, 1, "| name |\n| --- |\n| pear |\n", nullptr},
      {0, -1, -1, -1, -1, "", "Not copied: select loaded cells first"},
      {0, 7, 9, 0, 0, "", "Not copied: select loaded cells first"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    free(g_->results_ui.copy_text);
    g_->results_ui.copy_text = nullptr;
    g_->copy_format = k.format;
    select(k.anchorRow, k.row, k.anchorCol, k.col);
    act(GUI_ACTION_COPY_CELLS_AS);
    if (k.notice) {
      EXPECT_EQ(copied(), "<none>");
      EXPECT_STREQ(gui_copy_notice_text(), k.notice);
    } else {
      EXPECT_EQ(copied(), k.text);
    }
  }
  EXPECT_EQ(g_->busy, 0);
}

TEST_F(LoadedResultsTest, CopyRefusesAValueWithANulByte) {
  run("SELECT 'plain' AS a, CAST(X'610062' AS TEXT) AS b");
  g_->copy_format = 0;
  select(0, 0, 0, 1);
  act(GUI_ACTION_COPY_CELLS_AS);
  EXPECT_EQ(copied(), "<none>");
  EXPECT_STREQ(gui_copy_notice_text(),
               "Not copied: a value contains a NUL byte, which the clipboard cannot hold; use "
               "Export");
  select(0, 0, 0, 0);  // the other column alone copies
  act(GUI_ACTION_COPY_CELLS_AS);
  EXPECT_NE(copied().find("plain"), std::string::npos);
}

TEST_F(LoadedResultsTest, QuickFilterOnANullCellReloadsThePage) {
  int t = browseItems();
  ASSERT_EQ(g_->results.loaded_rows, 5);
  struct Case {
    int mode;
    const char* where;
    int rows;
  } cases[] = {{1, "\"note\" IS NOT NULL", 3}, {0, "\"note\" IS NULL", 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.where);
    gui_copy_text(g_->tabs[t].applied_where, sizeof(g_->tabs[t].applied_where), "");
    g_->quick_filter_mode = k.mode;
    select(-1, 0, -1, 2);  // pear's note
    act(GUI_ACTION_QUICK_FILTER);
    takePosted(GUI_ACTION_BROWSE_TABLE);
    EXPECT_STREQ(gui_filter(), k.where);
    EXPECT_EQ(g_->results.loaded_rows, k.rows);
    // Back to every row for the next case.
    gui_copy_text(g_->tabs[t].where, sizeof(g_->tabs[t].where), "");
    gui_copy_text(g_->tabs[t].applied_where, sizeof(g_->tabs[t].applied_where), "");
    gui_post_action(GUI_ACTION_BROWSE_TABLE);
    takePosted(GUI_ACTION_BROWSE_TABLE);
    ASSERT_EQ(g_->results.loaded_rows, 5);
  }
  select(-1, -1, -1, -1);
  act(GUI_ACTION_QUICK_FILTER);
  EXPECT_STREQ(gui_copy_notice_text(), "Filter not applied: select a loaded cell first");
  EXPECT_EQ(gui_take_action(), 0);
}

TEST_F(LoadedResultsTest, JsonViewShowsTheIndentedTextOrWhyNot) {
  run("SELECT id, note FROM items WHERE id IN (4, 5) ORDER BY id");
  std::string text, error;
  auto shown = d.grid.screens.jsonView;
  d.grid.screens.jsonView = [&](const std::string& t, const std::string& e) {
    text = t;
    error = e;
    shown(t, e);
  };
  struct Case {
    int row, column;
    const char* text;
    const char* error;
  } cases[] = {
      {0, 1, "{\n  \"a\": [\n    1,\n    2\n  ]\n}", ""},
      {1, 1, "", "not valid JSON; showing the raw text"},
      {0, 0, "", "not JSON text"},  // an integer
      {-1, -1, "", "select a loaded cell first"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.error);
    select(-1, k.row, -1, k.column);
    act(GUI_ACTION_JSON_VIEW);
    EXPECT_EQ(text, k.text);
    EXPECT_EQ(error, k.error);
    EXPECT_EQ(g_->busy, 0);
  }
}

TEST_F(LoadedResultsTest, SortAndValueFiltersReorderTheLoadedRows) {
  run("SELECT id, name, qty FROM items ORDER BY id");
  // Sorted by qty descending: plum 5, pear 3, fig 2 and kiwi 2 (stable), apple 1.
  g_->results.sort_col = 2;
  g_->results.sort_desc = 1;
  act(GUI_ACTION_SORT_LOADED_ROWS);
  EXPECT_EQ(visibleRows(), (std::vector<int>{4, 0, 2, 3, 1}));
  // Keep the rows whose qty equals fig's.
  g_->results.filters[0] = gui_value_filter{2, 2, 0, 1};
  act(GUI_ACTION_FILTER_LOADED_ROWS);
  EXPECT_EQ(visibleRows(), (std::vector<int>{2, 3}));
  // Leave them out instead.
  g_->results.filters[0].exclude = 1;
  act(GUI_ACTION_FILTER_LOADED_ROWS);
  EXPECT_EQ(visibleRows(), (std::vector<int>{4, 0, 1}));
  // Cleared with the sort still set: every row in the sorted order.
  g_->results.filters[0] = gui_value_filter{};
  act(GUI_ACTION_CLEAR_LOADED_FILTERS);
  EXPECT_EQ(visibleRows(), (std::vector<int>{4, 0, 2, 3, 1}));
}

// A result larger than a frame orders is ordered off the UI thread: the grid keeps its rows and
// tells that it is sorting until the order comes, and the order is the one a small result gets
// at once.
TEST_F(LoadedResultsTest, ALargeResultIsOrderedInTheBackgroundExactly) {
  ASSERT_NO_FATAL_FAILURE(runLarge());
  const db::Response& r = c_->snapshots[0][kViewData];
  auto value = [&](int row, int col) { return std::stod(r.Rows[row][col].Data); };
  // The integers by value, independently of the code under test.
  std::vector<int> byK = loadedOrder();
  std::stable_sort(byK.begin(), byK.end(), [&](int a, int b) { return value(a, 1) > value(b, 1); });
  struct Case {
    int sort, desc;
    gui_value_filter filter;
    const char* note;
  } cases[] = {
      {1, 1, {}, "Sorting 30,000 loaded rows\xE2\x80\xA6"},
      {2, 0, {}, "Sorting 30,000 loaded rows\xE2\x80\xA6"},
      {3, 1, {}, "Sorting 30,000 loaded rows\xE2\x80\xA6"},
      {3, 0, {1, 7, 0, 1}, "Sorting 30,000 loaded rows\xE2\x80\xA6"},
      {-1, 0, {2, 5, 1, 1}, "Filtering 30,000 loaded rows\xE2\x80\xA6"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sort);
    const std::vector<int> before = visibleRows();
    g_->results.sort_col = k.sort;
    g_->results.sort_desc = static_cast<uint8_t>(k.desc);
    g_->results.filters[0] = k.filter;
    act(k.filter.used ? GUI_ACTION_FILTER_LOADED_ROWS : GUI_ACTION_SORT_LOADED_ROWS);
    EXPECT_EQ(visibleRows(), before);
    EXPECT_STREQ(g_->results.store.order_note, k.note);
    ASSERT_NO_FATAL_FAILURE(waitOrdered());
    EXPECT_STREQ(g_->results.store.order_note, "");
    std::vector<db::RowFilter> filters;
    if (k.filter.used) filters.push_back({k.filter.column, k.filter.row, k.filter.exclude != 0});
    std::vector<size_t> want = db::ExploreOrder(r, filters, k.sort, k.desc != 0);
    EXPECT_EQ(visibleRows(), std::vector<int>(want.begin(), want.end()));
    if (k.sort == 1) {
      EXPECT_EQ(visibleRows(), byK);
    }
    if (k.filter.used) {
      EXPECT_LT(visibleRows().size(), r.Rows.size());
    }
  }
}

// Only the newest order of the shown result reaches the grid: a second sort makes the first
// one's order unused, and a result shown again drops an order computed for the earlier push.
TEST_F(LoadedResultsTest, ALargeResultsStaleOrderIsDropped) {
  ASSERT_NO_FATAL_FAILURE(runLarge());
  const db::Response& r = c_->snapshots[0][kViewData];
  g_->results.sort_col = 2;
  g_->results.sort_desc = 0;
  act(GUI_ACTION_SORT_LOADED_ROWS);
  g_->results.sort_desc = 1;
  act(GUI_ACTION_SORT_LOADED_ROWS);
  ASSERT_NO_FATAL_FAILURE(waitOrdered());
  std::vector<size_t> desc = db::ExploreOrder(r, {}, 2, true);
  EXPECT_EQ(visibleRows(), std::vector<int>(desc.begin(), desc.end()));
  // Sorted by the integers, then the tab is shown again (with the order it kept) before the
  // integers' order is taken.
  g_->results.sort_col = 1;
  act(GUI_ACTION_SORT_LOADED_ROWS);
  act(GUI_ACTION_TAB_SWITCHED);
  ASSERT_NO_FATAL_FAILURE(waitOrdered());
  EXPECT_EQ(visibleRows(), std::vector<int>(desc.begin(), desc.end()));
  EXPECT_STREQ(g_->results.store.order_note, "");
  EXPECT_EQ(g_->busy, 0);
}

TEST_F(LoadedResultsTest, ForgettingATabLeavesTheActiveOneShown) {
  run("SELECT id FROM items");
  int t = browseItems();
  ASSERT_EQ(g_->results.loaded_rows, 5);
  ASSERT_NE(c_->snapshots[0][kViewData].DatasetID, 0u);
  // Forget the draft's result tab while the table tab is active.
  g_->action_tab = 0;
  act(GUI_ACTION_RESET_TAB);
  EXPECT_EQ(c_->snapshots[0][kViewData].DatasetID, 0u);
  EXPECT_TRUE(c_->snapshots[0][kViewData].Rows.empty());
  EXPECT_EQ(gui_active_tab(), t);
  EXPECT_EQ(g_->results.loaded_rows, 5);
  // Switching to it shows it empty; switching back shows the table's rows again.
  gui_result_tab(0, 0);
  act(GUI_ACTION_TAB_SWITCHED);
  EXPECT_EQ(g_->results.loaded_rows, 0);
  gui_result_tab(t, 0);
  act(GUI_ACTION_TAB_SWITCHED);
  EXPECT_EQ(g_->results.loaded_rows, 5);
}

TEST_F(LoadedResultsTest, ABuiltSelectIsOfferedAsADraftOrItsErrorShown) {
  browseItems();
  struct Case {
    int command;
    const char* sql;
  } cases[] = {
      {GUI_COMMAND_DRAFT_WHERE_VALUE, "WHERE \"name\" = 'apple'"},
      {GUI_COMMAND_DRAFT_EXCLUDING_VALUE, "WHERE \"name\" <> 'apple'"},
      {GUI_COMMAND_DRAFT_DISTINCT_COLUMN, "SELECT DISTINCT \"name\" FROM"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    g_->modal[GUI_MODAL_REVIEW_DRAFT] = 0;
    g_->proposal_sql[0] = '\0';
    select(-1, 1, -1, 1);  // apple's name
    ASSERT_TRUE(gui_command_run_results(nullptr, g_, k.command));
    takePosted(GUI_ACTION_BUILD_SELECT);
    EXPECT_EQ(g_->modal[GUI_MODAL_REVIEW_DRAFT], 1);
    EXPECT_NE(std::string(g_->proposal_sql).find(k.sql), std::string::npos) << g_->proposal_sql;
    EXPECT_EQ(g_->busy, 0);
  }
  // A query result names no catalog table: the error shows and no draft is offered.
  run("SELECT 1 AS one");
  g_->modal[GUI_MODAL_REVIEW_DRAFT] = 0;
  select(-1, 0, -1, 0);
  ASSERT_TRUE(gui_command_run_results(nullptr, g_, GUI_COMMAND_DRAFT_WHERE_VALUE));
  takePosted(GUI_ACTION_BUILD_SELECT);
  EXPECT_EQ(g_->modal[GUI_MODAL_REVIEW_DRAFT], 0);
  EXPECT_STREQ(g_->results.store.message, "select a catalog table first");
}

}  // namespace
}  // namespace vantel::app
