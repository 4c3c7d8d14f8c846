// Writing mode, transactions and the explain-analyze review on a real SQLite file, through the
// real screens, dispatch, worker and completion application.
#include <gtest/gtest.h>

#include <string>

#include "app/loop/screens.h"
#include "gui/conn_record.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

class WriteFlowTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    useScreenTabs();
    c_ = &tab();
    post(*c_, 1);
    gui_conn_use(c_->slot);
  }
  void TearDown() override {
    gui_conn_use(-1);
    QueryCompletionTest::TearDown();
  }
  // Posts as the screens do and runs what the mailbox hands the driver.
  int postAsScreens(int code) {
    gui_conn_use(c_->slot);
    gui_post_action(code);
    int taken = gui_take_action();
    if (taken) post(*c_, taken);
    gui_conn_use(c_->slot);
    return taken;
  }
  conn* c_ = nullptr;
};

TEST_F(WriteFlowTest, WritingThenATypedBeginOpensATransaction) {
  gui_command_run(nullptr, 97);
  int code = gui_take_action();
  ASSERT_EQ(code, 33);
  post(*c_, code);
  gui_conn_use(c_->slot);
  EXPECT_EQ(gui_write_enabled(), 1);
  sql = "BEGIN;";
  postAsScreens(3);
  EXPECT_EQ(gui_tx_open(), 1);
  EXPECT_EQ(d.screens.txOpen(), 1);  // the next request carries it
  sql = "INSERT INTO t VALUES (3);";
  gui_write_review(sql.c_str(), "");
  EXPECT_EQ(gui_slot(c_->slot)->write.review_open, 1);
  gui_write_state(0);  // Writing off closes the review
  EXPECT_EQ(gui_slot(c_->slot)->write.review_open, 0);
  EXPECT_EQ(gui_tx_open(), 0);
}

TEST_F(WriteFlowTest, ExplainAnalyzeOpensTheReviewOverTheStatement) {
  sql = "SELECT * FROM t";
  postAsScreens(115);
  gui_conn* g = gui_slot(c_->slot);
  ASSERT_EQ(g->modal[GUI_MODAL_EXPLAIN_ANALYZE], 1);
  EXPECT_STREQ(g->analyze_sql, "SELECT * FROM t");
  g->modal[GUI_MODAL_EXPLAIN_ANALYZE] = 0;  // as "Run once" closes it before posting
  EXPECT_EQ(postAsScreens(116), 116);
  EXPECT_STREQ(gui_message(), "");
}

TEST_F(WriteFlowTest, ACommittedResponseShowsCommitted) {
  gui_command_run(nullptr, 97);
  post(*c_, gui_take_action());
  gui_conn_use(c_->slot);
  d.grid.screens.commitState(1);
  EXPECT_EQ(gui_slot(c_->slot)->committed, 1);
}

}  // namespace
}  // namespace vantel::app
