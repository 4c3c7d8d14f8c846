// Keyboard caret movement through real key input.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "../hob_fixture.h"
#include "hob/editor/hob_editor.h"

namespace {

// Feeds key presses to the caret code without building the editor widget. Press queues the keys,
// opens a frame, places the caret in the state with id 3, and lets hob_editor_begin and
// hob_editor_move_caret work on that same state. It returns the new caret offset, with the anchor
// and the page step left in members. The state outlives a call, so a negative caret would go on
// from the last position.
class EditorCaret : public hob_test::HobTest {
 protected:
  // One frame with the given key presses; returns the caret and leaves the anchor in anchor.
  int32_t Press(const char* text, int32_t caret, std::vector<std::pair<int32_t, uint32_t>> keys,
                int32_t view_lines = 10) {
    // Zero filling also terminates the text, which must stay shorter than 4096 bytes.
    buffer.assign(4096, 0);
    memcpy(buffer.data(), text, strlen(text));
    for (auto [key, mods] : keys) {
      hob_input_key(ctx, key, 1, mods);
      hob_input_key(ctx, key, 0, mods);
    }
    hob_begin_frame(ctx, 1.0f / 60.0f);
    hob_editor_state* st = hob_editor_state_of(ctx, 3);
    if (caret >= 0) st->core.caret = st->core.anchor = caret;
    hob_editor_opts opts{};
    opts.tab_width = 4;
    hob_editor_begin(&e, ctx, 3, buffer.data(), 4096, &opts);
    hob_editor_move_caret(&e, view_lines, &paged);
    anchor = e.state->core.anchor;
    int32_t result = e.state->core.caret;
    hob_end_frame(ctx);
    return result;
  }
  std::vector<char> buffer;
  hob_editor_ctx e{};
  int32_t anchor = 0, paged = 0;
};

TEST_F(EditorCaret, MovesByCharacterWordLineAndEnds) {
  EXPECT_EQ(Press("ab cd", 0, {{HOB_KEY_RIGHT, 0}, {HOB_KEY_RIGHT, 0}}), 2);
  // Ctrl Right stops at the end of "ab", before the blank.
  EXPECT_EQ(Press("ab cd", 0, {{HOB_KEY_RIGHT, HOB_MOD_CTRL}}), 2);
  EXPECT_EQ(Press("ab cd", 1, {{HOB_KEY_RIGHT, HOB_MOD_SHIFT}}), 2);
  EXPECT_EQ(anchor, 1);
  // Home goes to the first non-blank at 2, and from there to column 0.
  EXPECT_EQ(Press("  ab", 3, {{HOB_KEY_HOME, 0}}), 2);
  EXPECT_EQ(Press("  ab", 2, {{HOB_KEY_HOME, 0}}), 0);
  EXPECT_EQ(Press("a\nb", 0, {{HOB_KEY_END, HOB_MOD_CTRL}}), 3);
  // The desired column survives a short line in between.
  EXPECT_EQ(Press("abcd\nx\nabcd", 3, {{HOB_KEY_DOWN, 0}, {HOB_KEY_DOWN, 0}}), 10);
  EXPECT_EQ(Press("ab\ncd", 4, {{HOB_KEY_DOWN, 0}}), 5);  // below the last line: text end
  EXPECT_EQ(Press("ab\ncd", 1, {{HOB_KEY_UP, 0}}), 0);
}

TEST_F(EditorCaret, PageMovesAndSelectAll) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line\n";
  int32_t caret = Press(text.c_str(), 0, {{HOB_KEY_PAGE_DOWN, 0}}, 5);
  // A page is one line less than the view: 4 lines of 5 characters, so offset 20.
  EXPECT_EQ(caret, 4 * 5);
  EXPECT_EQ(paged, 4);
  EXPECT_EQ(Press("abc", 1, {{HOB_KEY_A, HOB_MOD_CTRL}}), 3);
  EXPECT_EQ(anchor, 0);
}

}  // namespace
