// The write review "Confirm database write", the production confirmation and "Explain
// analyze": what each shows, when approve is allowed, and which action it posts.
#include <gtest/gtest.h>

#include <string>

#include "dialog_fixture.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/writes/writes.h"
#include "support/shot_pixels.h"
#include "support/test_env.h"

namespace {

using vantel::testing::kOpening;

// The three dialogs are drawn in every frame through draw_, and each draws only while its state in
// the connection says it is open. A test opens one through the gui calls, writes the typed text
// straight into that state or sends keys, runs frames so the buttons follow, then clicks and
// compares the posted action code. Writing is switched on in SetUp because switching it off closes
// the review; the production tests switch it off again, since their dialog is the one that asks to
// allow it.
class WriteReview : public vantel::testing::DialogApp {
 protected:
  void SetUp() override {
    DialogApp::SetUp();
    gui_write_state(1);
    draw_ = [this] {
      gui_write_prod_confirm(ctx_);
      gui_write_confirm_modal(ctx_);
      gui_explain_analyze_review(ctx_);
    };
  }
  gui_conn* C() { return g_gui.target; }
  // Hides the base Click, so that a click here gives the code of the action it posted, or 0 when
  // the button was off.
  int Click(const std::string& text) { return Posted(text); }
  void Open(int kind, const char* phrase = "") {
    gui_write_review("DELETE FROM t;", "");
    gui_write_impact("Deletes 3 rows", "", "", phrase, "");
    // The kind picks the approve label and the action code, so it is set before the frames that
    // draw the review.
    C()->write.kind = static_cast<uint8_t>(kind);
    Frames(kOpening);
  }
};

TEST_F(WriteReview, ThePhraseMustMatchExactly) {
  // The exact phrase comes last because it closes the review; the two before it differ in case and
  // by one extra character.
  for (const char* typed : {"delete", "DELETEx", "DELETE"}) {
    SCOPED_TRACE(typed);
    Open(GUI_REVIEW_STATEMENT, "DELETE");
    EXPECT_TRUE(Has("Type DELETE to continue"));
    snprintf(C()->write.typed, sizeof(C()->write.typed), "%s", typed);
    Frames(2);
    bool exact = std::string(typed) == "DELETE";
    EXPECT_EQ(Click("Execute and commit"), exact ? 34 : 0);
    EXPECT_EQ(C()->write.review_open, exact ? 0 : 1);
  }
}

TEST_F(WriteReview, ApproveLabelsAndPostsFollowTheKind) {
  struct Case {
    int kind, tx, dialect;
    const char* label;
    int code;
    bool myisam_note;
  } cases[] = {
      {GUI_REVIEW_IMPORT, 0, 2, "Import and commit", 64, true},
      {GUI_REVIEW_RESTORE, 0, 2, "Restore database", 112, false},
      {GUI_REVIEW_STRUCTURE, 1, 0, "Execute in transaction", 67, false},
      {GUI_REVIEW_EDITS, 0, 2, "Execute and commit", 41, true},
      {GUI_REVIEW_STATEMENT, 0, 1, "Execute and commit", 34, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    C()->tx_open = static_cast<uint8_t>(k.tx);
    C()->dialect = k.dialect;
    Open(k.kind);
    // Dialect 2 alone does not bring the note: import and edits show it, restore does not.
    EXPECT_EQ(Has("Nontransactional tables (such as MyISAM) cannot be rolled back."),
              k.myisam_note);
    EXPECT_EQ(Click(k.label), k.code);
    EXPECT_EQ(C()->write.review_open, 0);
  }
}

TEST_F(WriteReview, WritingOffClosesTheReviewAndEndsTheTransaction) {
  C()->tx_open = 1;
  Open(GUI_REVIEW_STATEMENT);
  EXPECT_TRUE(Has("Confirm database write"));
  gui_write_state(0);
  Frames(kOpening);
  EXPECT_FALSE(Has("Confirm database write"));
  EXPECT_EQ(gui_tx_open(), 0);
  EXPECT_STREQ(C()->review_sql, "");
}

// A planned SQL above 64 KiB shows its first 64 KiB, cut between characters, and says all runs.
TEST_F(WriteReview, ALongPlanSaysThatAllOfItRuns) {
  // 3 + 65,533 bytes make 65,536, and the two-byte character then takes offsets 65,534 and 65,535.
  // With the terminator counted in the 64 KiB the cut falls inside it, so the whole character is
  // dropped and 65,534 bytes stay.
  std::string sql = "-- " + std::string(65533, 'x');
  sql.replace(65534, 2, "\xC3\xA9");  // a two-byte character across the cut
  sql.resize(70000, 'y');
  gui_write_review(sql.c_str(), "");
  Frames(kOpening);
  EXPECT_TRUE(Has("Showing the first 64 KiB of 70.0 KB of SQL; all of it runs."));
  EXPECT_EQ(strlen(C()->review_sql), 65534u);
}

TEST_F(WriteReview, ProductionAsksForTheExactName) {
  gui_write_state(0);
  gui_agent_policy(1, 0, "prod-eu");
  // Differs from the policy's name, so the dialog is seen to ask for that one and not for the
  // database.
  gui_conn_set_database("main");
  gui_command_run(ctx_, 97);
  // The command only opens the dialog; nothing is posted until the name is typed and the button
  // clicked.
  EXPECT_EQ(gui_take_action(), 0);
  Frames(kOpening);
  EXPECT_TRUE(Has("Allow writes on prod-eu?"));
  snprintf(C()->write.prod_text, sizeof(C()->write.prod_text), "prod-e");
  Frames(2);
  EXPECT_EQ(Click("Allow writes"), 0);
  snprintf(C()->write.prod_text, sizeof(C()->write.prod_text), "prod-eu");
  Frames(2);
  EXPECT_EQ(Click("Allow writes"), 33);
  EXPECT_EQ(C()->write.prod_open, 0);
  // The confirmed name outlives the dialog and stays readable until it is cleared.
  EXPECT_STREQ(gui_write_mode_text(), "prod-eu");
  gui_write_mode_text_clear();
  EXPECT_STREQ(gui_write_mode_text(), "");
}

TEST_F(WriteReview, ProductionTakesTheTypedNameWithoutAClick) {
  gui_write_state(0);
  gui_agent_policy(1, 0, "prod-eu");
  gui_conn_set_database("main");
  gui_command_run(ctx_, 97);
  Frames(kOpening);
  // No click comes first, so the keys arrive only if the field takes the focus on opening.
  Type("prod-eu");
  Frames(2);
  EXPECT_STREQ(C()->write.prod_text, "prod-eu");
  EXPECT_EQ(Click("Allow writes"), 33);
}

TEST_F(WriteReview, ExplainAnalyzeRunsOnceAfterClosing) {
  gui_analyze_review("SELECT * FROM t");
  Frames(kOpening);
  EXPECT_TRUE(Has("SELECT * FROM t"));
  EXPECT_EQ(Click("Run once"), 116);
  EXPECT_EQ(C()->modal[GUI_MODAL_EXPLAIN_ANALYZE], 0);
}

// Headless PNGs of the review in both themes (kept in VANTEL_SHOT_DIR when set): the approve
// button is filled with the theme's danger colour.
TEST_F(WriteReview, ScreenshotsShowTheDangerButtonInBothThemes) {
  vantel::testing::TempDir dir;
  const char* keep = getenv("VANTEL_SHOT_DIR");
  for (int dark : {1, 0}) {
    SCOPED_TRACE(dark);
    hob_set_theme_mode(ctx_, dark, 0);
    hob_theme_apply(ctx_);
    // Without motion no colour is caught halfway through an animation.
    hob_get_theme(ctx_)->motion = 0;
    C()->dialect = 2;
    Open(GUI_REVIEW_EDITS, "DELETE");
    gui_write_impact("3 pending edits in 2 rows, 1 row to delete / not written yet", "",
                     "Deletes 1 row by its key", "DELETE", "");
    C()->write.kind = GUI_REVIEW_EDITS;
    snprintf(C()->write.typed, sizeof(C()->write.typed), "DELETE");
    Frames(4);
    float x = 0, y = 0;
    // Reads the list of drawn texts, so it must come before the list is cleared below.
    ASSERT_TRUE(Find("Execute and commit", &x, &y));
    std::string path = (keep ? std::string(keep) : dir.path().string()) +
                       (dark ? "/review_dark.png" : "/review_light.png");
    gui_test_tap_clear();
    // Drawn once more by hand, so that the rendered frame holds the modal when it is saved; the
    // next frame begins only after that.
    gui_write_confirm_modal(ctx_);
    (void)hob_app_render(app_);
    ASSERT_TRUE(gui_save_screenshot(app_, path.c_str()));
    hob_app_begin_frame(app_);
    vantel::testing::Shot shot = vantel::testing::LoadShot(path);
    ASSERT_FALSE(shot.rgba.empty());
    // Image pixels per UI unit: an image 1600 wide for a viewport of 800 gives 2.
    float scale = static_cast<float>(shot.w) / hob_viewport_size(ctx_).x;
    uint32_t danger = hob_get_theme(ctx_)->colors[HOB_COL_DANGER];
    bool found = false;
    // The label's glyphs have another colour than the fill, so the scan runs up to 100 units to
    // both sides at the label's height until a pixel matches. Each channel may be off by up to 23.
    for (int dx = -100; dx <= 100 && !found; dx += 2) {
      const uint32_t p = shot.At(static_cast<int>((x + dx) * scale), static_cast<int>(y * scale));
      found =
          abs(static_cast<int>((p >> 16) & 0xFF) - static_cast<int>((danger >> 16) & 0xFF)) < 24 &&
          abs(static_cast<int>((p >> 8) & 0xFF) - static_cast<int>((danger >> 8) & 0xFF)) < 24 &&
          abs(static_cast<int>(p & 0xFF) - static_cast<int>(danger & 0xFF)) < 24;
    }
    EXPECT_TRUE(found);
    // Off and on again closes the review, so the second theme starts from a closed one.
    gui_write_state(0);
    gui_write_state(1);
  }
}

}  // namespace
