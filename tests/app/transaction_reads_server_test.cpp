// A read inside the user's own transaction sees it: on SQLite, PostgreSQL and MariaDB, after
// Begin transaction and a confirmed UPDATE, a Run of a SELECT (Ctrl+Enter) shows the updated
// value and says it was read in the transaction; after Roll back the same Run shows the old
// value again. A write typed as a read is still refused there.
#include <string>

#include "dbclient/server_fixture.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_edits.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

using db::testing::RawExec;
using db::testing::Unique;

struct Engine {
  const char* env;  // null for the fixture's SQLite file
  const char* name;
};

class TransactionReadTest : public QueryCompletionTest,
                            public ::testing::WithParamInterface<Engine> {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    if (GetParam().env == nullptr) {
      url_ = file.string();
    } else {
      VANTEL_REQUIRE_SERVER(url, GetParam().env);
      url_ = url;
    }
    const std::string setup = "CREATE TABLE " + t_ + " (id INT PRIMARY KEY, a INT); INSERT INTO " +
                              t_ + " VALUES (1, 7), (2, 8);";
    if (GetParam().env == nullptr) {
      runOnFile(setup.c_str());
    } else {
      ASSERT_TRUE(RawExec(url_, "CREATE TABLE " + t_ + " (id INT PRIMARY KEY, a INT)"));
      ASSERT_TRUE(RawExec(url_, "INSERT INTO " + t_ + " VALUES (1, 7), (2, 8)"));
    }
  }
  void TearDown() override {
    if (GetParam().env != nullptr && !url_.empty()) (void)RawExec(url_, "DROP TABLE " + t_);
    QueryCompletionTest::TearDown();
  }

  void posted(conn& c, int code) {
    gui_conn_use(c.slot);
    g_gui.target->busy = 1;
    post(c, code);
    gui_conn_use(c.slot);
  }

  // Runs `statement` with Run (Ctrl+Enter) and returns the first value it shows.
  std::string shownBy(conn& c, const std::string& statement) {
    sql = statement;
    posted(c, GUI_ACTION_RUN_STATEMENT);
    const db::Response& shown = c.snapshots[0][0];
    EXPECT_EQ(shown.Error, "") << statement;
    if (shown.Rows.empty() || shown.Rows[0].empty()) return "";
    return shown.Rows[0][0].Data;
  }

  std::string note() const { return g_gui.target->results_ui.fetch_note; }

  std::string url_;
  const std::string t_ = Unique("tx_reads");
};

TEST_P(TransactionReadTest, ARunInsideTheTransactionSeesItsChanges) {
  conn& c = tab(kStatusNew);
  file = url_;
  post(c, 1);
  ASSERT_EQ(gui_conn_status(c.slot), kStatusOpen);
  const std::string select = "SELECT a FROM " + t_ + " WHERE id = 1";
  EXPECT_EQ(shownBy(c, select), "7");
  EXPECT_EQ(note().find("in transaction"), std::string::npos) << note();

  posted(c, GUI_ACTION_TOGGLE_WRITE_MODE);
  ASSERT_EQ(gui_write_enabled(), 1);
  posted(c, GUI_ACTION_BEGIN_TRANSACTION);
  ASSERT_TRUE(c.w->Transaction().first);
  sql = "UPDATE " + t_ + " SET a = 70 WHERE id = 1";
  posted(c, GUI_ACTION_RUN_ALL);
  ASSERT_EQ(g_gui.target->write.review_open, 1);
  posted(c, GUI_ACTION_RUN_SCRIPT);
  ASSERT_TRUE(c.w->Transaction().first);

  EXPECT_EQ(shownBy(c, select), "70");
  EXPECT_EQ(c.snapshots[0][0].Status, "in transaction");
  EXPECT_EQ(note().rfind("Read in transaction", 0), 0u) << note();
  // Still a read: a write typed at Run is not run as one.
  sql = "DELETE FROM " + t_;
  posted(c, GUI_ACTION_RUN_STATEMENT);
  EXPECT_EQ(shownBy(c, "SELECT count(*) FROM " + t_), "2");

  g_gui.target->write.review_open = 0;
  posted(c, GUI_ACTION_ROLLBACK_TRANSACTION);
  ASSERT_FALSE(c.w->Transaction().first);
  EXPECT_EQ(shownBy(c, select), "7");
  EXPECT_EQ(c.snapshots[0][0].Status, "");
  EXPECT_EQ(note().find("in transaction"), std::string::npos) << note();
}

INSTANTIATE_TEST_SUITE_P(Engines, TransactionReadTest,
                         ::testing::Values(Engine{nullptr, "SQLite"},
                                           Engine{"VANTEL_TEST_PG_URL", "PostgreSQL"},
                                           Engine{"VANTEL_TEST_MARIADB_URL", "MariaDB"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantel::app
