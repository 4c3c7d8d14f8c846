// The grid's row painters and the dot-matrix graphic, read back from the draw list.
#include <gtest/gtest.h>

#include <cmath>

#include "../widgets/widget_fixture.h"
#include "hob/views/hob_grid.h"

namespace {

// Painters and the dot-matrix widget run inside a real frame and are then judged by the node they
// build or the quads they add to the draw list, at four vertices each. The first fixture hosts a
// painter in a small placeholder node: Paint hands a Run to Host, which calls the painter and
// notes the vertex counts around the call. The second builds one dot-matrix node and copies it
// after the frame. Vertex indices refer to the latest frame, so a test reads them before it paints
// again.
class Painters : public hob_test::WidgetTest {
 protected:
  Painters() { hob_set_display(ctx, 800.0f, 600.0f, 1.0f); }

  // Runs paint over a node of rect r in the render pass, under an optional clip and opacity;
  // returns the vertices it added.
  struct Run {
    hob_rect rect;
    hob_rect clip;
    float opacity;
    hob_render_fn paint;
    void* data;
    int32_t before, after;
  };
  // The painter gets a node made on the stack with the wanted rectangle, so the layout of the 10 x
  // 10 host node has no say in what it draws. Clip and transform are popped in the reverse order
  // of their pushes.
  static void Host(hob_ctx* ctx, hob_node*, void* user) {
    auto* r = static_cast<Run*>(user);
    hob_push_clip(ctx, r->clip);
    hob_push_transform(ctx, 1.0f, 0.0f, 0.0f, r->opacity);
    hob_node n{};
    n.x = r->rect.x;
    n.y = r->rect.y;
    n.w = r->rect.w;
    n.h = r->rect.h;
    r->before = ctx->layout.vertex_count;
    r->paint(ctx, &n, r->data);
    r->after = ctx->layout.vertex_count;
    hob_pop_transform(ctx);
    hob_pop_clip(ctx);
  }
  Run Paint(hob_render_fn fn, void* data, hob_rect rect, hob_rect clip = {0, 0, 800, 600},
            float opacity = 1.0f) {
    // r is handed over by address, so Host has to run before Frame returns; it fills in the two
    // counts there.
    Run r{rect, clip, opacity, fn, data, 0, 0};
    Frame([&] {
      int32_t n = hob_node_new_sized(ctx, {HOB_SIZE_FIXED, 10}, {HOB_SIZE_FIXED, 10});
      hob_node_at(ctx, n)->render_fn = Host;
      hob_node_at(ctx, n)->render_data = &r;
    });
    return r;
  }
  const hob_vertex& Vertex(int32_t i) { return hob_get_draw_list(ctx)->vertices[i]; }
};

TEST_F(Painters, TheRowDividerIsOneQuadCulledByTheClipAndFadedByOpacity) {
  uint32_t color = 0xFF336699u;
  Run in = Paint(hob_row_divider_paint, &color, {10, 100, 300, 40});
  ASSERT_EQ(in.after - in.before, 4);
  const hob_vertex& v = Vertex(in.before);
  // hh and hw are half sizes: 0.5 means a line one pixel high, and 150 is half of the 300 pixel
  // width.
  EXPECT_FLOAT_EQ(v.hh, 0.5f);
  EXPECT_FLOAT_EQ(v.hw, 150.0f);
  EXPECT_FLOAT_EQ(Vertex(in.before + 2).y, 140.0f);  // the bottom pixel row
  EXPECT_EQ(v.fill[3], 0xFF);
  // The row spans y 100 to 140 and the clip 300 to 400, so nothing may be added.
  Run out = Paint(hob_row_divider_paint, &color, {10, 100, 300, 40}, {0, 300, 800, 100});
  EXPECT_EQ(out.after, out.before);
  // Half of 255 is 127.5, which is expected as 128.
  Run faded = Paint(hob_row_divider_paint, &color, {10, 100, 300, 40}, {0, 0, 800, 600}, 0.5f);
  ASSERT_EQ(faded.after - faded.before, 4);
  EXPECT_EQ(Vertex(faded.before).fill[3], 128);
  // These colours must add no quad at all, rather than a transparent one; the last has colour bits
  // but zero alpha.
  uint32_t none[] = {0u, HOB_TOKEN(36), 0x00FFFFFFu};
  for (uint32_t& c : none) {
    Run r = Paint(hob_row_divider_paint, &c, {10, 100, 300, 40});
    EXPECT_EQ(r.after, r.before) << c;
  }
  uint32_t token = HOB_TOKEN(HOB_COL_BORDER_2);
  Run t = Paint(hob_row_divider_paint, &token, {10, 100, 0, 40});
  EXPECT_EQ(t.after, t.before);  // zero width
}

TEST_F(Painters, TheCheckBoxDrawsTheDashTheMarkOrThePartialMark) {
  struct Case {
    float checked, mixed;
    int32_t quads;
    // The 0 given for cases with a check mark is not an expected size: mark_hw is compared just
    // where checked is 0.
    float mark_hw, mark_hh;  // half size of the last quad
  } cases[] = {
      {0.0f, 1.0f, 2, 4.0f, 0.8f},  // the dash: (w - 8) x 1.6
      {1.0f, 1.0f, 3, 0.0f, 0.8f},  // the whole check mark: two strokes
      {0.3f, 0.0f, 2, 0.0f, 0.8f},  // 30 % of the path: part of the first stroke
      {0.0f, 0.0f, 1, 0.0f, 0.0f},  // an empty box
  };
  // The two strokes are about 2.48 and 4.84 long, 7.33 together. At 30 % the path is 2.20 long and
  // still inside the first stroke, so the half width is 1.10 + 0.8 = 1.90.
  float l0 = std::hypot(0.2f * 9.0f, 0.19f * 9.0f), l1 = std::hypot(0.36f * 9.0f, 0.4f * 9.0f);
  for (const Case& c : cases) {
    float data[2] = {c.checked, c.mixed};
    Run r = Paint(hob_check_box_paint, data, {20, 20, 16, 16});
    ASSERT_EQ(r.after - r.before, 4 * c.quads) << c.checked << " " << c.mixed;
    const hob_vertex& box = Vertex(r.before);
    // The box goes from the surface to the inverse colour by the larger of the two fractions. The
    // packed colour holds alpha in the top byte and red below it, while the vertex has red first
    // and alpha last; the tolerance of 1 allows for rounding.
    uint32_t fill =
        hob_color_mix(hob_theme_color(ctx, HOB_COL_SURFACE), hob_theme_color(ctx, HOB_COL_INVERSE),
                      std::fmax(c.checked, c.mixed));
    EXPECT_NEAR(box.fill[3], fill >> 24, 1);
    EXPECT_NEAR(box.fill[0], (fill >> 16) & 0xFF, 1);
    if (c.quads < 2) continue;
    const hob_vertex& mark = Vertex(r.after - 4);
    EXPECT_FLOAT_EQ(mark.hh, c.mark_hh);
    if (c.checked == 0.0f) {
      EXPECT_FLOAT_EQ(mark.hw, c.mark_hw);
    }
    if (c.checked > 0.0f && c.checked < 1.0f) {
      EXPECT_NEAR(mark.hw, (l0 + l1) * 0.3f * 0.5f + 0.8f, 0.01f);
    }
  }
}

class DotMatrix : public hob_test::WidgetTest {
 protected:
  // The node count before the call is the index of the new node, which holds because exactly one
  // is added. The copy is taken after the frame, when the size is known; its render_data is still
  // the original pointer.
  hob_node Build(float size, const hob_dot_matrix_opts* o) {
    hob_node out{};
    Frame([&] {
      int32_t before = hob_node_count(ctx);
      hob_dot_matrix(ctx, size, o);
      EXPECT_EQ(hob_node_count(ctx), before + 1);
      index = before;
    });
    out = *hob_node_at(ctx, index);
    return out;
  }
  int32_t index = 0;
};

TEST_F(DotMatrix, NullAndZeroedOptionsGiveTheSameSpinner) {
  hob_dot_matrix_opts zero{};
  hob_node a = Build(14.0f, nullptr);
  hob_node b = Build(14.0f, &zero);
  for (const hob_node& n : {a, b}) {
    EXPECT_EQ(n.render_fn, hob_spinner_paint);
    EXPECT_EQ(static_cast<hob_spinner_paint_data*>(n.render_data)->color,
              hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY));
    EXPECT_FLOAT_EQ(n.w, 14.0f);
  }
  hob_node d = Build(0.0f, nullptr);
  EXPECT_FLOAT_EQ(d.w, 20.0f);
  EXPECT_FLOAT_EQ(d.h, 20.0f);
  hob_dot_matrix_opts odd{};
  // 15 lies past the last kind, 14, and falls back to the spinner as kind 0 does, while the given
  // colour is still used.
  odd.kind = 15;
  odd.color = HOB_TOKEN(HOB_COL_ACCENT);
  hob_node e = Build(12.0f, &odd);
  EXPECT_EQ(e.render_fn, hob_spinner_paint);
  EXPECT_EQ(static_cast<hob_spinner_paint_data*>(e.render_data)->color,
            hob_theme_color(ctx, HOB_COL_ACCENT));
}

