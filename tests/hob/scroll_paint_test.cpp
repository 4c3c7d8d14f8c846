// A scrollable node: offsets, clipping, the state the layout pass writes, the scroll painter's
// thumb and bar region; the spinner's frame requests.
#include <gtest/gtest.h>

#include "hob_frame_fixture.h"

namespace {

using hob_test::FrameTest;

// Kept clear of the row ids, which count up from 1 and reach 20 at most here.
constexpr uint32_t kArea = 40;

class Scroll : public FrameTest {
 protected:
  // Asking again with the same id gives back the stored state: tests set the offset through one
  // call and read the layout's results through a later one.
  hob_scroll_state* State() {
    return static_cast<hob_scroll_state*>(hob_state(ctx, kArea, sizeof(hob_scroll_state)));
  }
  // Lays out one frame with a 100 x 100 area and its rows. A row's width of 0 lets it stretch to
  // the area, and its background puts quads into the draw list for the clip check.
  void Build(int rows, float row_h) {
    Begin();
    int32_t a = Fixed(kArea, 100, 100);
    N(a)->scroll = State();
    N(a)->flags |= HOB_NODE_SCROLL_Y;
    hob_push_parent(ctx, a);
    for (int k = 0; k < rows; k++) {
      int32_t r = Fixed(1 + static_cast<uint32_t>(k), 0, row_h);
      N(r)->background = 0xFF808080u;
    }
    hob_close(ctx);
    End();
  }
  // Half height of the thumb quad (6 units wide) in device pixels, or -1 when not drawn.
  float ThumbHalf() {
    const hob_draw_list* d = hob_get_draw_list(ctx);
    for (int32_t i = 0; i < d->vertex_count; i += 4) {
      // Rows are 100 wide, with a half width of 50, so they are not mistaken for the thumb.
      if (d->vertices[i].hw == 3.0f) return d->vertices[i].hh;
    }
    return -1.0f;
  }
};

TEST_F(Scroll, ChildrenMoveByTheOffsetAreClippedAndTheStateIsWritten) {
  State()->y = 30;
  State()->bar_visibility = 1;
  Build(5, 50);
  EXPECT_FLOAT_EQ(Rect(1).y, -30);
  EXPECT_FLOAT_EQ(Rect(2).y, 20);
  EXPECT_FLOAT_EQ(Rect(1).w, 100);
  const hob_scroll_state* s = State();
  EXPECT_FLOAT_EQ(s->content_h, 250);
  EXPECT_FLOAT_EQ(s->content_w, 100);
  EXPECT_FLOAT_EQ(s->view_h, 100);
  EXPECT_FLOAT_EQ(s->view_w, 100);
  EXPECT_FLOAT_EQ(s->laid_out_y, 30);
  const hob_draw_list* d = hob_get_draw_list(ctx);
  bool clipped = false;
  for (int32_t c = 0; c < d->command_count; c++) {
    const hob_draw_cmd& cmd = d->commands[c];
    if (cmd.clip_w == 100 && cmd.clip_h == 100 && cmd.index_count >= 6) clipped = true;
  }
  EXPECT_TRUE(clipped);
  // An offset past the end applies the largest one.
  State()->y = 1000;
  // Content of 250 in a view of 100 leaves 150 to scroll, which puts the fifth row at 200 - 150 =
  // 50.
  Build(5, 50);
  EXPECT_FLOAT_EQ(State()->laid_out_y, 150);
  EXPECT_FLOAT_EQ(Rect(5).y, 50);
}

TEST_F(Scroll, HorizontalScrollKeepsWideContentAndShiftsIt) {
  hob_scroll_state* s = State();
  // Within the 300 - 100 = 200 that can be scrolled, so the offset is applied unchanged.
  s->x = 50;
  Begin();
  int32_t a = Fixed(kArea, 100, 100);
  N(a)->scroll = State();
  N(a)->flags |= HOB_NODE_SCROLL_X;
  hob_push_parent(ctx, a);
  Open(1, HOB_DIR_ROW, 0, 20);  // fit: as wide as its children
  Fixed(2, 300, 10);
  hob_close(ctx);
  Fixed(3, 0, 10);  // fit and stretched: the view's width
  hob_close(ctx);
  End();
  EXPECT_FLOAT_EQ(Rect(1).w, 300);
  EXPECT_FLOAT_EQ(Rect(1).x, -50);
  EXPECT_FLOAT_EQ(Rect(3).w, 100);
  EXPECT_FLOAT_EQ(State()->content_w, 300);
  EXPECT_FLOAT_EQ(State()->laid_out_y, 0);
}

TEST_F(Scroll, ThumbLengthAndBarRegion) {
  struct Case {
    int rows;
    float thumb;
  } cases[] = {{5, 40}, {20, 28}};  // 100^2 / 250 = 40; 100^2 / 1000 = 10 -> 28
  for (const Case& c : cases) {
    State()->y = 0;
    State()->bar_visibility = 1;
    Build(c.rows, 50);
    EXPECT_FLOAT_EQ(ThumbHalf() * 2, c.thumb) << c.rows;
  }
  bool bar = false, area = false;
  // These are the regions of the last case: 20 rows at offset 0, so there is content below and the
  // area must report that it can scroll down.
  const hob_hit_list* hits = &ctx->layout.hits_prev;
  for (int32_t i = 0; i < hits->count; i++) {
    if (hits->items[i].id == (kArea ^ 0x5C5C5C5Cu)) bar = true;
    if (hits->items[i].id == kArea && (hits->items[i].flags & HOB_HIT_SCROLL_BOX) &&
        (hits->items[i].flags & HOB_HIT_CAN_SCROLL_DOWN)) {
      area = true;
    }
  }
  EXPECT_TRUE(bar);
  EXPECT_TRUE(area);
  // Content that fits draws no bar.
  Build(1, 50);
  // bar_visibility is still 1, so the missing thumb is due to the content of 50 fitting into 100.
  EXPECT_EQ(ThumbHalf(), -1.0f);
}

TEST_F(Scroll, SpinnerRequestsFramesOnlyWhileMotionIsOn) {
  for (float motion : {1.0f, 0.0f}) {
    hob_get_theme(ctx)->motion = motion;
    hob_spinner_paint_data data = {0xFF000000u};
    Begin();
    int32_t n = Fixed(1, 20, 20);
    N(n)->render_fn = hob_spinner_paint;
    N(n)->render_data = &data;
    End();
    EXPECT_EQ(ctx->redraw, motion > 0 ? 1 : 0) << motion;
    // With motion off the spinner is still drawn; it just stops asking for another frame.
    EXPECT_GT(hob_get_draw_list(ctx)->vertex_count, 4);
  }
}

TEST_F(Scroll, UnderlinePaintDrawsOnlyAboveAHundredth) {
  for (float amount : {0.005f, 0.5f}) {
    hob_underline_paint_data data = {amount, 0xFF000000u};
    Begin();
    int32_t n = Fixed(1, 100, 20);
    N(n)->render_fn = hob_underline_paint;
    N(n)->render_data = &data;
    End();
    const hob_draw_list* d = hob_get_draw_list(ctx);
    if (amount < 0.01f) {
      EXPECT_EQ(d->vertex_count, 0);
    } else {
      ASSERT_EQ(d->vertex_count, 4);
      // An amount of 0.5 covers 50 of the 100 units, so the half width is 25. The next check works
      // out to 0.82 * 20 + 0.5 = 16.9, which puts the first vertex at y = 15.4.
      EXPECT_FLOAT_EQ(d->vertices[0].hw, 25.0f);
      EXPECT_FLOAT_EQ(d->vertices[0].y + 1.0f + 0.5f, 0.82f * 20 + 0.5f);
    }
  }
}

}  // namespace
