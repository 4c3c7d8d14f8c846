// Edit commands on the editor's text model, scripted against a real context and buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../hob_fixture.h"
#include "hob/editor/editor_store.h"
#include "hob/editor/hob_editor.h"

namespace {

// Runs the edit commands straight on one hob_editor_ctx, without building the widget, and compares
// text, caret and selection as a single marked string. Open turns such a string into a zeroed
// buffer and a caret and anchor in the state kept under id 7, then begins the editor over them. A
// command then changes e, and Shown writes the outcome back in the same notation. Open has to come
// first in a test, because the commands and Shown work through what it sets in e. Calling it again
// starts the next case with a fresh buffer but the same state record.
class EditorCommands : public hob_test::HobTest {
 protected:
  // Starts a frame over text; "|" marks the caret, an optional "^" the anchor.
  void Open(const std::string& marked, int32_t capacity = 4096, uint8_t auto_close = 1) {
    // The marks never enter text, so each offset is simply the length gathered so far: "^ab|c"
    // gives the text "abc", anchor 0 and caret 2.
    std::string text;
    int32_t caret = -1, anchor = -1;
    for (char c : marked) {
      if (c == '|')
        caret = static_cast<int32_t>(text.size());
      else if (c == '^')
        anchor = static_cast<int32_t>(text.size());
      else
        text += c;
    }
    // Zeros up to the capacity terminate the text, which therefore has to be shorter than the
    // capacity.
    buffer.assign(static_cast<size_t>(capacity), 0);
    memcpy(buffer.data(), text.data(), text.size());
    if (!ctx->in_frame) hob_begin_frame(ctx, 1.0f / 60.0f);
    hob_editor_opts opts{};
    opts.tab_width = 4;
    opts.auto_close = auto_close;
    hob_editor_state* st = hob_editor_state_of(ctx, 7);
    // Without "|" the caret goes to the end of the text, and without "^" the anchor joins the
    // caret, which means no selection.
    st->core.caret = caret < 0 ? static_cast<int32_t>(text.size()) : caret;
    st->core.anchor = anchor < 0 ? st->core.caret : anchor;
    hob_editor_begin(&e, ctx, 7, buffer.data(), capacity, &opts);
  }
  // The text with "|" at the caret and "^" at the anchor when they differ.
  std::string Shown() const {
    std::string out(e.text, static_cast<size_t>(e.length));
    int32_t c = e.state->core.caret, a = e.state->core.anchor;
    if (a != c) {
      // The later mark goes in first, so that the earlier offset still fits: with anchor 0 and
      // caret 3, "abc" becomes "abc|" and then "^abc|".
      out.insert(static_cast<size_t>(c > a ? c : a), c > a ? "|" : "^");
      out.insert(static_cast<size_t>(c > a ? a : c), c > a ? "^" : "|");
    } else {
      out.insert(static_cast<size_t>(c), "|");
    }
    return out;
  }
  void Type(const char* s) {
    hob_editor_type_paired(&e, s, static_cast<int32_t>(strlen(s)), HOB_INDENT_BRACES, e.auto_close);
  }

