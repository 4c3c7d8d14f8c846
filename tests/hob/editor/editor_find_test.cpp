// Find, replace, the match counter and go to line on a real editor record and buffer.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "../hob_fixture.h"
#include "hob/editor/hob_editor.h"

namespace {

// Exercises searching, replacing and line jumps on an editor context without building the widget.
// Open loads the text and selection under id 9 and begins the editor; Query then writes the search
// and replacement straight into the state, where the commands read them. Query therefore has to
// follow an Open, since it goes through e.state. The state outlives a further Open, so an earlier
// query is still there afterwards.
class EditorFind : public hob_test::HobTest {
 protected:
  // A negative anchor means no selection. The text has to stay below 4096 bytes to keep a
  // terminating zero.
  void Open(const std::string& text, int32_t caret = 0, int32_t anchor = -1) {
    buffer.assign(4096, 0);
    memcpy(buffer.data(), text.data(), text.size());
    if (!ctx->in_frame) hob_begin_frame(ctx, 1.0f / 60.0f);
    hob_editor_state* st = hob_editor_state_of(ctx, 9);
    st->core.caret = caret;
    st->core.anchor = anchor < 0 ? caret : anchor;
    hob_editor_opts opts{};
    opts.tab_width = 4;
    hob_editor_begin(&e, ctx, 9, buffer.data(), 4096, &opts);
  }
  void Query(const char* q, const char* r = "") {
    strcpy(e.state->query, q);
    strcpy(e.state->replacement, r);
  }
  std::string Counter(int32_t compact) {
    char out[64];
    int32_t muted = 0;
    hob_editor_counter_text(&e, compact, out, sizeof out, &muted);
    return out;
  }
  int32_t Caret() const { return e.state->core.caret; }

  std::vector<char> buffer;
  hob_editor_ctx e{};
};

TEST_F(EditorFind, OpenFindTakesAShortOneLineSelection) {
  Open("select x from t", 7, 0);
  hob_editor_open_find(&e, 0);
  EXPECT_STREQ(e.state->query, "select ");
  EXPECT_EQ(e.state->bar_mode, 1);
  Open("a\nb", 3, 0);
  hob_editor_open_find(&e, 0);
  EXPECT_STREQ(e.state->query, "select ");  // a line break keeps the old query
  // A selection of 128 bytes is too long to become the query, so the old one stays, although the
  // bar still opens with its replace row.
  std::string long_text(128, 'q');
  Open(long_text, 128, 0);
  hob_editor_open_find(&e, 1);
  EXPECT_STREQ(e.state->query, "select ");
  EXPECT_EQ(e.state->replace_row, 1);
}

TEST_F(EditorFind, CountsOverlappingAndReplacesAllAsOneStep) {
  Open("aaaa");
  Query("aa", "b");
  // Counting lets matches overlap, at 0, 1 and 2, while replacing goes on after each match and so
  // changes only those at 0 and 2, giving "bb".
  EXPECT_EQ(hob_editor_count_matches(&e), 3);
  hob_editor_replace_all(&e);
  EXPECT_STREQ(e.text, "bb");
  hob_editor_undo(&e);
  EXPECT_STREQ(e.text, "aaaa");
}

TEST_F(EditorFind, NextWrapsPreviousWrapsAndCaseFolds) {
  Open("SELECT 1; select 2; Select 3");
  Query("select");
  // A found match is selected with the anchor at its start and the caret at its end. The three
  // matches here start at 0, 10 and 20.
  hob_editor_find_next(&e, 0, 1);
  EXPECT_EQ(e.state->core.anchor, 0);
  EXPECT_EQ(Caret(), 6);
  hob_editor_find_next(&e, 21, 1);  // past the last match: wraps to the first
  EXPECT_EQ(e.state->core.anchor, 0);
  hob_editor_find_next(&e, 0, -1);  // before the first: wraps to the last
  EXPECT_EQ(e.state->core.anchor, 20);
  // Case folding leaves non-ASCII letters alone: the capital at offset 0 does not match, the small
  // one at 3 does.
  EXPECT_EQ(hob_find_nocase("\xC3\x89t\xC3\xA9", 5, "\xC3\xA9", 2, 0, 5), 3);
}

TEST_F(EditorFind, CounterTexts) {
  Open("x x x x x x x");
  Query("x");
  EXPECT_EQ(Counter(0), "7 matches");
  // Searching from 1 selects the "x" at offset 2, the second match. The counter names a position
  // only while a match is selected, otherwise the total.
  hob_editor_find_next(&e, 1, 1);
  EXPECT_EQ(Counter(0), "2 of 7");
  EXPECT_EQ(Counter(1), "2/7");
  Query("zz");
  EXPECT_EQ(Counter(0), "No results");
  EXPECT_EQ(Counter(1), "0");
  Query("x x x x x x x");
  e.state->core.caret = e.state->core.anchor = 0;
  EXPECT_EQ(Counter(0), "1 match");
}

TEST_F(EditorFind, ReplaceOneReplacesTheSelectedMatchAndMovesOn) {
  Open("ab ab ab");
  Query("AB", "x");
  hob_editor_replace_one(&e);  // nothing selected: selects the first match
  EXPECT_STREQ(e.text, "ab ab ab");
  EXPECT_EQ(e.state->core.anchor, 0);
  // The match is selected now, so this call replaces it. The text shrinks by one byte, which puts
  // the next match at 2 instead of 3.
  hob_editor_replace_one(&e);
  EXPECT_STREQ(e.text, "x ab ab");
  EXPECT_EQ(e.state->core.anchor, 2);
}

TEST_F(EditorFind, GoToLine) {
  // Twenty numbered lines and "last" make 21, the line that larger numbers are clamped to.
  std::string text;
  for (int i = 1; i <= 20; ++i) text += "line " + std::to_string(i) + "\n";
  text += "last";
  struct Case {
    const char* input;
    int32_t ok;
    int32_t line;  // 1-based
    int32_t column;
  } cases[] = {
      {"12:5", 1, 12, 5},  {"12", 1, 12, 1},
      {"99999", 1, 21, 1}, {"99999999999999999999999", 1, 21, 1},  // saturates instead of wrapping
      {"0", 1, 1, 1},      {"  -3", 1, 1, 1},
      {"x", 0, 1, 1},
  };
  for (const Case& c : cases) {
    Open(text);
    // An accepted input closes the bar, setting the mode to 0; a refused one leaves both the mode
    // and the caret as they were.
    e.state->bar_mode = 2;
    EXPECT_EQ(hob_editor_goto(&e, c.input), c.ok) << c.input;
    int32_t line = hob_editor_line_of(&e, Caret());
    EXPECT_EQ(line + 1, c.line) << c.input;
    EXPECT_EQ(Caret() - hob_editor_line_start(&e, line) + 1, c.column) << c.input;
    EXPECT_EQ(e.state->bar_mode, c.ok ? 0 : 2) << c.input;
  }
}

}  // namespace
