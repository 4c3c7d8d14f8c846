// The confirmation panel of a proposed write: when the impact reads as large, when edited values
// ask for one recount, how Refuse waits for a recount, and the parameter rows and their limits.
// The headless frames step the UI clock by 1/60 s, so times here are exact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_drafts.h"
#include "gui/writes/write_params.h"
#include "hob/widgets/hob_widgets.h"
#include "support/test_env.h"

namespace {

class WriteConfirm : public vantel::testing::DialogApp {
 protected:
  void SetUp() override {
    DialogApp::SetUp();
    args_.who = "The agent";
    args_.name = "orders";
    args_.impact = "Matches 3 of 100 rows";
    args_.statement = "UPDATE t SET a = 1 WHERE id = 7";
    args_.parameterised = "UPDATE t SET a = :a WHERE id = :id";
    args_.typed = typed_;
    args_.feedback = feedback_;
    args_.params = &C()->agent_params;
    args_.slot = -1;
    // The panel in a column; every answer but -1 is kept with its time.
    draw_ = [this] {
      hob_box_desc d{};
      d.width = {HOB_SIZE_FIXED, 520};
      (void)hob_column_begin(ctx_, &d);
      int r = gui_write_confirm_dialog(ctx_, &args_);
      hob_close(ctx_);
      if (r != -1) answers_.push_back({r, hob_time(ctx_)});
    };
  }
  gui_conn* C() { return g_gui.target; }
  gui_write_params* P() { return &C()->agent_params; }
  // Two parameters, both given by the agent.
  void TwoParams() {
    gui_write_param(0, "a", "1", 1, 0);
    gui_write_param(0, "id", "7", 1, 0);
  }
  std::vector<int> Codes() {
    std::vector<int> out;
    for (auto& a : answers_) out.push_back(a.first);
    return out;
  }

