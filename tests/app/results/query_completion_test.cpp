// A real SQLite file through dispatch, the worker, the frame loop and the completion application.
#include "gui/gui_action_codes.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

TEST_F(QueryCompletionTest, RunStopsAtTheRowLimitAndErrorsAreRecorded) {
  conn& c = tab(kStatusNew);
  post(c, 1);
  ASSERT_EQ(gui_conn_status(c.slot), kStatusOpen);
  EXPECT_EQ(c.dialect, "sqlite");

  sql =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
      "SELECT i FROM n";
  post(c, 3);
  const db::Response& shown = c.snapshots[0][kViewData];
  EXPECT_EQ(shown.Error, "");
  EXPECT_EQ(shown.Rows.size(), 1000u);
  EXPECT_FALSE(shown.Summary.Complete);
  store::historyMatches entries = d.history->search(connectionKey(c), "");
  ASSERT_FALSE(entries.entries.empty());
  EXPECT_EQ(entries.entries.front()->Status, "Limited");
  EXPECT_EQ(entries.entries.front()->Rows, 1000);

  post(c, 44);
  EXPECT_EQ(c.snapshots[0][kViewData].Rows.size(), 2000u);

  sql = "SELEC 1";
  post(c, 3);
  entries = d.history->search(connectionKey(c), "");
  ASSERT_FALSE(entries.entries.empty());
  EXPECT_EQ(entries.entries.front()->Status, "Error / cancelled");
  EXPECT_EQ(entries.entries.front()->Rows, -1);
  EXPECT_NE(c.snapshots[0][kViewData].Error, "");
  std::vector<desktop::applog::Entry> logged = d.diagnostics->Recent(10);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].Category, "query");
  EXPECT_EQ(logged[0].Action, "run_query");
  EXPECT_EQ(logged[0].Engine, "sqlite");

  // Outside Writing mode nothing changes the file.
  for (const char* write : {"DELETE FROM t", "CREATE TABLE x(a int)"}) {
    sql = write;
    post(c, 3);
    EXPECT_NE(c.snapshots[0][kViewData].Error, "") << write;
  }
  EXPECT_EQ(count("SELECT count(*) FROM t"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 'x'"), 0);
}

TEST_F(QueryCompletionTest, StaleAndReplacedRecordsReachNothing) {
  conn& c = tab(kStatusNew);
  post(c, 1);
  std::uint64_t shownRun = c.runID;
  completion late;
  late.c = d.slots[static_cast<size_t>(c.slot)];
  late.run = shownRun - 1;  // an older run of the same record
  late.action = 3;
  late.result.Rows.resize(3);
  applyCompletion(d, std::move(late));
  EXPECT_TRUE(c.snapshots[0][kViewData].Rows.empty());

  connRef old = d.slots[static_cast<size_t>(c.slot)];
  retireSlot(d, old, "closed");
  completion gone;
  gone.c = old;
  gone.run = old->runID;
  gone.action = 3;
  gone.result.Rows.resize(3);
  applyCompletion(d, std::move(gone));
  EXPECT_TRUE(d.slots[static_cast<size_t>(c.slot)]->snapshots[0][kViewData].Rows.empty());
}

// The Data view's rows are held once, in the tab's snapshot: what a later request reads of them
// (the selected cell of an exploration, the count a fetch of more rows doubles) is what the run
// loaded, and a new run forgets them.
TEST_F(QueryCompletionTest, RequestsReadTheLoadedRowsOfTheDataView) {
  conn& c = tab(kStatusNew);
  post(c, 1);
  sql = "SELECT a, 'row ' || a AS label FROM t ORDER BY a";
  post(c, 3);
  ASSERT_EQ(c.snapshots[0][kViewData].Rows.size(), 2u);
  d.screens.selectedColumn = [] { return 1; };
  d.screens.selectedRow = [] { return 1; };
  d.screens.exploreMode = [] { return 0; };
  auto r = buildRequest(d, c, GUI_ACTION_BUILD_SELECT);
  ASSERT_TRUE(r && r->req.Exploration);
  EXPECT_EQ(r->req.Exploration->Column.Name, "label");
  EXPECT_EQ(r->req.Exploration->Value.Data, "row 2");

  d.screens.fetchAll = [] { return 0; };
  r = buildRequest(d, c, GUI_ACTION_FETCH_MORE_ROWS);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->req.Limit, 4);
  r = buildRequest(d, c, GUI_ACTION_BUILD_SELECT);  // the run above reset the Data view
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->req.Exploration);
}

}  // namespace
}  // namespace vantel::app
