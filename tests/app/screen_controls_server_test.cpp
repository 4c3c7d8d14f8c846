// The production screens on a PostgreSQL server on loopback: Run all of a three-statement draft
// and Explain analyze of a SELECT, pressed as a control would and answered by the server.
#include <gtest/gtest.h>

#include <string>

#include "gui/gui_filters.h"
#include "gui/gui_structure.h"
#include "screen_controls.h"
#include "server_sql.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

class PostgresScreenControls : public ScreenControls {
 protected:
  void SetUp() override {
    ScreenControls::SetUp();
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
    open(url);
  }
};

TEST_F(PostgresScreenControls, RunAllOfAThreeStatementDraftShowsThreeResults) {
  runAllShowsThreeResults();
}

// The review shows the statement; after "Run once" the measured plan is on the screen.
TEST_F(PostgresScreenControls, ExplainAnalyzeOfASelectOpensItsReviewAndThenItsPlan) {
  const char* sql = "SELECT g FROM generate_series(1, 3) AS g WHERE g > 1";
  draft(sql);
  press(GUI_COMMAND_EXPLAIN_ANALYZE);
  gui_conn* g = gui_slot(c_->slot);
  ASSERT_EQ(g->modal[GUI_MODAL_EXPLAIN_ANALYZE], 1) << message(*c_);
  EXPECT_STREQ(g->analyze_sql, sql);
  gui_conn_use(c_->slot);
  EXPECT_EQ(gui_plan_shown(), 0);
  gui_conn_use(-1);
  click("Run once");
  settle();
  EXPECT_EQ(g->modal[GUI_MODAL_EXPLAIN_ANALYZE], 0);
  EXPECT_EQ(message(*c_), "");
  gui_conn_use(c_->slot);
  EXPECT_EQ(gui_plan_shown(), 1);
  EXPECT_GT(gui_plan_count(), 0);
  gui_conn_use(-1);
}

class MariaDBScreenControls : public ScreenControls {
 protected:
  void SetUp() override {
    ScreenControls::SetUp();
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
    url_ = url;
    execOnServer(url_, {"DROP TABLE IF EXISTS screen_tx",
                        "CREATE TABLE screen_tx (id INT PRIMARY KEY, qty INT)",
                        "INSERT INTO screen_tx VALUES (1, 3)"});
    open(url_);
  }
  void TearDown() override {
    if (!url_.empty()) execOnServer(url_, {"DROP TABLE IF EXISTS screen_tx"});
    ScreenControls::TearDown();
  }
  // Runs `sql` in Writing mode as a user does: Run, then the review's approval.
  void runReviewed(const char* sql) {
    draft(sql);
    press(GUI_COMMAND_RUN_QUERY);
    ASSERT_EQ(gui_slot(c_->slot)->modal[GUI_MODAL_WRITE_CONFIRM], 1) << message(*c_);
    click("Execute in transaction");
  }
  std::string url_;
};

// Roll back after a schema change the server committed implicitly names what stays committed.
TEST_F(MariaDBScreenControls, RollBackNamesWhatAnImplicitCommitMadePermanent) {
  press(GUI_COMMAND_TOGGLE_WRITE_MODE);
  press(GUI_COMMAND_BEGIN_TRANSACTION);
  runReviewed("UPDATE screen_tx SET qty = 4 WHERE id = 1");
  runReviewed("CREATE INDEX screen_tx_qty ON screen_tx (qty)");
  press(GUI_COMMAND_ROLLBACK_TRANSACTION);
  const char* kOutcome =
      "Transaction rolled back, except 2 statement(s) the server committed implicitly at a "
      "schema change, which stay in the database: UPDATE screen_tx SET qty = 4 WHERE id = 1; "
      "CREATE INDEX screen_tx_qty ON screen_tx (qty).";
  EXPECT_EQ(message(*c_), kOutcome);
  EXPECT_NE(shown(kOutcome), nullptr);
}

}  // namespace
}  // namespace vantel::app