  gui_write_confirm_args args_{};
  char typed_[256] = {};
  char feedback_[512] = {};
  std::vector<std::pair<int, double>> answers_;
};

TEST(WriteImpact, AtLeastATenthOfTheRowsIsLarge) {
  struct Case {
    const char* impact;
    int large;
  } cases[] = {
      {"Matches 10 of 100 rows", 1},
      {"Matches 9 of 100 rows", 0},
      {"Matches 1 of 1 rows", 1},
      {"Matches 0 of 0 rows", 0},
      {"10 of 100 rows match", 0},
      {"Matches 10 of 100 rows, maybe", 0},
      {"", 0},
  };
  for (const Case& k : cases) EXPECT_EQ(gui_write_impact_large(k.impact), k.large) << k.impact;
  EXPECT_EQ(gui_write_impact_large(nullptr), 0);
}

// Two edits 0.1 s apart give one recount, 0.4 s after the second; approve waits for it.
TEST_F(WriteConfirm, QuickEditsAskForOneRecount) {
  TwoParams();
  P()->focus = 1;
  Frames(3);
  EXPECT_EQ(Count(":"), 2);
  EXPECT_TRUE(Has("Matches 3 of 100 rows"));
  gui_test_text(ctx_, "2");
  Frames(6);
  gui_test_text(ctx_, "3");
  Frames(2);
  double second = P()->changed_at;
  EXPECT_EQ(P()->edits, 2);
  EXPECT_TRUE(Has("Counting with your values..."));
  Frames(40);
  ASSERT_EQ(Codes(), std::vector<int>{3});
  EXPECT_NEAR(answers_[0].second - second, 0.4, 1.5 / 60);
  EXPECT_EQ(strlen(gui_write_param_value(0, 0)), 3u);
  EXPECT_EQ(gui_write_param_mode(0, 0), 1);
  EXPECT_EQ(P()->edits_counted, 2);
  // While the driver counts, nothing more is asked and the block takes no parameters.
  P()->counting = 1;
  gui_write_param(0, "late", "x", 1, 0);
  EXPECT_EQ(gui_write_param_count(0), 2);
  Frames(30);
  EXPECT_EQ(answers_.size(), 1u);
  P()->counting = 0;
  answers_.clear();
  Click("Approve and commit");
  EXPECT_EQ(Codes(), std::vector<int>{1});
}

// Refuse during a recount shows "Refusing..." and answers 0 once the recount ended and no
// action is pending.
TEST_F(WriteConfirm, RefuseWaitsForTheRecount) {
  TwoParams();
  P()->counting = 1;
  Frames(2);
  Click("Refuse");
  EXPECT_TRUE(Has("Refusing..."));
  EXPECT_EQ(P()->refuse, 1);
  Frames(10);
  EXPECT_TRUE(answers_.empty());
  P()->counting = 0;
  C()->action = 74;  // the driver has not taken the last action yet
  Frames(10);
  EXPECT_TRUE(answers_.empty());
  C()->action = 0;
  Frames(3);
  EXPECT_EQ(Codes(), std::vector<int>{0});
  EXPECT_EQ(P()->refuse, 0);
}

// Past 16 parameters: 16 rows and one of two notes; missing values also keep approve off.
TEST_F(WriteConfirm, TwentyParametersShowSixteenRows) {
  struct Case {
    int missing;
    const char* note;
  } cases[] = {
      {0, "Showing first 16 of 20 parameters; remaining values are kept as-is."},
      {1, "Write has 20 parameters with missing values past #16; use Edit in SQL draft."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.note);
    gui_write_params_clear(P());
    answers_.clear();
    for (int i = 0; i < 20; ++i) gui_write_param(0, ("p" + std::to_string(i)).c_str(), "v", 1, 0);
    gui_write_param_overflow(0, 20, k.missing);
    EXPECT_EQ(gui_write_param_count(0), 16);
    EXPECT_EQ(std::string(gui_write_param_names(0)).rfind("p0,p1,p2,", 0), 0u);
    Frames(3);
    EXPECT_EQ(Count(":p"), 16);
    EXPECT_TRUE(Has(k.note));
    Click("Approve and commit");
    EXPECT_EQ(Codes(), k.missing ? std::vector<int>{} : std::vector<int>{1});
  }
}

// A value pasted past the field's 4,095 bytes is cut there, so it counts as not filled in: no
// recount and no approve, since either would run a value other than the one pasted. A value
// the driver gave over 4 KiB is kept whole on its side and does count.
TEST_F(WriteConfirm, APastedValueThatFillsTheFieldIsNotRun) {
  gui_write_param(0, "big", "", 0, 0);
  gui_write_param(0, "huge", std::string(5000, 'h').c_str(), 1, 0);
  EXPECT_EQ(gui_write_param_truncated(0, 1), 1);
  EXPECT_EQ(P()->focus, 1);  // the first unset one
  Frames(3);
  EXPECT_TRUE(Has("Value exceeds 4 KiB (kept untruncated as-is)"));
  ASSERT_TRUE(hob_clipboard_set(ctx_, std::string(5000, 'x').c_str()));
  Press(GUI_KEY_LETTER('V'), vantel::testing::kCtrl);
  Frames(80);
  EXPECT_EQ(strlen(gui_write_param_value(0, 0)), 4095u);
  EXPECT_TRUE(Has("At most 4 KiB; longer text is cut here"));
  EXPECT_FALSE(Has("Counting with your values..."));
  Click("Approve and commit");
  EXPECT_TRUE(answers_.empty());
  // A shorter value is complete again and is counted.
  P()->focus = 1;
  Frames(2);
  gui_test_key(ctx_, HOB_KEY_BACKSPACE, 1, 0);
  gui_test_key(ctx_, HOB_KEY_BACKSPACE, 0, 0);
  Frames(40);
  EXPECT_EQ(strlen(gui_write_param_value(0, 0)), 4094u);
  EXPECT_EQ(Codes(), std::vector<int>{3});
}

// Unset parameters, a phrase that differs and the approve tooltip's order of reasons.
TEST_F(WriteConfirm, ApproveStaysOffUntilEverythingIsGiven) {
  gui_write_param(0, "a", "", 0, 0);
  args_.phrase = "orders";
  Frames(3);
  EXPECT_TRUE(Has("Type orders to approve"));
  Click("Approve and commit");
  EXPECT_TRUE(answers_.empty());
  P()->items[0].mode = 3;  // NULL, as the checkbox sets it
  snprintf(typed_, sizeof(typed_), "Orders");
  Frames(3);
  Click("Approve and commit");
  EXPECT_TRUE(answers_.empty());
  snprintf(typed_, sizeof(typed_), "orders");
  Frames(3);
  Click("Approve and commit");
  EXPECT_EQ(Codes(), std::vector<int>{1});
}

// "Edit in SQL draft" opens the statement and its values in "Review SQL draft".
TEST_F(WriteConfirm, EditInDraftOpensTheReviewWithTheValues) {
  gui_write_param(0, "a", "5", 1, 0);
  gui_write_param(0, "id", "", 3, 1);
  Frames(3);
  Click("Edit in SQL draft");
  EXPECT_EQ(Codes(), std::vector<int>{2});
  EXPECT_STREQ(C()->proposal_sql, "UPDATE t SET a = :a WHERE id = :id");
  EXPECT_EQ(C()->proposal_agent, 1);
  EXPECT_EQ(C()->modal[GUI_MODAL_REVIEW_DRAFT], 1);
  EXPECT_STREQ(gui_params_value("a"), "5");
  EXPECT_EQ(gui_params_state("id"), 2);
}

// Headless PNGs of the panel in both themes (kept in VANTEL_SHOT_DIR when set).
TEST_F(WriteConfirm, Screenshots) {
  vantel::testing::TempDir dir;
  const char* keep = getenv("VANTEL_SHOT_DIR");
  args_.impact = "Matches 10 of 100 rows";
  args_.reason = "Close the duplicate order";
  args_.production = 1;
  args_.dialect = 2;
  args_.transaction_note = "Runs in its own transaction.";
  args_.phrase = "orders";
  args_.masked_column = "email";
  gui_write_param(0, "a", "5", 1, 0);
  gui_write_param(0, "id", "", 0, 0);
  for (int dark : {1, 0}) {
    hob_set_theme_mode(ctx_, dark, 0);
    hob_theme_apply(ctx_);
    hob_get_theme(ctx_)->motion = 0;
    Frames(4);
    std::string path = (keep ? std::string(keep) : dir.path().string()) +
                       (dark ? "/write_confirm_dark.png" : "/write_confirm_light.png");
    hob_box_desc d{};
    d.width = {HOB_SIZE_FIXED, 520};
    (void)hob_column_begin(ctx_, &d);
    (void)gui_write_confirm_dialog(ctx_, &args_);
    hob_close(ctx_);
    (void)hob_app_render(app_);
    ASSERT_TRUE(gui_save_screenshot(app_, path.c_str()));
    hob_app_begin_frame(app_);
  }
}

}  // namespace
