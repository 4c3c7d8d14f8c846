// The SQL scratchpad panel headless: typing, the statement band, Ctrl+Enter through the run
// request, the size limit of a draft and the error mark.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui_fixture.h"
#include "hob/widgets/hob_floating.h"

namespace {

using vantel::testing::kCtrl;

uint32_t Pixel(const std::vector<uint8_t>& px, int x, int y) {
  const uint8_t* p = &px[(static_cast<size_t>(y) * 1440 + static_cast<size_t>(x)) * 4];
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}

class EditorPanel : public vantel::testing::GuiApp {
 protected:
  void SetUp() override {
    GuiApp::SetUp();
    hob_get_theme(ctx_)->motion = 0;
    gui_request_finish();
    (void)gui_take_action();
    gui_conn_set_database("main");
    c_ = g_gui.target;
    ASSERT_TRUE(gui_draft_create(0, "", 0));
    gui_focus_panel(ctx_, GUI_PANEL_SQL);
    Frames(3);
  }
  // The run request step the main frame takes after its panels (posts the run action).
  void RunRequest() {
    int kind = c_->run_request;
    if (!kind) return;
    c_->run_request = 0;
    if (!(c_->writing && (kind == 1 || kind == 4))) gui_activate_tab(ctx_, gui_query_tab());
    gui_post_action(kind == 2 ? 31 : kind == 3 ? 115 : kind == 4 ? 46 : 3);
  }
  void Build() {
    gui_shortcuts_handle(ctx_);
    gui_editor_panel(ctx_);
    RunRequest();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      Build();
      Step();
    }
  }
  // Builds and draws one frame and reads its pixels (saved as PNG when VANTEL_SHOT_DIR is set).
  std::vector<uint8_t> Shot(const char* name) {
    Build();
    (void)hob_app_render(app_);
    std::vector<uint8_t> px(1440u * 900u * 4u);
    EXPECT_TRUE(hob_app_read_pixels(app_, px.data(), 1440, 900));
    if (const char* dir = getenv("VANTEL_SHOT_DIR"))
      (void)gui_save_screenshot(app_, (std::string(dir) + "/" + name).c_str());
    hob_app_begin_frame(app_);
    return px;
  }
  // The band under the caret, as the scanner reports it for the active draft.
  std::string Band() {
    int start = -1, end = -1;
    gui_scan_statement_at(&c_->drafts.scan[c_->current_draft], gui_query(), gui_editor_cursor(),
                          &start, &end);
    return start < 0 ? "" : std::string(gui_query() + start, static_cast<size_t>(end - start));
  }
  gui_conn* c_ = nullptr;
};

// The header's captions (Explain, Run, the Draft menu and its arrow) sit on the centre line of
// the new-draft button beside the draft tabs.
TEST_F(EditorPanel, HeaderCaptionsShareTheCentreLineOfTheNewDraftButton) {
  gui_test_tap_install(ctx_);
  gui_test_tap_clear();
  Frames(1);
  auto centre = [](const char* text) {
    for (int i = 0; i < gui_test_tap_count(); ++i) {
      hob_tap_item t = gui_test_tap_get(i);
      if (std::string(t.text) == text) return t.y + t.h / 2;
    }
    ADD_FAILURE() << text << " is not drawn";
    return 0.0f;
  };
  float plus = centre("\xee\x84\xbd");
  for (const char* caption : {"Explain", "Run", "Draft"})
    EXPECT_NEAR(centre(caption), plus, 1.0f) << caption;
}

TEST_F(EditorPanel, CtrlEnterRunsTheStatementUnderTheCaret) {
  gui_test_text(ctx_, "select 1;");
  Frames(2);
  std::vector<uint8_t> single = Shot("editor-one-statement.png");  // one statement: no band
  gui_test_text(ctx_, " select 2");
  Frames(2);
  ASSERT_STREQ(gui_query(), "select 1; select 2");
  EXPECT_EQ(gui_editor_cursor(), 18);
  EXPECT_EQ(gui_editor_anchor(), 18);
  EXPECT_EQ(Band(), "select 2");
  EXPECT_EQ(c_->drafts.rec[0].dirty, 1);
  std::vector<uint8_t> two = Shot("editor-one-line.png");
  // The band's bar at the left edge of the text area, on the first line.
  int changed = 0;
  for (int y = 50; y < 75; ++y)
    for (int x = 40; x < 54; ++x) changed += Pixel(single, x, y) != Pixel(two, x, y);
  EXPECT_GT(changed, 10);
  Press(HOB_KEY_ENTER, kCtrl);
  Frames(1);
  EXPECT_EQ(gui_take_action(), 3);
  EXPECT_STREQ(gui_query(), "select 1; select 2");  // Ctrl+Enter typed nothing
  EXPECT_EQ(gui_editor_cursor(), 18);
  gui_request_finish();
  gui_write_state(1);
  Press(HOB_KEY_ENTER, kCtrl);
  Frames(1);
  EXPECT_EQ(gui_take_action(), 35);
}