  std::vector<char> buffer;
  hob_editor_ctx e{};
};

// An opener gets its partner at the end of the text or before a closer, but not before a letter,
// and a quote right after a word stays single. Around a selection the pair wraps it and the
// selection stays. Typing a closer that already stands at the caret steps over it, which is why
// the typed "a" in quotes ends with two quotes and not three.
TEST_F(EditorCommands, AutoPairing) {
  struct Case {
    const char* before;
    const char* typed;
    const char* after;
  } cases[] = {
      {"|abc", "(", "(|abc"},
      {"abc|", "(", "abc(|)"},
      {"f|)", "(", "f(|))"},
      {"^abc|", "[", "[^abc|]"},
      {"x = |", "'", "x = '|'"},
      {"it|", "'", "it'|"},
      {"(|)", ")", "()|"},
      {"|", "\"a\"", "\"a\"|"},
      {"a|", "b", "ab|"},
      {"  {\n      |", "}", "  {\n  }|"},  // a closing brace drops one indentation level
      {"\t\t|", "}", "\t}|"},
  };
  for (const Case& c : cases) {
    Open(c.before);
    Type(c.typed);
    EXPECT_EQ(Shown(), c.after) << c.before << " + " << c.typed;
  }
}

// An empty pair goes as a whole only with auto_close on. In leading spaces the caret falls back to
// the previous multiple of the tab width 4, so both 8 and 6 spaces become 4, while after other
// text one space goes. A two-byte UTF-8 character is removed whole.
TEST_F(EditorCommands, Backspace) {
  struct Case {
    const char* before;
    uint8_t auto_close;
    const char* after;
  } cases[] = {
      {"(|)", 1, "|"},           {"(|)", 0, "|)"},   {"        |x", 1, "    |x"},
      {"      |x", 1, "    |x"}, {"a  |", 1, "a |"}, {"h\xC3\xA9|", 1, "h|"},
      {"^ab|c", 1, "|c"},
  };
  for (const Case& c : cases) {
    Open(c.before, 4096, c.auto_close);
    hob_editor_backspace(&e, 0);
    EXPECT_EQ(Shown(), c.after) << c.before;
  }
}

TEST_F(EditorCommands, EnterIndents) {
  // Between braces Enter makes two breaks: the body gets the line's 2 spaces plus one level of 4,
  // and the closing brace returns to 2.
  Open("  f {|}");
  hob_editor_enter(&e, HOB_INDENT_BRACES);
  EXPECT_EQ(Shown(), "  f {\n      |\n  }");
  Open("  if x:|");
  hob_editor_enter(&e, HOB_INDENT_PYTHON);
  EXPECT_EQ(Shown(), "  if x:\n      |");
  // With HOB_INDENT_NONE the new line only copies the 2 leading spaces of the line it splits.
  Open("  a|b");
  hob_editor_enter(&e, HOB_INDENT_NONE);
  EXPECT_EQ(Shown(), "  a\n  |b");
}

TEST_F(EditorCommands, ToggleCommentLinesUpAndRestores) {
  // The marker goes in at the smallest indentation of the lines that have text, here 2, so "    b"
  // keeps its other two spaces behind "-- ". The empty line neither gets a marker nor lowers that
  // indentation to 0.
  Open("^  a\n\n    b|");
  hob_editor_toggle_comment(&e, "--");
  EXPECT_EQ(std::string(e.text), "  -- a\n\n  --   b");
  hob_editor_toggle_comment(&e, "--");
  EXPECT_EQ(std::string(e.text), "  a\n\n    b");
  // With no selection the caret's own line is toggled, and the caret moves along with its text
  // from offset 3 to 6.
  Open("  x|");
  hob_editor_toggle_comment(&e, "--");
  EXPECT_EQ(Shown(), "  -- x|");
}

TEST_F(EditorCommands, LineCommands) {
  // The caret goes to the same column of the lower copy, from offset 6 to 10.
  Open("one\ntw|o\nthree");
  hob_editor_duplicate(&e);
  EXPECT_EQ(Shown(), "one\ntwo\ntw|o\nthree");
  Open("one\ntw|o\nthree");
  hob_editor_move_lines(&e, -1);
  EXPECT_EQ(Shown(), "tw|o\none\nthree");
  hob_editor_move_lines(&e, -1);  // first line: nothing
  EXPECT_EQ(Shown(), "tw|o\none\nthree");
  Open("^one\n|two\nthree");  // ends at a line start: only "one" moves
  hob_editor_move_lines(&e, 1);
  EXPECT_EQ(std::string(e.text), "two\none\nthree");
  EXPECT_EQ(Shown(), "two\n^one\n|three");
  // Anchor 2 and caret 4 would each move on by one with the line, but the text is still 4 bytes
  // long, so the caret stops at 4 and only the anchor advances, to 3.
  Open("on^e\n|");  // down onto the empty last line: the selection stays inside the text
  hob_editor_move_lines(&e, 1);
  EXPECT_EQ(Shown(), "\non^e|");
  Open("^a\nb|");
  hob_editor_tab(&e, 0);
  EXPECT_EQ(std::string(e.text), "    a\n    b");
  hob_editor_tab(&e, 1);
  EXPECT_EQ(std::string(e.text), "a\nb");
}

TEST_F(EditorCommands, UndoRedoAndTypingMerges) {
  // Three separate insertions in a row form one undo step, so a single undo goes back to "x" and a
  // single redo restores all three letters.
  Open("x|");
  Type("a");
  Type("b");
  Type("c");
  EXPECT_EQ(Shown(), "xabc|");
  hob_editor_undo(&e);
  EXPECT_EQ(Shown(), "x|");
  hob_editor_redo(&e);
  EXPECT_EQ(std::string(e.text), "xabc");
  EXPECT_EQ(e.state->changed_start, 1);  // the undone and redone range starts after "x"
}

TEST_F(EditorCommands, FixedBufferRefusesWhatDoesNotFit) {
  // 65535 bytes and the terminator fill the capacity of 65536 exactly. One more byte is refused,
  // leaving the length as it was and too_long set.
  Open("", 65536);
  std::string big(65535, 'a');
  EXPECT_EQ(hob_editor_edit(&e, 0, 0, big.data(), static_cast<int32_t>(big.size()), 3), 1);
  EXPECT_FALSE(e.too_long);
  Type("b");
  EXPECT_TRUE(e.too_long);
  EXPECT_EQ(e.length, 65535);
}

// The block-comment state cached at a line's start outlives an edit at or after that start and
// is dropped by one before it.
TEST_F(EditorCommands, AnEditBelowTheCachedCommentLineKeepsTheCache) {
  std::string text = "/* open";
  for (int i = 0; i < 50; i++) text += "\nselect 1;";
  Open(text, 8192);
  hob_lang lang;
  hob_code_lang(&lang, "sql");
  EXPECT_EQ(hob_editor_comment_state_at(&e, &lang, 40), 1);
  hob_editor_edit(&e, hob_editor_line_start(&e, 40), hob_editor_line_start(&e, 40), "x\ny", 3, 3);
  EXPECT_EQ(e.state->comment_revision, e.state->revision);
  EXPECT_EQ(e.state->comment_line, 40);
  hob_editor_edit(&e, 7, 7, "*/", 2, 3);
  EXPECT_NE(e.state->comment_revision, e.state->revision);
  EXPECT_EQ(hob_editor_comment_state_at(&e, &lang, 40), 0);
}

// A text past the length that is indexed afresh every frame keeps its index across edits: typing
// in one line, then another, line breaks typed and deleted, and a new frame in between, each
// leave every line start, the line count and the longest line as a rescan finds them.
TEST_F(EditorCommands, ALargeTextsLineIndexFollowsEveryEditAsARescanWould) {
  std::string model;
  for (int i = 0; model.size() < 100000; i++) model += "select " + std::to_string(i * 7) + ";\n";
  // The capacity is 262144 bytes. 600 rounds of at most 25 typed bytes add no more than 15000 to
  // the roughly 100000 here, so no edit is refused for lack of room.
  Open(model, 1 << 18);
  hob_editor_opts opts{};
  // The fixed seed gives the same edits on every run, so the round number in a failure message can
  // be reproduced.
  std::mt19937 rng(11);
  int32_t at = static_cast<int32_t>(model.size() / 2);
  auto check = [&](int round) {
    std::vector<int32_t> starts{0};
    size_t longest = 0;
    for (size_t i = 0, nl; (nl = model.find('\n', i)) != std::string::npos; i = nl + 1) {
      longest = std::max(longest, nl - i);
      starts.push_back(static_cast<int32_t>(nl + 1));
    }
    longest = std::max(longest, model.size() - static_cast<size_t>(starts.back()));
    // One extra entry stands past the last line, as if a final line break followed: "ab\ncd" gives
    // 0, 3 and 6 for two lines. The editor's index is expected to answer for line_count in the
    // same way.
    starts.push_back(static_cast<int32_t>(model.size()) + 1);
    ASSERT_EQ(std::string(e.text, static_cast<size_t>(e.length)), model) << round;
    ASSERT_EQ(e.line_count + 1, static_cast<int32_t>(starts.size())) << round;
    for (int32_t l = 0; l <= e.line_count; l++) {
      ASSERT_EQ(hob_editor_line_start(&e, l), starts[static_cast<size_t>(l)])
          << "line " << l << " after edit " << round;
    }
    ASSERT_EQ(hob_editor_store_of(e.state)->longest, static_cast<int32_t>(longest)) << round;
  };
  for (int round = 0; round < 600; round++) {
    uint32_t pick = rng() % 20;
    if (pick == 0) at = static_cast<int32_t>(rng() % model.size());  // the caret moves on
    at = std::min(at, static_cast<int32_t>(model.size()));
    std::string typed = pick == 1 ? "\n" : (pick == 2 ? "a long line of typed text" : "x");
    // Picks 17, 18 and 19 delete 1, 2 or 3 bytes, cut short at the end of the text, where nothing
    // may be left to remove.
    int32_t removed = pick >= 17 ? std::min<int32_t>(static_cast<int32_t>(pick - 16),
                                                     static_cast<int32_t>(model.size()) - at)
                                 : 0;
    if (pick >= 17) typed.clear();  // Delete: sometimes over a line break
    if (pick == 4) {                // one line break replaced by another: the count stays
      size_t nl = model.find('\n', static_cast<size_t>(at));
      removed = nl == std::string::npos ? 0 : static_cast<int32_t>(nl) + 1 - at;
      typed = "y\nz";
    }
    // An edit that neither removes nor inserts anything returns 0; the others return 1.
    ASSERT_EQ(
        hob_editor_edit(&e, at, at + removed, typed.data(), static_cast<int32_t>(typed.size()), 3),
        typed.empty() && removed == 0 ? 0 : 1);
    model.replace(static_cast<size_t>(at), static_cast<size_t>(removed), typed);
    at += static_cast<int32_t>(typed.size());
    if (pick == 3) hob_editor_begin(&e, ctx, 7, buffer.data(), 1 << 18, &opts);  // a new frame
    check(round);
  }
}

TEST_F(EditorCommands, ChangedRangeAndLineIndex) {
  Open("ab\ncd\nef|");
  EXPECT_EQ(e.line_count, 3);
  // Replacing "d" at offset 4 leaves the last three bytes, "\nef", untouched, which is what
  // changed_tail counts.
  hob_editor_edit(&e, 4, 5, "X\nY", 3, 3);
  EXPECT_EQ(std::string(e.text), "ab\ncX\nY\nef");
  EXPECT_EQ(e.line_count, 4);
  EXPECT_EQ(e.state->changed_start, 4);
  EXPECT_EQ(e.state->changed_tail, 3);
  EXPECT_EQ(hob_editor_col_to_offset(&e, 0, 1.4f), 1);
  EXPECT_EQ(hob_editor_col_to_offset(&e, 0, 1.6f), 2);
  // A line and a column beyond the text are both clamped, ending at the end of the last line.
  EXPECT_EQ(hob_editor_col_to_offset(&e, 99, 50.0f), e.length);
  int32_t s, t;
  hob_editor_word_at(&e, 1, &s, &t);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(t, 2);
}

}  // namespace

namespace {

std::string g_clip;
uint8_t ClipSet(void*, const char* s) {
  g_clip = s;
  return 1;
}
// The pointer is good only until g_clip is next assigned.
const char* ClipGet(void*) { return g_clip.c_str(); }

TEST_F(EditorCommands, ClipboardCopiesTheLineCutsAndPastesAsOneStep) {
  hob_platform p{};
  p.clipboard_set = ClipSet;
  p.clipboard_get = ClipGet;
  hob_set_platform(ctx, &p);
  Open("one\nt|wo\nthree");
  // With no selection, copy and cut take the caret's whole line including its break, so cutting
  // leaves the caret at the start of "three".
  hob_editor_copy(&e);
  EXPECT_EQ(g_clip, "two\n");
  hob_editor_cut(&e);
  EXPECT_EQ(Shown(), "one\n|three");
  // Pasting turns "\r\n" into "\n", and one undo takes the whole paste back.
  g_clip = "a\r\nb";
  hob_editor_paste(&e);
  EXPECT_EQ(Shown(), "one\na\nb|three");
  hob_editor_undo(&e);
  EXPECT_EQ(std::string(e.text), "one\nthree");
  hob_set_platform(ctx, nullptr);
}

}  // namespace
