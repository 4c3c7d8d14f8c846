// Keys and text that reach a field within one frame are applied in the order they arrived, text
// that came with a shortcut another widget took is never typed, and what follows a key that
// moves the focus lands in the field that then has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "text_field_fixture.h"

namespace {

using hob_test::FieldTest;

// One key press, or typed text when key is 0; a letter's press comes with its text, as a
// window sends them.
struct Input {
  int32_t key;
  const char* text;
  uint32_t mods;
};

Input Chars(const char* text) { return {0, text, 0}; }
Input Hit(int32_t key, uint32_t mods = 0) { return {key, nullptr, mods}; }

class TypingOrder : public FieldTest {
 protected:
  void Build() {
    hob_text_field_opts o{};
    o.submit_on_enter = submit;
    o.leaves_escape = leaves_escape;
    bits = multi ? hob_text_area(ctx, "f", buf, sizeof(buf), &o)
                 : hob_text_field(ctx, "f", buf, sizeof(buf), &o);
    if (second) (void)hob_text_field(ctx, "g", other, sizeof(other), &o);
  }
  void Run() {
    Frame([&] {
      if (before) before();
      Build();
      if (after) after();
    });
  }
  void Focus() {
    Run();
    hob_set_focus(ctx, hob_id(ctx, "f"));
    Run();
  }
  // Feeds every input before one frame.
  void OneFrame(const std::vector<Input>& inputs) {
    for (const Input& in : inputs) {
      if (in.key == 0) {
        for (const char* p = in.text; *p; ++p) {
          char one[2] = {*p, 0};
          bool upper = *p >= 'A' && *p <= 'Z';
          uint32_t mods = upper ? HOB_MOD_SHIFT : 0;
          int32_t key = upper ? Letter(*p) : *p >= 'a' && *p <= 'z' ? Letter(char(*p - 32)) : 0;
          hob_input_key(ctx, key, 1, mods);  // 0: a key without a code, as a window sends it
          hob_input_text(ctx, one);
          hob_input_key(ctx, key, 0, 0);
        }
        continue;
      }
      if (in.mods) Mods(in.mods);
      hob_input_key(ctx, in.key, 1, in.mods);
      if (in.text) hob_input_text(ctx, in.text);
      hob_input_key(ctx, in.key, 0, in.mods);
      if (in.mods) Mods(0);
    }
    Run();
  }

  char buf[64] = {};
  char other[64] = {};
  bool multi = false, second = false;
  uint8_t submit = 0, leaves_escape = 0;
  uint32_t bits = 0;
  std::function<void()> before, after;
};

TEST_F(TypingOrder, KeysBetweenCharactersOfOneFrameLandWhereTheyWereTyped) {
  struct Case {
    bool area;
    std::vector<Input> inputs;
    const char* want;
  } cases[] = {
      {true,
       {Chars("ab"), Hit(HOB_KEY_ENTER), Chars("cd"), Hit(HOB_KEY_ENTER), Chars("ex"),
        Hit(HOB_KEY_BACKSPACE), Chars("f")},
       "ab\ncd\nef"},
      {true, {Chars("line on"), Hit(HOB_KEY_ENTER), Chars("eline two")}, "line on\neline two"},
      {false,
       {Chars("ab"), Hit(HOB_KEY_LEFT), Chars("X"), Hit(HOB_KEY_END), Chars("cd"),
        Hit(HOB_KEY_BACKSPACE), Chars("e")},
       "aXbce"},
      {false,
       {Chars("abc"), Hit(HOB_KEY_HOME), Hit(HOB_KEY_DELETE), Chars("z"),
        Hit(Letter('A'), HOB_MOD_CTRL), Chars("q")},
       "q"},
  };
  for (const Case& c : cases) {
    std::memset(buf, 0, sizeof(buf));
    multi = c.area;
    Focus();
    OneFrame(c.inputs);
    EXPECT_STREQ(buf, c.want) << (c.area ? "text area" : "field");
  }
}

TEST_F(TypingOrder, UndoAfterOneFrameRestoresOnlyTextsThatCameOnTheWay) {
  multi = true;
  Focus();
  OneFrame({Chars("line one"), Hit(HOB_KEY_ENTER), Chars("line two")});
  ASSERT_STREQ(buf, "line one\nline two");
  const std::vector<std::string> seen = {"", "line one", "line one\n", "line one\nline two"};
  for (int i = 0; i < 6 && buf[0]; ++i) {
    OneFrame({Hit(HOB_KEY_Z, HOB_MOD_CTRL)});
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::string(buf)), seen.end()) << buf;
  }
  EXPECT_STREQ(buf, "");
}

