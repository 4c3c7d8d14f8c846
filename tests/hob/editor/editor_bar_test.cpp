// The editor's find / replace / go-to bar through keys, typing and clicks: the query from a
// selection, counting, replace all as one undo step, Enter walking and wrapping, the compact
// counter, and go to line.
#include <gtest/gtest.h>

#include <string>

#include "editor_widget_fixture.h"

namespace {

// Drives the bar as a user would: each test opens a text with the text area focused, presses a
// shortcut, types into the field that took the focus, then reads the selection, the drawn texts
// and the editor state. Searching moves the editor's own selection, so result.anchor tells which
// match is current. Escape, or a go-to that succeeds, closes the bar and hands the focus back to
// the text area.
class EditorBar : public hob_test::EditorWidgetTest {
 protected:
  void Open(const std::string& text) {
    SetText(text);
    Frames(2);
    Focus();
  }
  // Takes the rectangle from an earlier frame, so the control must have been built before. Move,
  // press and release each get their own frame. A failed ASSERT leaves only this helper, and the
  // calling test runs on.
  void Click(uint32_t id) {
    hob_prev_rect r = hob_rect_of(ctx, id);
    ASSERT_TRUE(r.known);
    hob_input_mouse_move(ctx, r.rect.x + r.rect.w / 2, r.rect.y + r.rect.h / 2);
    Frame();
    hob_input_mouse_button(ctx, 0, 1);
    Frame();
    hob_input_mouse_button(ctx, 0, 0);
    Frame();
  }
};

TEST_F(EditorBar, CtrlFTakesTheSelectedWordAndFocusesTheQuery) {
  Open("select name from users");
  hob_editor_set_selection(ctx, "query", 7, 11);
  Frame();
  Key(Letter('F'), HOB_MOD_CTRL);
  EXPECT_STREQ(State()->query, "name");
  EXPECT_EQ(State()->bar_mode, 1);
  EXPECT_EQ(hob_focused_id(ctx), BarId("find"));
  EXPECT_EQ(result.focused, 1);
  EXPECT_TRUE(Drew("1 of 1"));
  Key(HOB_KEY_ESCAPE);
  EXPECT_EQ(State()->bar_mode, 0);
  EXPECT_EQ(hob_focused_id(ctx), AreaId());
}

TEST_F(EditorBar, ReplaceAllIsOneUndoStep) {
  Open("aaaa");
  Key(Letter('H'), HOB_MOD_CTRL);
  EXPECT_EQ(hob_focused_id(ctx), BarId("find"));
  Type("aa");
  EXPECT_EQ(result.anchor, 0);
  EXPECT_EQ(result.caret, 2);  // incremental search selected the first match
  // Overlapping matches are counted: "aa" starts at 0, 1 and 2 in "aaaa".
  EXPECT_TRUE(Drew("1 of 3"));
  Key(HOB_KEY_TAB);
  EXPECT_EQ(hob_focused_id(ctx), BarId("replace"));
  Type("b");
  Click(hob_id(ctx, "Replace all"));
  // Replacing does not overlap: the matches at 0 and 2 each become "b".
  EXPECT_EQ(Text(), "bb");
  Frame();  // the counter was built before the button in the frame of the click
  EXPECT_TRUE(Drew("No results"));
  hob_set_focus(ctx, AreaId());
  Frame();
  Key(Letter('Z'), HOB_MOD_CTRL);
  EXPECT_EQ(Text(), "aaaa");
}

TEST_F(EditorBar, EnterWalksTheMatchesAndWrapsAfterTheLast) {
  Open("select 1; select 2; select 3");
  Key(Letter('F'), HOB_MOD_CTRL);
  Type("select");
  EXPECT_EQ(result.anchor, 0);
  Key(HOB_KEY_ENTER);
  // "select 1; " is 10 characters long, so the matches start at 0, 10 and 20.
  EXPECT_EQ(result.anchor, 10);
  Key(HOB_KEY_ENTER);
  EXPECT_EQ(result.anchor, 20);
  EXPECT_TRUE(Drew("3 of 3"));
  Key(HOB_KEY_ENTER);
  EXPECT_EQ(result.anchor, 0);
  Key(HOB_KEY_ENTER, HOB_MOD_SHIFT);
  EXPECT_EQ(result.anchor, 20);
}

TEST_F(EditorBar, TheCounterShortensBelow360Units) {
  Open("x x x x x x x");
  hob_editor_set_selection(ctx, "query", 2, 3);
  Frame();
  Key(Letter('H'), HOB_MOD_CTRL);
  // The selected x at offset 2 became the query and is the second of the seven.
  EXPECT_TRUE(Drew("2 of 7"));
  EXPECT_TRUE(Drew("Replace all"));
  width = 340;
  Frames(2);
  EXPECT_TRUE(Drew("2/7"));
  EXPECT_TRUE(Drew("All"));
  EXPECT_FALSE(Drew("2 of 7"));
}

TEST_F(EditorBar, GoToLineTakesLineAndColumnAndSaturates) {
  std::string text;
  for (int i = 1; i <= 30; i++) text += "line" + std::to_string(i) + " = 1;\n";
  text += "end";
  struct Case {
    const char* typed;
    int line, column;
    bool closes;
  } cases[] = {{"12:5", 12, 5, true},
               {"99999", 31, 1, true},
               {"99999999999999999999999", 31, 1, true},
               {"0", 1, 1, true},
               {"x", 0, 0, false}};
  for (const Case& c : cases) {
    Open(text);
    hob_editor_set_selection(ctx, "query", 40, 40);
    Frame();
    int before = result.line;
    Key(Letter('G'), HOB_MOD_CTRL);
    ASSERT_EQ(hob_focused_id(ctx), BarId("goto")) << c.typed;
    Type(c.typed);
    Key(HOB_KEY_ENTER);
    Frame();
    if (!c.closes) {
      EXPECT_EQ(result.line, before) << c.typed;
      EXPECT_EQ(State()->bar_mode, 2) << c.typed;
      Key(HOB_KEY_ESCAPE);
      continue;
    }
    EXPECT_EQ(result.line, c.line) << c.typed;
    EXPECT_EQ(result.column, c.column) << c.typed;
    EXPECT_EQ(State()->bar_mode, 0) << c.typed;
    EXPECT_EQ(hob_focused_id(ctx), AreaId()) << c.typed;
  }
}

}  // namespace
