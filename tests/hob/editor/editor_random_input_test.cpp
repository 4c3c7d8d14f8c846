// Random keys, typed text, clicks, drags and wheel turns on editors over a small fixed buffer
// (so edits run into the capacity), with vim mode, the bar and read-only switched on and off:
// the buffer stays terminated within capacity and the result stays within the text.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "editor_widget_fixture.h"

namespace {

using hob_test::EditorWidgetTest;

// Fuzzes one editor for six rounds of 400 steps, each step queuing one random input, running one
// frame and then checking the buffer and the returned result. The generator has a fixed seed, so a
// failing step comes back on the next run. Rounds share the context and the buffer; only the
// options and the starting text are set anew.
TEST_F(EditorWidgetTest, RandomInputKeepsTheTextAndResultConsistent) {
  static const char* kTexts[] = {"x", "(", ")", "'", "{", "}", "\t", "é", "sel", "€"};
  static const int32_t kKeys[] = {
      HOB_KEY_LEFT,   HOB_KEY_RIGHT,     HOB_KEY_UP,  HOB_KEY_DOWN,   HOB_KEY_BACKSPACE,
      HOB_KEY_DELETE, HOB_KEY_ENTER,     HOB_KEY_TAB, HOB_KEY_ESCAPE, HOB_KEY_HOME,
      HOB_KEY_END,    HOB_KEY_PAGE_DOWN, Letter('Z'), Letter('F'),    Letter('G'),
      Letter('H'),    Letter('I'),       Letter('W'), Letter('D'),    HOB_KEY_SLASH};
  // Zero fills three of the six slots, so about half of the key presses carry no modifier.
  static const uint32_t kMods[] = {0, 0, 0, HOB_MOD_SHIFT, HOB_MOD_CTRL, HOB_MOD_ALT};
  std::mt19937 rng(7);
  std::vector<char> small(64, 0);
  for (int round = 0; round < 6; round++) {
    opts = {};
    opts.language = round % 2 ? "sql" : "json";
    // Vim mode is on in rounds 1 and 4, and read-only in round 5 alone, which is a SQL round
    // without vim.
    opts.vim_mode = round % 3 == 1;
    opts.read_only = round == 5;
    opts.auto_close = 1;
    std::memset(small.data(), 0, small.size());
    // The text takes 20 of the 64 bytes, leaving 43 for typing beside the terminator.
    std::strcpy(small.data(), "select (1);\n{\"a\": 2}");
    for (int step = 0; step < 400; step++) {
      switch (rng() % 6) {
        case 0:
          hob_input_text(ctx, kTexts[rng() % 10]);
          break;
        case 1:
        case 2: {
          uint32_t mods = kMods[rng() % 6];
          int32_t key = kKeys[rng() % 20];
          hob_input_key(ctx, 0, 0, mods);
          hob_input_key(ctx, key, 1, mods);
          hob_input_key(ctx, key, 0, mods);
          hob_input_key(ctx, 0, 0, 0);
          break;
        }
        case 3:
          hob_input_mouse_move(ctx, static_cast<float>(rng() % 720),
                               static_cast<float>(rng() % 520));
          break;
        case 4:
          // Press or release is drawn at random, so a button can stay down over many steps and the
          // mouse moves in between become drags.
          hob_input_mouse_button(ctx, 0, static_cast<int32_t>(rng() % 2));
          break;
        default:
          // The cast to int comes before the subtraction: rng() is unsigned, and 0 - 2 would wrap
          // to a huge value instead of giving the range -2 to 2.
          hob_input_scroll(ctx, 0, static_cast<float>(static_cast<int>(rng() % 5) - 2));
          break;
      }
      hob_begin_frame(ctx, 1.0f / 60.0f);
      hob_editor_result r =
          hob_editor(ctx, "random", small.data(), static_cast<int32_t>(small.size()), &opts);
      hob_end_frame(ctx);
      size_t len = strnlen(small.data(), small.size());
      // strnlen returns the full 64 when it finds no terminator, so a strict less-than proves
      // there is one.
      ASSERT_LT(len, small.size());
      ASSERT_EQ(r.length, static_cast<int32_t>(len));
      ASSERT_GE(r.caret, 0);
      ASSERT_LE(r.caret, r.length);
      ASSERT_GE(r.anchor, 0);
      ASSERT_LE(r.anchor, r.length);
      ASSERT_GE(r.line, 1);
      ASSERT_LE(r.line, r.line_count);
      if (opts.read_only) {
        ASSERT_STREQ(small.data(), "select (1);\n{\"a\": 2}");
      }
    }
  }
}

}  // namespace
