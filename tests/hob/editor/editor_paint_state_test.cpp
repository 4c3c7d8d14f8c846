// The painter's comment-state cache and bracket matching.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "../hob_fixture.h"
#include "hob/editor/hob_editor.h"

namespace {

// Drives the comment-state lookup and the bracket matcher directly on an editor context, without
// building the widget. Open copies the text into a zeroed buffer, makes sure a frame is running,
// places the caret and begins the context that the tests then query. Editor state 5 is shared by
// repeated Open calls in a test.
class EditorPaintState : public hob_test::HobTest {
 protected:
  void Open(const std::string& text, int32_t caret) {
    buffer.assign(text.size() + 64, 0);
    memcpy(buffer.data(), text.data(), text.size());
    if (!ctx->in_frame) hob_begin_frame(ctx, 1.0f / 60.0f);
    hob_editor_state* st = hob_editor_state_of(ctx, 5);
    // Caret and anchor get the same offset, so there is no selection; both are set on each Open
    // because the state outlives the previous case.
    st->core.caret = st->core.anchor = caret;
    hob_editor_opts opts{};
    hob_editor_begin(&e, ctx, 5, buffer.data(), static_cast<int32_t>(buffer.size()), &opts);
  }
  std::vector<char> buffer;
  hob_editor_ctx e{};
};

TEST_F(EditorPaintState, CommentOpenedOnLineOneCarriesToTheEndAndIsCached) {
  std::string text = "/* open\n";
  for (int i = 0; i < 500; ++i) text += "select 1;\n";
  text += "*/ x";
  Open(text, 0);
  hob_lang lang;
  hob_code_lang(&lang, "sql");
  EXPECT_EQ(hob_editor_comment_state_at(&e, &lang, 300), 1);
  EXPECT_EQ(e.state->comment_line, 300);
  EXPECT_EQ(hob_editor_comment_state_at(&e, &lang, 400), 1);  // carried on from the cache
  EXPECT_EQ(hob_editor_comment_state_at(&e, &lang, 10), 1);   // before the cache: from the top
  EXPECT_EQ(hob_editor_comment_state_at(&e, &lang, 0), 0);
  hob_editor_edit(&e, 0, 2, "", 0, 3);  // the opener is gone: the cache no longer holds
  EXPECT_EQ(hob_editor_comment_state_at(&e, &lang, 400), 0);
}

TEST_F(EditorPaintState, BracketsMatchByNestingEvenInStrings) {
  struct Case {
    const char* text;
    int32_t caret;
    int32_t open, close;  // -1: no pair
  } cases[] = {
      {"f(a(b)c)", 8, 1, 7},
      {"f(a(b)c)", 1, 1, 7},  // right after "(": the bracket before the
                              // caret
      {"f(a(b)c)", 3, 3, 5},  // right before "("
      {"'(' )", 2, 1, 4},
      {"(()", 1, -1, -1},
      {"abc", 1, -1, -1},
  };
  // In "(()" with the caret at 1, the bracket before the caret is the outer one at 0, which never
  // closes; the inner pair at 1 and 2 is not taken instead.
  for (const Case& c : cases) {
    Open(c.text, c.caret);
    int32_t a = -1, b = -1;
    int32_t found = hob_editor_match_bracket(&e, &a, &b);
    EXPECT_EQ(found, c.open >= 0) << c.text << " @" << c.caret;
    if (found) {
      EXPECT_EQ(a, c.open) << c.text;
      EXPECT_EQ(b, c.close) << c.text;
    }
  }
}

}  // namespace
