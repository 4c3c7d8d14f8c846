// The Explorer's catalog filled through the driver from a real SQLite file: the table list,
// the column names of a Columns view, and a later query that leaves both alone.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "app/loop/screens.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "gui/gui_results.h"
#include "gui/gui_shell.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

class ExplorerCatalogTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    useScreenTabs();
    runOnFile(
        "CREATE TABLE orders (id INTEGER PRIMARY KEY, item INT, qty INT);"
        "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);"
        "CREATE TABLE \"a\"\"b\" (x INT);");
    c_ = &tab();
    post(*c_, GUI_ACTION_OPEN_CONNECTION);
    gui_conn_use(c_->slot);
    g_ = gui_slot(c_->slot);
  }
  void TearDown() override {
    gui_conn_use(-1);
    QueryCompletionTest::TearDown();
  }
  // Runs a command and carries out the action it posted, as the frame loop does.
  void command(int id) {
    gui_conn_use(c_->slot);
    gui_command_run(nullptr, id);
    int code = gui_take_action();
    ASSERT_NE(code, 0);
    post(*c_, code);
    gui_conn_use(c_->slot);
  }
  // Whether the main frame draws the text in the Explorer, the dock's left column.
  bool drawn(const std::string& text) {
    gui_test_tap_install(d.ui);
    gui_conn_use(c_->slot);
    for (int i = 0; i < 4; ++i) {
      gui_test_tap_clear();
      gui_frame(d.ui, nullptr);
      (void)hob_app_frame(d.app);
    }
    gui_conn_use(c_->slot);
    for (int i = 0; i < gui_test_tap_count(); ++i)
      if (text == gui_test_tap_get(i).text &&
          gui_test_tap_get(i).x < g_->panel_rect[0].x + g_->panel_rect[0].w)
        return true;
    return false;
  }

  conn* c_ = nullptr;
  gui_conn* g_ = nullptr;
};

TEST_F(ExplorerCatalogTest, TablesAndColumnsSurviveALaterQuery) {
  ASSERT_EQ(g_->explorer_table_count, 4);  // with the fixture's own table t
  int orders = gui_table_find("orders");
  ASSERT_GE(orders, 0);
  EXPECT_GE(gui_table_find("items"), 0);
  EXPECT_GE(gui_table_find("a\"b"), 0);
  EXPECT_STREQ(g_->explorer.tables[orders].name, "orders");
  for (const char* name : {"orders", "items", "a\"b"}) EXPECT_TRUE(drawn(name)) << name;

  gui_table_set_expanded(orders, 1);
  g_->explorer_cursor = orders;
  command(GUI_COMMAND_BROWSE_TABLE);
  EXPECT_EQ(gui_table_index(), orders);
  command(GUI_COMMAND_SHOW_RESULT_COLUMNS);
  const gui_catalog_table& t = g_->explorer.tables[orders];
  ASSERT_EQ(t.column_count, 3);
  EXPECT_STREQ(t.columns[0], "id");
  EXPECT_STREQ(t.columns[2], "qty");
  EXPECT_TRUE(drawn("qty"));  // under the expanded table

  sql = "SELECT 1;";
  g_->active_tab = 0;
  post(*c_, GUI_ACTION_RUN_STATEMENT);
  gui_conn_use(c_->slot);
  ASSERT_EQ(g_->explorer.tables[orders].column_count, 3);
  EXPECT_TRUE(g_->explorer.tables[orders].expanded);
  int a = -1, b = -1;
  EXPECT_EQ(gui_take_object_request(&a, &b), 1);  // the object groups, never the columns again
  gui_object_groups(0, "");
  EXPECT_EQ(gui_take_object_request(&a, &b), 0);
}

// LIKE's "_" is a wildcard and LIKE ignores case: user tables whose names only look like
// SQLite's own stay listed, and only SQLite's own objects are left out.
TEST_F(ExplorerCatalogTest, TablesNamedLikeSQLitesOwnAreListed) {
  runOnFile(
      "CREATE TABLE sqlitedata (x INT); CREATE TABLE SQLiteLog (x INT);"
      "CREATE TABLE counter (id INTEGER PRIMARY KEY AUTOINCREMENT); INSERT INTO counter DEFAULT "
      "VALUES;");
  post(*c_, GUI_ACTION_OPEN_CONNECTION);
  gui_conn_use(c_->slot);
  g_ = gui_slot(c_->slot);
  EXPECT_GE(gui_table_find("counter"), 0);
  for (const char* name : {"sqlitedata", "SQLiteLog"}) {
    EXPECT_GE(gui_table_find(name), 0) << name;
    EXPECT_TRUE(drawn(name)) << name;
  }
  EXPECT_LT(gui_table_find("sqlite_sequence"), 0);
  EXPECT_FALSE(drawn("sqlite_sequence"));
}

}  // namespace
}  // namespace vantel::app
