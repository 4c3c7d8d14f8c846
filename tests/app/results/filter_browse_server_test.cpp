// Quick filters on a MariaDB table browsed through the driver: after an applied WHERE joined by
// || or XOR, both of which bind looser than AND there, the new WHERE still keeps exactly the rows
// that match the applied one and the condition.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/context.h"
#include "dbclient/core/client.h"
#include "dbclient/core/session.h"
#include "dbclient/drivers/config.h"
#include "gui/gui_action_codes.h"
#include "query_fixture.h"
#include "server_sql.h"

namespace vantel::app {
namespace {

class MariaFilterTest : public QueryCompletionTest {
 protected:
  void exec(const std::string& url, const std::vector<std::string>& statements) {
    execOnServer(url, statements);
  }
  std::string table_ = "qf_items_" + std::to_string(getpid());
};

TEST_F(MariaFilterTest, OrOperatorsOfTheAppliedWhereAreWrapped) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
  std::vector<std::string> setup = {
      "DROP TABLE IF EXISTS " + table_,
      "CREATE TABLE " + table_ + " (id INT PRIMARY KEY, a INT, b INT, c INT)"};
  for (int i = 0; i < 10; ++i)
    setup.push_back("INSERT INTO " + table_ + " VALUES (" + std::to_string(i) + ", " +
                    std::to_string(i % 2) + ", " + std::to_string(i % 3) + ", " +
                    std::to_string(i % 4) + ")");
  exec(url, setup);
  conn& c = tab(kStatusNew);
  file = url;
  post(c, GUI_ACTION_OPEN_CONNECTION);
  gui_conn_use(c.slot);
  ASSERT_EQ(gui_conn_status(c.slot), kStatusOpen);
  int index = -1;
  for (size_t i = 0; i < c.tables.size(); ++i)
    if (c.tables[i].find(table_) != std::string::npos) index = static_cast<int>(i);
  ASSERT_GE(index, 0);
  screenPort real = guiScreens();
  d.screens.activeTab = real.activeTab;
  d.screens.viewMode = real.viewMode;
  int t = gui_table_tab_open(nullptr, index);
  gui_result_tab(t, 0);
  gui_conn* g = gui_slot(c.slot);
  struct Case {
    const char* applied;
    const char* where;
    int rows;  // ids 3 and 7; unwrapped, || and XOR would keep other rows of a = 1
  } cases[] = {
      {"a = 1 || b = 2", "(a = 1 || b = 2) AND c = 3", 2},
      {"a = 1 XOR b = 2", "(a = 1 XOR b = 2) AND c = 3", 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.applied);
    gui_conn_use(c.slot);
    gui_copy_text(g->tabs[t].applied_where, sizeof(g->tabs[t].applied_where), k.applied);
    g->quick_filter_mode = 0;
    gui_quick_filter("c = 3", "");
    EXPECT_STREQ(gui_filter_draft(t), k.where);
    ASSERT_EQ(gui_take_action(), GUI_ACTION_BROWSE_TABLE);
    post(c, GUI_ACTION_BROWSE_TABLE);
    gui_conn_use(c.slot);
    EXPECT_STREQ(g->results.store.message, "");
    EXPECT_EQ(g->results.rows, k.rows);
  }
  exec(url, {"DROP TABLE IF EXISTS " + table_});
}

}  // namespace
}  // namespace vantel::app
