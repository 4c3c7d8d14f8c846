// A closed tab reopened from the strip on a real SQLite file: it keeps its results while closed,
// and the reopened session answers a table page it showed from those results instead of
// reading the table again.
#include <string>

#include "gui/gui_action_codes.h"
#include "gui/gui_results.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

class ReloadSeedTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    useScreenTabs();
    runOnFile(
        "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);"
        "INSERT INTO items VALUES (1, 'pear'), (2, 'fig');");
  }
  void TearDown() override {
    gui_conn_use(-1);
    QueryCompletionTest::TearDown();
  }
  conn& current(int slot) { return *d.slots[static_cast<size_t>(slot)]; }
  // Browses the items table in table tab `t` of the tab in `slot`.
  void browse(int slot, int t) {
    gui_conn_use(slot);
    gui_result_tab(t, 0);
    gui_post_action(GUI_ACTION_BROWSE_TABLE);
    ASSERT_EQ(gui_take_action(), GUI_ACTION_BROWSE_TABLE);
    post(current(slot), GUI_ACTION_BROWSE_TABLE);
  }
  // Turns the loop until the tab's running request has been applied.
  void settle(int slot) {
    for (int i = 0; i < 2000 && (current(slot).runsRequest() || d.q.completions->size() > 0); ++i) {
      ASSERT_TRUE(turn(d));
      if (current(slot).runsRequest()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

TEST_F(ReloadSeedTest, AReopenedTabAnswersItsShownPageFromItsResults) {
  conn& first = tab(kStatusNew);
  const int slot = first.slot;
  post(first, GUI_ACTION_OPEN_CONNECTION);
  ASSERT_EQ(gui_conn_status(slot), kStatusOpen);
  int index = -1;
  for (size_t i = 0; i < first.tables.size(); ++i)
    if (first.tables[i] == "items") index = static_cast<int>(i);
  ASSERT_GE(index, 0);
  gui_conn_use(slot);
  int t = gui_table_tab_open(nullptr, index);
  ASSERT_GE(t, 1);
  browse(slot, t);
  const db::Response shown = current(slot).snapshots[static_cast<size_t>(t)][kViewData];
  ASSERT_EQ(shown.Rows.size(), 2u);
  ASSERT_NE(shown.DatasetID, 0u);

  retireSlot(d, d.slots[static_cast<size_t>(slot)], "closed");
  ASSERT_EQ(gui_conn_status(slot), kStatusClosed);
  // Closed, the tab still holds what it showed.
  EXPECT_EQ(current(slot).snapshots[static_cast<size_t>(t)][kViewData].DatasetID, shown.DatasetID);
  runOnFile("INSERT INTO items VALUES (3, 'kiwi');");

  reopenSlot(d, d.slots[static_cast<size_t>(slot)]);
  settle(slot);
  ASSERT_EQ(gui_conn_status(slot), kStatusOpen);
  gui_conn_use(slot);
  browse(slot, t);
  const db::Response& again = current(slot).snapshots[static_cast<size_t>(t)][kViewData];
  EXPECT_EQ(again.Error, "");
  // The page came from the seeded results: fetched before the reopen, without the new row.
  EXPECT_EQ(again.DatasetID, shown.DatasetID);
  EXPECT_EQ(again.FetchedAt, shown.FetchedAt);
  EXPECT_EQ(again.Rows.size(), 2u);
  // A refresh reads the table.
  d.screens.refresh = [] { return 1; };
  browse(slot, t);
  EXPECT_EQ(current(slot).snapshots[static_cast<size_t>(t)][kViewData].Rows.size(), 3u);
}

}  // namespace
}  // namespace vantel::app
