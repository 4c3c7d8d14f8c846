// The production screens on a PostgreSQL server on loopback: Run all of a three-statement draft
// and Explain analyze of a SELECT, pressed as a control would and answered by the server.
#include <gtest/gtest.h>

#include <string>

#include "gui/gui_filters.h"
#include "gui/gui_structure.h"
#include "screen_controls.h"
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

}  // namespace
}  // namespace vantel::app
