// "Review agent context" and "Review SQL draft" opened by the driver's calls: what they list,
// what their buttons post or hand to the SQL editor.
#include <gtest/gtest.h>

#include <string>

#include "dialog_fixture.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_drafts.h"
#include "gui/writes/writes.h"
#include "hob/widgets/hob_floating.h"

namespace {

class ReviewDialogs : public vantel::testing::DialogApp {
 protected:
  void SetUp() override {
    DialogApp::SetUp();
    draw_ = [this] {
      gui_agent_context_review(ctx_);
      gui_draft_review(ctx_);
    };
  }
  gui_conn* C() { return g_gui.target; }
  int Click(const std::string& text) { return Posted(text); }
};

using vantel::testing::kOpening;

TEST(AgentSummary, NamesAndValuesAreCut) {
  struct Case {
    std::string line;
    bool kept;
    size_t name, value;
  } cases[] = {
      {"Tables\t3", true, 6, 1},
      {"no tab", false, 0, 0},
      {"SQL\t" + std::string(600, 'v'), true, 3, 511},
      {std::string(80, 'n') + "\t", true, 63, 0},
      {"SQL\t" + std::string(510, 'v') + "\xC3\xA9", true, 3, 510},  // not inside a character
  };
  for (const Case& k : cases) {
    char name[64], value[512];
    ASSERT_EQ(gui_agent_summary_line(k.line.data(), k.line.size(), name, value), k.kept);
    if (!k.kept) continue;
    EXPECT_EQ(strlen(name), k.name);
    EXPECT_EQ(strlen(value), k.value);
  }
}

// Lines without a tab are left out, values are cut at 511 bytes, Send posts ask_agent.
TEST_F(ReviewDialogs, AgentContextListsNamedLinesAndSends) {
  std::string summary = "Tables\t3 of 12\nno tab on this line\nSQL\t" + std::string(600, 'v') +
                        "\n" + std::string(80, 'n') + "\tlong name";
  gui_agent_preview_summary(summary.c_str());
  gui_agent_preview("{\"question\":\"why\"}");
  Frames(kOpening);
  EXPECT_TRUE(TapHas("Review agent context"));
  EXPECT_TRUE(TapHas("Tables"));
  EXPECT_TRUE(TapHas("3 of 12"));
  EXPECT_FALSE(TapHas("no tab on this line"));
  EXPECT_TRUE(
      TapHas("Asked for a new chat, provider or access level. Nothing is sent until Send."));
  EXPECT_EQ(Click("Send to agent"), 11);
  EXPECT_EQ(C()->agent_preview_shown, 0);
  Frames(kOpening);
  EXPECT_FALSE(TapHas("Review agent context"));
}

TEST_F(ReviewDialogs, ProposalReplacesTheDraftOrOpensANewOne) {
  gui_proposal("", "Cannot build a SELECT without columns");
  Frames(2);
  EXPECT_EQ(C()->modal[GUI_MODAL_REVIEW_DRAFT], 0);
  EXPECT_STREQ(C()->results.store.message, "Cannot build a SELECT without columns");

  C()->busy = 1;
  gui_proposal("SELECT id FROM t WHERE id = 1", "");
  EXPECT_EQ(C()->busy, 0);
  Frames(kOpening);
  EXPECT_TRUE(TapStartsWith("A new SELECT from the browsed table, not a rewrite of your draft."));
  (void)Click("Replace draft");
  EXPECT_EQ(C()->modal[GUI_MODAL_REVIEW_DRAFT], 0);
  ASSERT_EQ(C()->drafts.replace_request, 1);
  EXPECT_STREQ(C()->drafts.replace_text, "SELECT id FROM t WHERE id = 1");
  EXPECT_EQ(C()->return_focus, 0u);  // the editor takes the focus, not the element before

  // With every draft open, "Open in new draft" says so and the dialog stays.
  while (gui_draft_open_text("SELECT 1", "")) {
  }
  gui_proposal("SELECT 2", "");
  Frames(kOpening);
  (void)Click("Open in new draft");
  EXPECT_EQ(C()->modal[GUI_MODAL_REVIEW_DRAFT], 1);
  int n = hob_toast_count(ctx_);
  ASSERT_GT(n, 0);
  EXPECT_STREQ(hob_toast_at(ctx_, n - 1)->message, "All 32 drafts are open. Close one first.");
}

}  // namespace