TEST_F(DotMatrix, SizesAndPitchFollowTheKind) {
  struct Case {
    uint32_t kind;
    float size, w, pitch;
  } cases[] = {
      {8, 32.0f, 50.0f, 2.0f},  {1, 12.0f, 12.0f, 1.0f},   {6, 32.0f, 25.0f, 2.0f},
      {10, 14.0f, 20.0f, 1.0f}, {2, 200.0f, 200.0f, 2.0f}, {4, 400.0f, 400.0f, 4.0f},
  };
  // The size sets the height and the kind shapes the width: 32 gives a width of 50 for kind 8 but
  // 25 for kind 6.
  for (const Case& c : cases) {
    hob_dot_matrix_opts o{};
    o.kind = c.kind;
    hob_node n = Build(c.size, &o);
    EXPECT_EQ(n.render_fn, hob_dot_matrix_paint);
    EXPECT_FLOAT_EQ(n.w, c.w) << c.kind;
    EXPECT_FLOAT_EQ(n.h, c.size) << c.kind;
    EXPECT_FLOAT_EQ(static_cast<hob_dot_matrix_frame*>(n.render_data)->pitch, c.pitch) << c.kind;
  }
}

TEST_F(DotMatrix, StillWithoutAnimationsAndOneWakeUpPerStepWithThem) {
  hob_dot_matrix_opts o{};
  o.kind = 3;
  hob_node n = Build(32.0f, &o);
  auto* f = static_cast<hob_dot_matrix_frame*>(n.render_data);
  // Without motion the phase rests at 0.78 and no wake-up is due, which a delay of -1 reports.
  EXPECT_FLOAT_EQ(f->phase, 0.78f);
  EXPECT_FLOAT_EQ(f->next_step, 0.0f);
  EXPECT_EQ(hob_wakeup_delay(ctx), -1.0f);
  EXPECT_GT(hob_get_draw_list(ctx)->vertex_count, 0);  // a partly filled square
  ctx->theme.motion = 1.0f;
  o.kind = 1;
  for (int i = 0; i < 3; i++) {
    n = Build(12.0f, &o);
    f = static_cast<hob_dot_matrix_frame*>(n.render_data);
    EXPECT_GT(hob_wakeup_delay(ctx), 0.0f);
    EXPECT_LE(hob_wakeup_delay(ctx), 1.0f / 30.0f + 1e-4f);
    // The phase moves in whole thirtieths, so multiplying by 30 gives an integer. redraw stays 0
    // because the next step waits for the timed wake-up instead of asking for another frame at
    // once.
    EXPECT_FLOAT_EQ(f->phase * 30.0f, std::round(f->phase * 30.0f));
    EXPECT_EQ(ctx->redraw, 0);
  }
}

