// Replacing a range and setting the text of an editor by its label, outside its frame.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "../hob_fixture.h"
#include "hob/core/hob_text.h"
#include "hob/editor/hob_editor.h"

namespace {

// Edits an editor's text through its label and checks the caret, selection and undo state this
// leaves. Replace and set-text return 0 when the range or the result does not fit. They share one
// state per label, so hob_editor_begin on hob_id of that label can undo their edits. The gutter
// test measures metrics alone and needs no buffer.
class EditorApi : public hob_test::HobTest {};

TEST_F(EditorApi, ReplaceAndSetTextAreUndoableAndRefuseWhatDoesNotFit) {
  char buffer[16] = "select 1";
  hob_begin_frame(ctx, 1.0f / 60.0f);
  EXPECT_EQ(hob_editor_replace(ctx, "q", buffer, sizeof buffer, 7, 9, "2"), 0);  // end > length
  // Swapping 1 byte for 10 gives 8 - 1 + 10 = 17, more than the 16 bytes of the buffer.
  EXPECT_EQ(hob_editor_replace(ctx, "q", buffer, sizeof buffer, 7, 8, "1234567890"), 0);
  ASSERT_EQ(hob_editor_replace(ctx, "q", buffer, sizeof buffer, 7, 8, "42"), 1);
  EXPECT_STREQ(buffer, "select 42");
  hob_editor_state* st = hob_editor_touch(ctx, "q");
  EXPECT_EQ(st->core.caret, 9);
  EXPECT_EQ(st->changed_start, 7);
  EXPECT_EQ(st->pending_selection, 1);
  // Sixteen characters fill the buffer and leave no room for the terminator.
  EXPECT_EQ(hob_editor_set_text(ctx, "q", buffer, sizeof buffer, "0123456789abcdef"), 0);
  ASSERT_EQ(hob_editor_set_text(ctx, "q", buffer, sizeof buffer, "values (1)"), 1);
  EXPECT_EQ(st->insert_mode, 1);
  EXPECT_EQ(st->core.caret, 0);

  hob_editor_ctx e;
  hob_editor_opts opts{};
  hob_editor_begin(&e, ctx, hob_id(ctx, "q"), buffer, sizeof buffer, &opts);
  // Two undos reach the first text, so the refused calls left no step of their own.
  hob_editor_undo(&e);
  EXPECT_STREQ(buffer, "select 42");
  hob_editor_undo(&e);
  EXPECT_STREQ(buffer, "select 1");
  hob_end_frame(ctx);
}

}  // namespace

namespace {

TEST_F(EditorApi, GutterGrowsAtAHundredLines) {
  hob_load_embedded_fonts(ctx);
  hob_editor_metrics m99 = hob_editor_measure(ctx, 0, 99, 1);
  hob_editor_metrics m100 = hob_editor_measure(ctx, 0, 100, 1);
  EXPECT_EQ(hob_editor_measure(ctx, 0, 1, 1).digits, 2);
  EXPECT_EQ(m99.digits, 2);
  EXPECT_EQ(m100.digits, 3);
  EXPECT_GT(m100.char_width, 0.0f);
  EXPECT_FLOAT_EQ(m100.gutter - m99.gutter, m100.char_width);
  EXPECT_FLOAT_EQ(m99.line_height, 21.0f);  // 13 x 1.6 = 20.8
  EXPECT_FLOAT_EQ(hob_editor_measure(ctx, 0, 100, 0).gutter, 8.0f);
}

}  // namespace
