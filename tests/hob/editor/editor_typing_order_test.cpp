// The code editor applies the keys and text of one frame in the order they arrived, and never
// types the text of a shortcut another widget took.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor_widget_fixture.h"

namespace {

using hob_test::EditorWidgetTest;

class EditorTypingOrder : public EditorWidgetTest {
 protected:
  // A letter's press with its text, as a window sends them; no frame between.
  void Chars(const char* text) {
    for (const char* p = text; *p; ++p) {
      char one[2] = {*p, 0};
      int32_t key = *p >= 'a' && *p <= 'z' ? Letter(static_cast<char>(*p - 32)) : 0;
      hob_input_key(ctx, key, 1, 0);  // 0: a key without a code, as a window sends it
      hob_input_text(ctx, one);
      hob_input_key(ctx, key, 0, 0);
    }
  }
  void Down(int32_t key, uint32_t mods = 0, const char* text = nullptr) {
    hob_input_key(ctx, 0, 0, mods);
    hob_input_key(ctx, key, 1, mods);
    if (text) hob_input_text(ctx, text);
    hob_input_key(ctx, key, 0, mods);
    hob_input_key(ctx, 0, 0, 0);
  }
};

TEST_F(EditorTypingOrder, EnterAndBackspaceBetweenCharactersOfOneFrame) {
  Focus();
  Chars("ab");
  Down(HOB_KEY_ENTER);
  Chars("cd");
  Down(HOB_KEY_ENTER);
  Chars("ex");
  Down(HOB_KEY_BACKSPACE);
  Chars("f");
  Frame();
  EXPECT_EQ(Text(), "ab\ncd\nef");
  const std::vector<std::string> seen = {"",           "a",         "ab",       "ab\n",
                                         "ab\nc",      "ab\ncd",    "ab\ncd\n", "ab\ncd\ne",
                                         "ab\ncd\nex", "ab\ncd\nef"};
  for (int i = 0; i < 12 && !Text().empty(); ++i) {
    Key(Letter('Z'), HOB_MOD_CTRL);
    EXPECT_NE(std::find(seen.begin(), seen.end(), Text()), seen.end()) << Text();
  }
  EXPECT_EQ(Text(), "");
}

TEST_F(EditorTypingOrder, ArrowsAndHomeBetweenCharacters) {
  Focus();
  Chars("bc");
  Down(HOB_KEY_HOME);
  Chars("a");
  Down(HOB_KEY_END);
  Chars("d");
  Down(HOB_KEY_LEFT);
  Down(HOB_KEY_DELETE);
  Frame();
  EXPECT_EQ(Text(), "abc");
}

// An editor that defers Tab and Enter (a completion list over it) applies the text typed before
// them, then in the next frame finds them first, with what followed still after them; a widget
// before the editor may take them there.
TEST_F(EditorTypingOrder, DeferredTabAndEnterComeFirstInTheNextFrame) {
  opts.defers_tab_enter = 1;
  struct Case {
    int32_t key;
    bool taken;  // a widget before the editor takes the key in the next frame
    const char* first;
    const char* next;
  } cases[] = {
      {HOB_KEY_ENTER, false, "ab", "ab\nc"},
      {HOB_KEY_ENTER, true, "ab", "abc"},
      {HOB_KEY_TAB, true, "ab", "abc"},
  };
  for (const Case& k : cases) {
    before = nullptr;
    Focus();
    Key(Letter('A'), HOB_MOD_CTRL);
    Key(HOB_KEY_BACKSPACE);
    ASSERT_EQ(Text(), "");
    Chars("ab");
    Down(k.key);
    Chars("c");
    Frame();
    EXPECT_EQ(Text(), k.first);
    bool first = false;
    before = [&] {
      first = hob_key_pressed_first(ctx, k.key, 0) != 0;
      if (k.taken) (void)hob_key_consume(ctx, k.key, 0);
    };
    Frame();
    EXPECT_TRUE(first) << k.key;
    EXPECT_EQ(Text(), k.next) << k.key << (k.taken ? " taken" : "");
  }
}

TEST_F(EditorTypingOrder, TheDigitOfATabSwitchIsNotTyped) {
  SetText("SELECT 1 LIMIT 10;");
  int taken = 0;
  before = [&] { taken += hob_key_consume(ctx, HOB_KEY_0 + 1, HOB_MOD_ALT); };
  Focus();
  Down(HOB_KEY_END, HOB_MOD_CTRL);
  Down(HOB_KEY_0 + 1, HOB_MOD_ALT, "1");
  Frame();
  Frame();
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(Text(), "SELECT 1 LIMIT 10;");
}

}  // namespace
