// "Review agent context" and "Review SQL draft" opened by the driver's calls: what they list,
// what their buttons post or hand to the SQL editor.
#include <gtest/gtest.h>

#include <string>

#include "gui/conn_record.h"
#include "gui/frame_internal.h"
#include "gui/gui.h"
#include "gui/gui_drafts.h"
#include "gui_fixture.h"
#include "hob/widgets/hob_floating.h"

namespace {

constexpr int kOpening = 40;  // frames of 1/60 s until a modal has faded in

class ReviewDialogs : public vantel::testing::GuiApp {
 protected:
  void SetUp() override {
    GuiApp::SetUp();
    gui_request_finish();
    (void)gui_take_action();
    gui_test_tap_install(ctx_);
    hob_get_theme(ctx_)->motion = 0;
  }
  gui_conn* C() { return g_gui.target; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      gui_test_tap_clear();
      gui_agent_context_review(ctx_);
      gui_draft_review(ctx_);
      Step();
    }
  }
  bool Find(const std::string& text, float* x, float* y) {
    for (int i = gui_test_tap_count() - 1; i >= 0; --i) {
      hob_tap_item t = gui_test_tap_get(i);
      if (text == t.text) {
        *x = t.x + t.w / 2;
        *y = t.y + t.h / 2;
        return true;
      }
    }
    return false;
  }
  bool TapStartsWith(const std::string& prefix) {
    for (int i = 0; i < gui_test_tap_count(); ++i)
      if (std::string(gui_test_tap_get(i).text).rfind(prefix, 0) == 0) return true;
    return false;
  }
  int Click(const std::string& text) {
    float x = 0, y = 0;
    EXPECT_TRUE(Find(text, &x, &y)) << text;
    gui_test_mouse_move(ctx_, x, y);
    Frames(2);
    gui_test_mouse_button(ctx_, 0, 1);
    Frames(2);
    gui_test_mouse_button(ctx_, 0, 0);
    Frames(2);
    int code = gui_take_action();
    gui_request_finish();
    return code;
  }
};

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
