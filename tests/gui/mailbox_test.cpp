// Posting rules, take, finish and refuse of the action mailbox.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gui/conn_record.h"
#include "gui/gui.h"

namespace {

// Gives each test an initialized gui whose target connection is idle and whose mailbox is empty.
// The tests put an action in with gui_post_action, or set the action field by hand, and read it
// back with gui_take_action, which returns 0 when nothing is waiting. The fields busy, loading and
// agent_running on c_ decide whether a later post is accepted, so tests lower them between posts,
// as a driver would at the end of its work.
class GuiMailbox : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_init("local.db", 0);
    // Starting with a target has already posted action 1 and raised busy, so both the flag and the
    // waiting action must go, or the first post of a test would be refused.
    gui_request_finish();
    (void)gui_take_action();
    c_ = g_gui.target;
  }
  void TearDown() override { gui_destroy(); }
  // Plays one whole agent turn. While agent_running is set, another post of 11 is dropped, so
  // without the reset at the end a second call would record no question.
  void Ask(const char* q) {
    gui_copy_text(c_->question, sizeof(c_->question), q);
    gui_post_action(11);
    (void)gui_take_action();
    c_->agent_running = 0;  // the driver ends the turn
  }
  gui_conn* c_ = nullptr;
};

TEST_F(GuiMailbox, InitWithTargetPostsOpenConnection) {
  gui_init("local.db", 0);
  EXPECT_EQ(gui_debug_busy(), 1);
  EXPECT_EQ(gui_debug_loading(), 1);
  EXPECT_EQ(gui_take_action(), 1);
  gui_init(nullptr, 0);
  EXPECT_EQ(gui_take_action(), 0);
  EXPECT_EQ(gui_debug_modal_count(), 1);  // the open-connection dialog instead
}

TEST_F(GuiMailbox, BusyAdmitsOnlyCancelsAgentAndTableViews) {
  // The codes that still get through while busy is set. For example, 4 comes back as 4, but 6
  // leaves the mailbox empty and the take returns 0.
  const std::set<int> admitted = {5, 11, 2, 4, 19, 20, 21};
  for (int code = 1; code <= 120; ++code) {
    gui_post_action(3);  // busy now
    (void)gui_take_action();
    // Posting 11 raises agent_running, so it is lowered in each round to let busy alone decide
    // about the next code.
    c_->agent_running = 0;
    ASSERT_EQ(c_->busy, 1);
    gui_post_action(code);
    EXPECT_EQ(gui_take_action(), admitted.count(code) ? code : 0) << code;
    gui_request_finish();
  }
}

TEST_F(GuiMailbox, PerCodeFlags) {
  struct Case {
    int code, want_action, busy, loading;
  } cases[] = {
      {3, 3, 1, 1},   {2, 2, 1, 0},   {5, 5, 0, 0},     {11, 11, 0, 0},
      {22, 22, 1, 1}, {40, 40, 1, 0}, {116, 116, 1, 1},
  };
  // The two flags are independent: 3 raises both, 2 and 40 raise busy without loading, and 5 and
  // 11 raise neither. Finishing after each case keeps a busy code from blocking the next one.
  for (const Case& k : cases) {
    gui_post_action(k.code);
    EXPECT_EQ(c_->busy, k.busy) << k.code;
    EXPECT_EQ(c_->loading, k.loading) << k.code;
    EXPECT_EQ(gui_take_action(), k.want_action) << k.code;
    gui_request_finish();
    c_->agent_running = 0;
  }
}

TEST_F(GuiMailbox, RunInWritingBecomesReviewAndKeepsTheResult) {
  c_->results.cols = 3;
  c_->results.rows = 7;
  gui_write_state(1);
  // With writing on, the posted 3 is taken as 35 and the 3 by 7 result stays. Only the read-only
  // run further down arrives as 3 and sets the columns to 0.
  gui_post_action(3);
  EXPECT_EQ(c_->busy, 1);
  EXPECT_EQ(c_->loading, 1);
  EXPECT_EQ(c_->results.cols, 3);
  EXPECT_EQ(c_->results.rows, 7);
  EXPECT_EQ(gui_take_action(), 35);
  gui_request_finish();
  // In Read-only the run clears the result area for the new result.
  gui_write_state(0);
  gui_post_action(3);
  EXPECT_EQ(c_->results.cols, 0);
  EXPECT_EQ(gui_take_action(), 3);
}

