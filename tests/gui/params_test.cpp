// The "Query parameters" dialog: names, carried values, Empty and NULL, and when Run may post.
#include <gtest/gtest.h>

#include <string>

#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui_fixture.h"

namespace {

// Names, context lines and value states are checked without drawing anything. The parser needs no
// GUI state, while the calls after gui_init work on the global g_gui until gui_destroy.
TEST(ParamsBlock, ParseAndNextUnfilled) {
  char names[GUI_PARAMS_MAX][GUI_PARAM_NAME];
  // Empty pieces between commas are skipped, so "a,,b," gives two names, not four.
  EXPECT_EQ(gui_params_parse("a,,b,", names), 2);
  EXPECT_STREQ(names[0], "a");
  EXPECT_STREQ(names[1], "b");
  std::string many;
  for (int i = 0; i < 20; ++i) many += "p" + std::to_string(i) + ",";
  EXPECT_EQ(gui_params_parse(many.c_str(), names), 16);
  // A 100-character name is cut to 63 plus the terminator. The parser still moves on to the next
  // comma, so x counts as the second name.
  EXPECT_EQ(gui_params_parse((std::string(100, 'n') + ",x").c_str(), names), 2);
  EXPECT_EQ(strlen(names[0]), 63u);

  gui_init(nullptr, 0);
  // The first argument is the action Run will post. Context lines pair with names by position: b
  // gets "line b", and c, which has no line, gets an empty string.
  EXPECT_EQ(gui_params_ask(3, "a,b,c", "line a\nline b"), 1);
  EXPECT_STREQ(g_gui.target->params.context[1], "line b");
  EXPECT_STREQ(g_gui.target->params.context[2], "");
  gui_params_set("a", "1", 0);
  gui_params_set("c", "", 0);  // empty text
  // The search wraps round: from index 2, c already counts as filled by its empty text, so the
  // answer is b at 1. With nothing left it is -1.
  EXPECT_EQ(gui_params_next_unfilled(2), 1);
  EXPECT_EQ(gui_params_next_unfilled(0), 1);
  gui_params_set("b", nullptr, 1);
  EXPECT_EQ(gui_params_next_unfilled(0), -1);
  EXPECT_EQ(gui_params_state("b"), 2);
  EXPECT_EQ(gui_params_state("c"), 1);
  EXPECT_STREQ(gui_params_value("c"), "");
  EXPECT_EQ(gui_params_state("zz"), 0);
  EXPECT_STREQ(gui_params_value("zz"), "");
  gui_destroy();
}

constexpr int kOpening = 40;  // frames of 1/60 s until the modal has faded in

class ParamsDialog : public vantel::testing::GuiApp {
 protected:
  void SetUp() override {
    GuiApp::SetUp();
    // Startup may leave a request and an action behind; both are cleared so that a later
    // gui_take_action sees just what the test caused.
    gui_request_finish();
    (void)gui_take_action();
    gui_test_tap_install(ctx_);
    hob_get_theme(ctx_)->motion = 0;  // animations jump to their end
  }
  // Builds the dialog for n frames; the taps hold the last one.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      gui_test_tap_clear();
      gui_params_dialog(ctx_);
      Step();
    }
  }
  // The k-th drawn text equal to text (0 = the first).
  bool Find(const char* text, int k, float* x, float* y) {
    // k goes down on equal texts only, because && skips the decrement otherwise. With k = 1 the
    // first match is passed over and the second returned.
    for (int i = 0; i < gui_test_tap_count(); ++i) {
      hob_tap_item t = gui_test_tap_get(i);
      if (strcmp(t.text, text) == 0 && k-- == 0) {
        *x = t.x + t.w / 2;
        *y = t.y + t.h / 2;
        return true;
      }
    }
    return false;
  }
  // Move, press and release each get their own frames, so the dialog sees them as separate steps.
  // A failed ASSERT leaves this helper only; the test goes on.
  void Click(const char* text, int k = 0) {
    float x = 0, y = 0;
    ASSERT_TRUE(Find(text, k, &x, &y)) << text;
    gui_test_mouse_move(ctx_, x, y);
    Frames(2);
    gui_test_mouse_button(ctx_, 0, 1);
    Frames(2);
    gui_test_mouse_button(ctx_, 0, 0);
    Frames(2);
  }
  void Type(const char* text) {
    gui_test_text(ctx_, text);
    Frames(2);
  }
  void Enter() {
    Press(HOB_KEY_ENTER, 0);
    Frames(2);
  }
  gui_params_block& P() { return g_gui.target->params; }
};

