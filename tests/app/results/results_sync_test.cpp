// Sync scroll with one SQLite table open in both Results panels through the driver: paging one
// side opens the same page on the other, and the sync bar says why sync pauses.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string.h>

#include <string>

#include "gui/gui_action_codes.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

// Drives two Results panels that show the same table in separate tabs of one connection. SetUp
// builds the table, opens it once per view, makes view 0 the leading side and turns sync on, so a
// test starts from a matching pair. One test changes the leader's page and turns the real loop
// until the other side catches up. The other edits the second side's records in place and reads
// the sync message without drawing a frame. Both reach the sides through g_, where the current
// view's grid is in results and the other one in results_other.
class ResultsSyncTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    useScreenTabs();
    d.screens.actionTab = guiScreens().actionTab;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // With ids 0 to 449 and the 200 rows a page that the paging test expects, the pages hold 200,
    // 200 and 50 rows, so page index 1 is full and differs from the first.
    std::string sql = "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);";
    for (int i = 0; i < 450; ++i)
      sql += "INSERT INTO items VALUES (" + std::to_string(i) + ", 'n');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    c_ = &tab();
    post(*c_, GUI_ACTION_OPEN_CONNECTION);
    int index = -1;
    for (size_t i = 0; i < c_->tables.size(); ++i)
      if (c_->tables[i] == "items") index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    gui_conn_use(c_->slot);
    g_ = gui_slot(c_->slot);
    memset(g_->modal, 0, sizeof(g_->modal));  // the start-up connection dialog
    g_->panel_visible[GUI_PANEL_RESULTS2] = 1;
    // Each view is made current and its results swapped in before its tab is opened, so the tab
    // and the rows it loads belong to that side.
    for (int view : {0, 1}) {
      g_->results_current = view;
      gui_results_swap(view);
      tabs_[view] = gui_table_tab_open(nullptr, index);
      ASSERT_GE(tabs_[view], 1);
      gui_result_tab(tabs_[view], 0);
      gui_post_action(GUI_ACTION_BROWSE_TABLE);
      // Takes the posted action back out, so that post below is what sends it and no later turn
      // finds it waiting.
      ASSERT_EQ(gui_take_action(), GUI_ACTION_BROWSE_TABLE);
      post(*c_, GUI_ACTION_BROWSE_TABLE);
      gui_conn_use(c_->slot);
    }
    // The loop leaves view 1 current; selecting view 0 makes Results the side that leads.
    ASSERT_EQ(gui_results_select(0), g_->focused_panel);
    ASSERT_NE(tabs_[0], tabs_[1]);
    ASSERT_EQ(gui_side_tab(1), tabs_[1]);
    gui_command_run(d.ui, GUI_COMMAND_SYNC_SCROLL);
    ASSERT_EQ(g_->shell.sync_scroll, 1);
    gui_test_tap_install(d.ui);
  }
  void TearDown() override {
    gui_conn_use(-1);
    QueryCompletionTest::TearDown();
  }
  // One turn with its taps; true when text was drawn.
  bool frameShows(const std::string& text) {
    // Drops the texts of earlier frames, so a match can only come from this turn.
    gui_test_tap_clear();
    EXPECT_TRUE(turn(d));
    gui_conn_use(c_->slot);
    for (int i = 0; i < gui_test_tap_count(); ++i)
      if (text == gui_test_tap_get(i).text) return true;
    return false;
  }
  // Works out the sync state afresh and returns its message; empty means that nothing pauses sync.
  std::string message() {
    gui_conn_use(c_->slot);
    gui_results_sync(nullptr);
    return gui_sync_message();
  }
  const gui_tab_slot& side(int view) { return g_->tabs[tabs_[view]]; }

  conn* c_ = nullptr;
  gui_conn* g_ = nullptr;
  int tabs_[2] = {0, 0};
};

TEST_F(ResultsSyncTest, PagingResultsOpensTheSamePageInResults2) {
  bool synced = false;
  for (int i = 0; i < 4 && !synced; ++i)
    synced = frameShows("Scrolling, row selection and paging follow Results 2.");
  ASSERT_TRUE(synced);
  ASSERT_EQ(g_->results_current, 0);
  ASSERT_EQ(side(0).extra.has_next, 1);
  g_->tabs[tabs_[0]].page = 1;  // the status line's next page in Results, which then leads
  gui_post_action(GUI_ACTION_BROWSE_TABLE);
  bool opening = false;
  // Waits for both pages, the synced flag and an idle connection together, for at most 3000 turns.
  // The opening message is only passing, so a single frame that shows it is remembered.
  for (int i = 0; i < 3000 && !(side(0).extra.loaded_page == 1 && side(1).extra.loaded_page == 1 &&
                                g_->sync.synced && !g_->busy);
       ++i) {
    opening = frameShows("Opening the same page on both sides...") || opening;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(opening);
  EXPECT_EQ(side(0).extra.loaded_page, 1);
  EXPECT_EQ(side(1).extra.loaded_page, 1);
  // Picks the grid of Results 2 wherever it is held: in results while view 1 is current, otherwise
  // in results_other.
  EXPECT_EQ(g_->results_current == 1 ? g_->results.rows : g_->results_other.rows, 200);
}

TEST_F(ResultsSyncTest, PausedWithItsReason) {
  ASSERT_EQ(message(), "");
  gui_results* other = &g_->results_other;
  // Each case changes one thing on the Results 2 side only, through its tab or its results, so the
  // message has a single cause.
  struct Case {
    const char* name;
    void (*change)(gui_conn* c, gui_tab_slot* t, gui_results* r);
    const char* message;
  } cases[] = {
      {"filter",
       [](gui_conn*, gui_tab_slot* t, gui_results*) { strcpy(t->applied_where, "id > 1"); },
       "The two sides use different WHERE filters."},
      {"local filter", [](gui_conn*, gui_tab_slot*, gui_results* r) { r->store.local_filter = 1; },
       "Local filters on one side hide rows the other shows."},
      {"columns", [](gui_conn*, gui_tab_slot*, gui_results* r) { r->view = 1; },
       "Sync follows the Data view on both sides."},
      {"order", [](gui_conn*, gui_tab_slot* t, gui_results*) { t->sort_col = 2; },
       "The two sides use a different order."},
  };
  for (const Case& k : cases) {
    // Tab and results are copied before the change and put back after it, so no case inherits the
    // difference made by the one before.
    gui_tab_slot saved = g_->tabs[tabs_[1]];
    gui_results block = *other;
    k.change(g_, &g_->tabs[tabs_[1]], other);
    EXPECT_EQ(message(), k.message) << k.name;
    g_->tabs[tabs_[1]] = saved;
    *other = block;
  }
  ASSERT_EQ(message(), "");

  // Results 2 holds pending edits on its page 3 while Results leads on page 1.
  gui_tab_slot* r2 = &g_->tabs[tabs_[1]];
  // Pages count from 0, so index 2 reads as page 3 in the message. Setting the loaded page too
  // makes it a page already shown, not one still being opened.
  r2->page = r2->extra.loaded_page = 2;
  gui_sync_test_edits(tabs_[1]);
  EXPECT_EQ(message(), "Pending edits keep Results 2 on page 3. Commit or discard them to follow.");
  gui_sync_test_edits(-1);
}

}  // namespace
}  // namespace vantel::app