TEST_F(GuiMailbox, AgentTurnIsPostedOnce) {
  gui_copy_text(c_->question, sizeof(c_->question), "why slow?");
  gui_post_action(11);
  EXPECT_EQ(c_->agent_running, 1);
  EXPECT_EQ(c_->busy, 0);
  EXPECT_EQ(gui_take_action(), 11);
  // The refused post must also leave the history alone, hence the count of 1 below.
  gui_copy_text(c_->question, sizeof(c_->question), "another");
  gui_post_action(11);  // the turn still runs
  EXPECT_EQ(gui_take_action(), 0);
  EXPECT_EQ(c_->question_count, 1);
  EXPECT_STREQ(c_->questions[0], "why slow?");
  gui_conn_refuse("Agent is not set up.");
  EXPECT_EQ(c_->agent_running, 0);
  EXPECT_STREQ(gui_message(), "Agent is not set up.");
}

TEST_F(GuiMailbox, RecentQuestionsKeepSixteen) {
  Ask("same");
  Ask("same");
  EXPECT_EQ(c_->question_count, 1);
  // "same" holds one slot, since its immediate repeat was not stored twice. Sixteen more questions
  // make 17, one over the limit, so the oldest falls out and q0 moves to index 0.
  for (int i = 0; i < 16; ++i) Ask(("q" + std::to_string(i)).c_str());
  EXPECT_EQ(c_->question_count, 16);
  EXPECT_STREQ(c_->questions[0], "q0");  // "same" dropped as the oldest
  EXPECT_STREQ(c_->questions[15], "q15");
  // A question asked with plan_explain set is not recorded, so q15 stays last.
  c_->plan_explain = 1;
  Ask("explain plan");
  EXPECT_STREQ(c_->questions[15], "q15");
}

TEST_F(GuiMailbox, TakeResetsTheJsonViewCellButFor45) {
  c_->json_view_shown = 1;
  for (int code : {0, 2, 17, 45, 107}) {
    c_->json_view_cell = 4;
    // Written straight into the field, so the posting rules and their flags play no part. Code 0
    // shows that even an empty take resets the cell to -1.
    c_->action = code;
    EXPECT_EQ(gui_take_action(), code);
    EXPECT_EQ(c_->json_view_cell, code == 45 ? 4 : -1) << code;
  }
}

TEST_F(GuiMailbox, PendingEditsGuardBrowse) {
  c_->active_tab = 2;
  c_->tabs[2].page = 1;
  c_->tabs[2].sort_col = 3;
  snprintf(c_->tabs[2].applied_where, sizeof(c_->tabs[2].applied_where), "id > 2");
  gui_edit_first_change();  // the snapshot of the tab as the edits found it
  c_->edits.new_rows = 1;
  c_->tabs[2].page = 5;
  c_->tabs[2].sort_col = 1;
  snprintf(c_->tabs[2].applied_where, sizeof(c_->tabs[2].applied_where), "id > 9");
  // The refused post also rolls the tab back to its snapshot: page 5 returns to 1, sort column 1
  // to 3 and the filter to "id > 2". That works only because the snapshot was taken before these
  // fields were changed.
  gui_post_action(2);
  EXPECT_EQ(gui_take_action(), 0);
  EXPECT_EQ(c_->tabs[2].page, 1);
  EXPECT_EQ(c_->tabs[2].sort_col, 3);
  EXPECT_STREQ(c_->tabs[2].applied_where, "id > 2");
  EXPECT_STREQ(gui_edit_status(),
               "Commit or discard pending changes before paging, sorting, filtering or "
               "refreshing this table.");
  c_->edits.tab = 3;  // edits of another tab do not block this one
  gui_post_action(2);
  EXPECT_EQ(gui_take_action(), 2);
  c_->edits.new_rows = 0;
}

TEST_F(GuiMailbox, RefuseAndMessageLine) {
  gui_post_action(40);
  // Refusing lowers both flags and also withdraws the action that was still waiting.
  gui_conn_refuse("Nothing to review.");
  EXPECT_EQ(c_->busy, 0);
  EXPECT_EQ(c_->loading, 0);
  EXPECT_EQ(gui_take_action(), 0);
  gui_post_action(2);  // keeps the message
  EXPECT_STREQ(gui_message(), "Nothing to review.");
  // The post of 2 left the connection busy, and 3 is not admitted while busy, so without this the
  // message would not be cleared.
  gui_request_finish();
  gui_post_action(3);  // clears it
  EXPECT_STREQ(gui_message(), "");
}

TEST_F(GuiMailbox, ObjectRequestsNeedADatabaseAndOneAtATime) {
  int a = -1, b = -1;
  EXPECT_EQ(gui_take_object_request(&a, &b), 0);
  gui_conn_set_database("main");
  EXPECT_EQ(gui_take_object_request(&a, &b), 1);
  EXPECT_EQ(gui_take_object_request(&a, &b), 0);  // the first answer is outstanding
}

}  // namespace