TEST_F(DotMatrix, EveryKindPaintsSomething) {
  for (uint32_t kind = 1; kind <= 14; kind++) {
    hob_dot_matrix_opts o{};
    o.kind = kind;
    Build(32.0f, &o);
    EXPECT_GT(hob_get_draw_list(ctx)->vertex_count, 0) << kind;
  }
}

TEST_F(DotMatrix, StampRaisesCellsStrictlyInsideTheCircle) {
  float layer[25] = {};
  // Cells are stored row by row, five to a row: 12 is the centre (2, 2), 11 is its direct
  // neighbour, and 0 is a corner 2.83 away, outside both circles.
  layer[12] = 0.9f;
  hob_dot_matrix_stamp(5, 5, layer, 2.0f, 2.0f, 1.0f, 0.5f);
  EXPECT_FLOAT_EQ(layer[12], 0.9f);  // higher values stay
  EXPECT_FLOAT_EQ(layer[11], 0.0f);  // distance 1 is not strictly inside
  hob_dot_matrix_stamp(5, 5, layer, 2.0f, 2.0f, 1.5f, 0.5f);
  EXPECT_FLOAT_EQ(layer[11], 0.5f);
  EXPECT_FLOAT_EQ(layer[6], 0.5f);  // (1, 1): distance 1.41
  EXPECT_FLOAT_EQ(layer[0], 0.0f);
}

}  // namespace