TEST_F(TypingOrder, TheDigitOfAShortcutAnotherWidgetTookIsNotTyped) {
  int taken = 0;
  auto take = [&] { taken += hob_key_consume(ctx, HOB_KEY_0 + 1, HOB_MOD_ALT); };
  for (bool taker_first : {true, false}) {
    std::strcpy(buf, "LIMIT 10;");
    taken = 0;
    before = taker_first ? std::function<void()>(take) : nullptr;
    after = taker_first ? nullptr : std::function<void()>(take);
    Focus();
    OneFrame({Hit(HOB_KEY_END), {HOB_KEY_0 + 1, "1", HOB_MOD_ALT}, Chars("x")});
    Run();  // nor does a later frame type it
    EXPECT_EQ(taken, 1);
    EXPECT_STREQ(buf, "LIMIT 10;x") << (taker_first ? "taken before" : "taken after");
  }
}

TEST_F(TypingOrder, AnAltDigitNoWidgetTakesStillTypesItsText) {
  std::strcpy(buf, "a");
  Focus();
  OneFrame({Hit(HOB_KEY_END), {HOB_KEY_0 + 2, "2", HOB_MOD_ALT}});
  Run();
  EXPECT_STREQ(buf, "a2");
}

// A text area that submits on Enter: the submit comes with what was typed before the Enter, and
// what followed it in the frame is typed in the next one. Shift+Enter starts a line.
TEST_F(TypingOrder, EnterSubmitsATextAreaWithWhatCameBeforeIt) {
  struct Case {
    std::vector<Input> inputs;
    const char* submitted;
    const char* next;
  } cases[] = {
      {{Chars("question 10"), Hit(HOB_KEY_ENTER)}, "question 10", "question 10"},
      {{Chars("question 1"), Hit(HOB_KEY_ENTER), Chars("0")}, "question 1", "question 10"},
      {{Chars("a"), Hit(HOB_KEY_ENTER, HOB_MOD_SHIFT), Chars("bx"), Hit(HOB_KEY_BACKSPACE),
        Hit(HOB_KEY_ENTER), Chars("c")},
       "a\nb",
       "a\nbc"},
  };
  multi = true;
  submit = 1;
  for (const Case& c : cases) {
    std::memset(buf, 0, sizeof(buf));
    Focus();
    OneFrame(c.inputs);
    EXPECT_TRUE(bits & HOB_TEXT_SUBMITTED) << c.submitted;
    EXPECT_STREQ(buf, c.submitted);
    Run();
    EXPECT_FALSE(bits & HOB_TEXT_SUBMITTED) << c.submitted;
    EXPECT_STREQ(buf, c.next);
  }
  // Without the option Enter starts a line and submits nothing.
  submit = 0;
  std::memset(buf, 0, sizeof(buf));
  Focus();
  OneFrame({Chars("a"), Hit(HOB_KEY_ENTER), Chars("b")});
  EXPECT_FALSE(bits & HOB_TEXT_SUBMITTED);
  EXPECT_STREQ(buf, "a\nb");
}

// A field that leaves Esc to its caller stops at it: the caller sees the Esc with the text typed
// before it in place, and the text after it is typed in the next frame.
TEST_F(TypingOrder, EscLeftToTheCallerComesAfterTheTextBeforeIt) {
  leaves_escape = 1;
  std::string at_escape;
  int escapes = 0;
  after = [&] {
    if (!hob_key_consume(ctx, HOB_KEY_ESCAPE, 0)) return;
    ++escapes;
    at_escape = buf;
  };
  for (bool area : {false, true}) {
    multi = area;
    std::memset(buf, 0, sizeof(buf));
    escapes = 0;
    Focus();
    OneFrame({Chars("ab"), Hit(HOB_KEY_ESCAPE), Chars("cd")});
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(at_escape, "ab") << (area ? "text area" : "field");
    EXPECT_STREQ(buf, "ab");
    Run();
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(hob_focused_id(ctx), hob_id(ctx, "f"));
  }
}

TEST_F(TypingOrder, TextAfterTabGoesToTheNextField) {
  second = true;
  Focus();
  OneFrame({Chars("ab"), Hit(HOB_KEY_TAB), Chars("cd")});
  Run();
  EXPECT_STREQ(buf, "ab");
  EXPECT_STREQ(other, "cd");
}

}  // namespace