TEST_F(EditorPanel, TheBandCoversTheLinesOfTheStatement) {
  const char* lines[] = {"select 1;", "select", "  2"};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      Press(HOB_KEY_ENTER, 0);
      Frames(1);
    }
    gui_test_text(ctx_, lines[i]);
    Frames(2);
  }
  ASSERT_STREQ(gui_query(), "select 1;\nselect\n  2");
  EXPECT_EQ(Band(), "select\n  2");
  std::vector<uint8_t> band = Shot("editor-band.png");
  // Move the caret into the first statement: the band leaves lines 2 and 3.
  Press(HOB_KEY_UP, 0);
  Press(HOB_KEY_UP, 0);
  Frames(2);
  EXPECT_EQ(Band(), "select 1;");
  std::vector<uint8_t> first = Shot("editor-band-first.png");
  // Far right of the text area, on the second line (no text, not the caret line in the first
  // shot): band fill there only while the band covers it.
  int x = 1400, y2 = 0, y1 = 0;
  // Lines are 21 px (13 x 1.6) below the text top (the area starts under the 36 px header).
  for (int y = 50; y < 200; ++y)
    if (Pixel(band, x, y) != Pixel(first, x, y)) {
      if (!y2) y2 = y;
      y1 = y;
    }
  EXPECT_GT(y2, 0) << "the band changed nothing on screen";
  EXPECT_GT(y1 - y2, 20) << "the band spans more than one line";
}

TEST_F(EditorPanel, AnEditPastThirtyTwoMiBIsRefused) {
  std::string big;
  big.reserve(33554432);
  while (big.size() < 33554432) big += std::string(1023, 'a') + "\n";
  big.resize(33554432);
  ASSERT_TRUE(gui_draft_create(0, big.c_str(), 0));
  EXPECT_EQ(gui_draft_capacity(), 33554433u);
  gui_focus_panel(ctx_, GUI_PANEL_SQL);
  Frames(2);
  gui_test_text(ctx_, "x");
  Frames(2);
  EXPECT_EQ(strlen(gui_query()), 33554432u);
  bool toast = false;
  for (int i = 0; i < hob_toast_count(ctx_); ++i)
    toast |= std::string(hob_toast_at(ctx_, i)->message) ==
             "A draft holds up to 32 MiB of SQL; that edit would not fit.";
  EXPECT_TRUE(toast);
}

TEST_F(EditorPanel, TheConnectionKnowsWhenVimModeTypes) {
  Frames(1);
  EXPECT_EQ(c_->vim_insert, 1);  // without Vim mode typing always edits
  c_->vim_mode = 1;
  Frames(2);
  EXPECT_EQ(c_->vim_insert, 0);
  const int i = HOB_KEY_A + ('I' - 'A');
  gui_test_key(ctx_, i, 1, 0);
  gui_test_key(ctx_, i, 0, 0);
  Frames(2);
  EXPECT_EQ(c_->vim_insert, 1);
}

TEST_F(EditorPanel, TypingDropsTheErrorMark) {
  gui_test_text(ctx_, "select nope");
  Frames(2);
  gui_sql_error_at(0, "select nope", 1, 8);
  Frames(2);
  EXPECT_NE(c_->drafts.mark.serial, 0);
  EXPECT_EQ(gui_editor_cursor(), 7);  // the caret went to the error
  gui_test_text(ctx_, "x");
  Frames(2);
  EXPECT_EQ(c_->drafts.mark.serial, 0);
}

TEST_F(EditorPanel, IncrementalBandMatchesAFullScanWhileTyping) {
  std::string script;
  for (int i = 0; i < 50; ++i) script += "select " + std::to_string(i) + ";\n";
  ASSERT_TRUE(gui_draft_create(0, script.c_str(), 0));
  c_->drafts.editor.caret = c_->drafts.editor.anchor = static_cast<int>(script.size() / 2);
  gui_focus_panel(ctx_, GUI_PANEL_SQL);
  Frames(2);
  for (const char* typed : {"x", "'", ";", "'", " ", "/*", "*/"}) {
    gui_test_text(ctx_, typed);
    Frames(1);
    gui_scan_state full{};
    gui_scan_update(&full, 1, 0, gui_query(), static_cast<int>(strlen(gui_query())), -1, 0);
    const gui_scan_state& inc = c_->drafts.scan[0];
    ASSERT_EQ(inc.count, full.count) << typed;
    for (int i = 0; i < full.count; ++i)
      ASSERT_EQ(inc.boundaries[i].position, full.boundaries[i].position) << typed;
    gui_scan_free(&full);
  }
}

}  // namespace
