// The draw list, checked against the renderer's coverage formulas.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "coverage_eval.h"
#include "hob_frame_fixture.h"

namespace {

using hob_test::FrameTest;
using hob_test::SampleShape;

class DrawList : public FrameTest {
 protected:
  // One frame whose only node runs `paint` as its render callback.
  const hob_draw_list* Paint(std::function<void(hob_ctx*)> paint) {
    painter = std::move(paint);
    Begin();
    int32_t n = Fixed(1, 100, 100);
    N(n)->render_fn = [](hob_ctx* c, hob_node*, void* data) {
      (*static_cast<std::function<void(hob_ctx*)>*>(data))(c);
    };
    N(n)->render_data = &painter;
    End();
    return hob_get_draw_list(ctx);
  }
  std::function<void(hob_ctx*)> painter;
};

const float kSquare[4] = {0, 0, 0, 0};

TEST_F(DrawList, RectCoversInsideOutsideAndHalfOnTheEdge) {
  const hob_draw_list* d = Paint([](hob_ctx* c) {
    hob_draw_rect(c, {10, 10, 20, 20}, kSquare, 0xFFFFFFFFu);
  });
  ASSERT_EQ(d->vertex_count, 4);
  EXPECT_FLOAT_EQ(SampleShape(d, 0, 20, 20).alpha, 1.0f);
  EXPECT_FLOAT_EQ(SampleShape(d, 0, 10, 20).alpha, 0.5f);
  EXPECT_FLOAT_EQ(SampleShape(d, 0, 9.5f, 20).alpha, 0.0f);
  EXPECT_FALSE(SampleShape(d, 0, 2, 2).inside);  // outside the quad: nothing drawn there
  EXPECT_EQ(d->indices[0], 0u);
  EXPECT_EQ(d->index_count, 6);
}

TEST_F(DrawList, RadiiBeyondHalfTheSideGiveACapsule) {
  const float radii[4] = {50, 50, 50, 50};
  const hob_draw_list* d = Paint([&](hob_ctx* c) {
    hob_draw_rect(c, {0, 0, 100, 20}, radii, 0xFFFFFFFFu);
  });
  EXPECT_FLOAT_EQ(SampleShape(d, 0, 1, 1).alpha, 0.0f);    // beyond the round end
  EXPECT_FLOAT_EQ(SampleShape(d, 0, 10, 10).alpha, 1.0f);  // the end's centre
  EXPECT_FLOAT_EQ(SampleShape(d, 0, 0, 10).alpha, 0.5f);   // tip of the end
  EXPECT_FLOAT_EQ(SampleShape(d, 0, 50, 0).alpha, 0.5f);   // straight edge
}

TEST_F(DrawList, HairlineAtScale2IsOneDevicePixel) {
  hob_set_display(ctx, 800, 600, 2);
  const hob_draw_list* d = Paint([](hob_ctx* c) {
    hob_draw_rect_hairline(c, {10, 10, 20, 20}, kSquare, 0xFF000000u, 0xFFFFFFFFu);
  });
  ASSERT_EQ(d->vertex_count, 4);
  EXPECT_FLOAT_EQ(d->vertices[0].param_x, 1.0f);
  // Device rect 20..60: the border owns the outermost device pixel only.
  EXPECT_FLOAT_EQ(SampleShape(d, 0, 20.5f, 40).border_part, 1.0f);
  EXPECT_FLOAT_EQ(SampleShape(d, 0, 21.5f, 40).border_part, 0.0f);
  EXPECT_FLOAT_EQ(SampleShape(d, 0, 21.5f, 40).fill_part, 1.0f);
  // A border width in units doubles in device pixels.
  d = Paint([](hob_ctx* c) {
    hob_draw_rect_border(c, {10, 10, 20, 20}, kSquare, 0u, 0xFFFFFFFFu, 1.0f);
  });
  EXPECT_FLOAT_EQ(d->vertices[0].param_x, 2.0f);
}

TEST_F(DrawList, AClipChangeStartsACommandWithTheIntersectedRectangle) {
  const hob_draw_list* d = Paint([](hob_ctx* c) {
    hob_draw_rect(c, {0, 0, 10, 10}, kSquare, 0xFFFFFFFFu);
    hob_push_clip(c, {0, 0, 100, 100});
    hob_push_clip(c, {50, 40, 100, 100});
    hob_draw_rect(c, {60, 60, 10, 10}, kSquare, 0xFFFFFFFFu);
    hob_pop_clip(c);
    hob_pop_clip(c);
    hob_pop_clip(c);  // never below the root clip
    hob_draw_rect(c, {0, 0, 10, 10}, kSquare, 0xFFFFFFFFu);
  });
  ASSERT_EQ(d->command_count, 3);
  // The node's own hit-less box does not clip; the root clip is the whole frame.
  EXPECT_FLOAT_EQ(d->commands[0].clip_w, 800);
  EXPECT_FLOAT_EQ(d->commands[1].clip_x, 50);
  EXPECT_FLOAT_EQ(d->commands[1].clip_y, 40);
  EXPECT_FLOAT_EQ(d->commands[1].clip_w, 50);
  EXPECT_FLOAT_EQ(d->commands[1].clip_h, 60);
  EXPECT_EQ(d->commands[1].first_index, 6u);
  EXPECT_EQ(d->commands[1].index_count, 6u);
  EXPECT_FLOAT_EQ(d->commands[2].clip_h, 600);
}

// Fill colours (0xAARRGGBB) of the quads in drawing order.
std::vector<uint32_t> Quads(const hob_draw_list* d) {
  std::vector<uint32_t> out;
  for (int32_t i = 0; i + 3 < d->vertex_count; i += 4) {
    const hob_vertex& v = d->vertices[i];
    const uint8_t* f = v.fill[3] ? v.fill : v.border;
    out.push_back(static_cast<uint32_t>(f[3]) << 24 | f[0] << 16 | f[1] << 8 | f[2]);
  }
  return out;
}

void Green(hob_ctx* c, hob_node* n, void*) {
  hob_draw_rect(c, {n->x, n->y, 5, 5}, nullptr, 0xFF00FF00u);
}

TEST_F(DrawList, RenderOrderAndInheritedOpacity) {
  struct Case {
    uint32_t flags;
    std::vector<uint32_t> want;
  } cases[] = {
      // background with its border, callback, children (draw-on-top last)
      {0, {0x80FF0000u, 0x8000FF00u, 0x40FFFF00u, 0x400000FFu}},
      // border over the children, callback after them
      {HOB_NODE_BORDER_OVER | HOB_NODE_RENDER_AFTER,
       {0x80FF0000u, 0x40FFFF00u, 0x400000FFu, 0x800000FFu, 0x8000FF00u}},
  };
  for (const Case& c : cases) {
    Begin();
    int32_t p = Fixed(1, 100, 100);
    N(p)->flags |= c.flags;
    N(p)->background = 0xFFFF0000u;
    N(p)->border_color = 0xFF0000FFu;
    N(p)->border_width = 1;
    N(p)->opacity = 0.5f;
    N(p)->render_fn = Green;
    hob_push_parent(ctx, p);
    int32_t top = Fixed(2, 10, 10);
    N(top)->flags |= HOB_NODE_DRAW_ON_TOP;
    N(top)->background = 0xFF0000FFu;
    N(top)->opacity = 0.5f;
    int32_t child = Fixed(3, 10, 10);
    N(child)->background = 0xFFFFFF00u;
    N(child)->opacity = 0.5f;
    hob_close(ctx);
    End();
    EXPECT_EQ(Quads(hob_get_draw_list(ctx)), c.want) << "flags " << c.flags;
  }
}

TEST_F(DrawList, ShadowLevelDrawsUnderTheBackgroundAndScaleActsAroundTheCentre) {
  Begin();
  int32_t p = Fixed(1, 100, 50);
  N(p)->background = 0xFFFFFFFFu;
  N(p)->shadow_level = 2;
  N(p)->scale = 0.5f;
  End();
  const hob_draw_list* d = hob_get_draw_list(ctx);
  ASSERT_EQ(d->vertex_count, 8);
  EXPECT_FLOAT_EQ(d->vertices[0].param_y, HOB_SHADE_SHADOW);
  EXPECT_FLOAT_EQ(d->vertices[0].param_x, 2.0f);  // blur 8 at half scale, sigma = blur / 2
  EXPECT_FLOAT_EQ(d->vertices[4].param_y, HOB_SHADE_ROUNDED);
  EXPECT_FLOAT_EQ(d->vertices[4].hw, 25.0f);
  EXPECT_FLOAT_EQ(d->vertices[4].x + 1.0f + 25.0f, 50.0f);  // centre stays at (50, 25)
}

// Mend: pushes beyond the clip and transform stacks are counted, so their pops leave the real
// entries in place.
TEST_F(DrawList, ClipAndTransformOverflowKeepPushesPaired) {
  const hob_draw_list* d = Paint([](hob_ctx* c) {
    hob_push_clip(c, {10, 10, 50, 50});
    hob_push_transform(c, 2, 0, 0, 1);
    for (int k = 0; k < 80; k++) {
      hob_push_clip(c, {0, 0, 800, 600});
      hob_push_transform(c, 1, 0, 0, 1);
    }
    for (int k = 0; k < 80; k++) {
      hob_pop_clip(c);
      hob_pop_transform(c);
    }
    EXPECT_FLOAT_EQ(hob_current_transform(c).scale, 2);
    hob_draw_rect(c, {10, 10, 5, 5}, kSquare, 0xFFFFFFFFu);
    hob_pop_transform(c);
    hob_pop_clip(c);
  });
  ASSERT_GE(d->command_count, 1);
  EXPECT_FLOAT_EQ(d->commands[d->command_count - 1].clip_w, 50);
  EXPECT_FLOAT_EQ(d->vertices[0].hw, 5);
}

TEST_F(DrawList, ClearColourIsTheBackgroundAndPrimitivesDrawNothingInvisible) {
  const hob_draw_list* d = Paint([](hob_ctx* c) {
    hob_draw_rect(c, {0, 0, 10, 10}, kSquare, 0u);
    hob_draw_rect(c, {0, 0, 10, 10}, kSquare, HOB_TOKEN(36));  // outside 1..35: transparent
    hob_draw_outline(c, {0, 0, 10, 10}, kSquare, 0, 2, 1, 0x00FFFFFFu);
    hob_draw_line(c, {0, 0}, {10, 10}, 2, 0xFFFFFFFFu);
    hob_draw_circle(c, {50, 50}, 5, HOB_TOKEN(HOB_COL_TEXT));
  });
  EXPECT_EQ(d->vertex_count, 8);
  uint32_t bg = hob_theme_color(ctx, HOB_COL_BACKGROUND);
  EXPECT_EQ(d->clear_color[0], static_cast<uint8_t>(bg >> 16));
  EXPECT_EQ(d->clear_color[2], static_cast<uint8_t>(bg));
  EXPECT_GT(SampleShape(d, 4, 50, 50).alpha, 0.99f);
  EXPECT_NEAR(SampleShape(d, 0, 5, 5).alpha, 1.0f, 1e-4);  // on the line
  EXPECT_FLOAT_EQ(SampleShape(d, 0, 5, 8).alpha, 0.0f);    // 2.1 px off it
}

TEST_F(DrawList, DrawingOutsideTheRenderPassIsClippedAway) {
  Paint([](hob_ctx* c) { hob_draw_rect(c, {0, 0, 10, 10}, kSquare, 0xFFFFFFFFu); });
  Begin();
  hob_push_clip(ctx, {0, 0, 10, 10});
  hob_draw_rect(ctx, {0, 0, 10, 10}, kSquare, 0xFFFFFFFFu);
  hob_pop_clip(ctx);
  int32_t first = -1;
  hob_vertex* v = hob_draw_reserve(ctx, 100000, 150000, &first);
  ASSERT_NE(v, nullptr);
  v[99999].x = 1;  // writable, and the list does not move
  hob_draw_reserved_indices(ctx)[149999] = 1;
  EXPECT_EQ(hob_get_draw_list(ctx)->vertex_count, 4);  // the last frame's list is untouched
  End();
  EXPECT_EQ(hob_get_draw_list(ctx)->vertex_count, 0);
}

TEST_F(DrawList, StippleDensityRunsAcrossInDitherMode) {
  hob_stipple_style style = {0xFF102030u, 0, 0, 0, 0};
  const hob_draw_list* d = Paint([&](hob_ctx* c) {
    hob_draw_stipple(c, &style, {0, 0, 80, 10}, 0.0f, 1.0f);
  });
  ASSERT_EQ(d->vertex_count, 4);
  EXPECT_FLOAT_EQ(d->vertices[0].param_y, HOB_SHADE_DITHER);
  EXPECT_EQ(d->vertices[0].fill[3], 0);
  EXPECT_EQ(d->vertices[1].fill[3], 255);
  EXPECT_EQ(d->vertices[0].border[0], 0x10);
  EXPECT_FLOAT_EQ(d->vertices[1].u, 40.0f);  // dot 2: one pattern cell per 2 device px
  hob_stipple_style clear = {0, 0, 0, 0, 0};
  EXPECT_FALSE(hob_stipple_resolve(ctx, &clear, nullptr, nullptr));
}

}  // namespace