TEST_F(ParamsDialog, RunWaitsForEveryValueThenPostsOnce) {
  EXPECT_EQ(gui_params_ask(3, "a,,b,", "where a = :a\nand b = :b"), 1);
  Frames(kOpening);
  EXPECT_TRUE(TapHas(":a"));
  EXPECT_TRUE(TapHas(":b"));
  EXPECT_TRUE(TapHas("where a = :a"));
  EXPECT_TRUE(TapHas("Fill in :a, or check Empty or NULL."));
  Click("Run");
  EXPECT_EQ(gui_take_action(), 0);  // disabled
  EXPECT_EQ(P().open, 1);
  // The text lands in a without a click into its field, even after the click on the disabled Run.
  Type("paid");
  EXPECT_TRUE(TapHas("Fill in :b, or check Empty or NULL."));
  Enter();  // focus moves to b, nothing submits
  EXPECT_EQ(P().open, 1);
  EXPECT_EQ(gui_take_action(), 0);
  // Each parameter has its own Empty box, so index 1 is the one of b.
  Click("Empty", 1);
  EXPECT_EQ(gui_params_state("b"), 1);
  EXPECT_STREQ(gui_params_value("b"), "");
  EXPECT_FALSE(TapHas("Fill in :a, or check Empty or NULL."));
  Click("Run");
  EXPECT_EQ(P().open, 0);
  EXPECT_EQ(gui_take_action(), 3);
  // Reading the confirmation clears it, so one Run cannot be used twice.
  EXPECT_EQ(gui_params_take_confirmed(), 1);
  EXPECT_EQ(gui_params_take_confirmed(), 0);
  EXPECT_STREQ(gui_params_value("a"), "paid");
  EXPECT_EQ(g_gui.target->focus_request, GUI_PANEL_SQL);

  // Asking again keeps b's value and focuses the new c; NULL reads back as 2.
  gui_request_finish();
  EXPECT_EQ(gui_params_ask(3, "b,c", ""), 2);
  EXPECT_EQ(gui_params_state("b"), 1);
  EXPECT_EQ(gui_params_state("c"), 0);
  Frames(kOpening);
  Click("NULL", 1);
  EXPECT_EQ(gui_params_state("c"), 2);
  Click("Run");
  EXPECT_EQ(gui_take_action(), 3);
  EXPECT_EQ(gui_params_take_confirmed(), 1);
}

TEST_F(ParamsDialog, AValueThatFillsTheFieldIsNeverSent) {
  EXPECT_EQ(gui_params_ask(3, "a", ""), 1);
  Frames(kOpening);
  std::string big(5000, 'x');
  ASSERT_TRUE(hob_clipboard_set(ctx_, big.c_str()));
  Press(GUI_KEY_LETTER('V'), vantel::testing::kCtrl);
  Frames(2);
  // Of 5000 pasted characters 4095 fit beside the terminator. A full field may hold a cut value,
  // so its state stays 0 and Run stays disabled.
  EXPECT_EQ(strlen(P().values[0]), 4095u);
  EXPECT_TRUE(TapHas("At most 4 KiB; longer text is cut here"));
  EXPECT_EQ(gui_params_state("a"), 0);
  Click("Run");
  EXPECT_EQ(gui_take_action(), 0);
  EXPECT_EQ(gui_params_take_confirmed(), 0);
}

}  // namespace
