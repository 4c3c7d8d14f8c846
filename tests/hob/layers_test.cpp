// Floating layers in an 800 x 600 window: placement codes, flips, clamps, size caps and order.
#include <gtest/gtest.h>

#include <vector>

#include "hob_frame_fixture.h"

namespace {

using hob_test::FrameTest;

// Small frames are built here, ended, and then judged by the solved rectangles, the vertex colours
// or the current layer id. The placement and size cases share one helper that lays out an anchor
// and a layer over two frames, while the order test reads the draw list. The last two tests follow
// user data into a draw callback and the pairing of begin and end calls.
constexpr uint32_t kAnchor = 50;
constexpr uint32_t kLayer = 60;

class Layers : public FrameTest {
 protected:
  // Frame 1 records the anchor's rectangle; frame 2 places the layer next to it.
  hob_rect Place(hob_rect anchor, int32_t placement, float w, float h, float min_w = 0) {
    for (int frame = 0; frame < 2; frame++) {
      Begin();
      hob_place_at(ctx, kAnchor, anchor.x, anchor.y, anchor.w, anchor.h);
      int32_t l = hob_floating_begin(ctx, kLayer, 1001, kAnchor, placement, 4.0f);
      N(l)->width = {HOB_SIZE_FIXED, w};
      N(l)->height = {HOB_SIZE_FIXED, h};
      N(l)->min_w = min_w;
      hob_floating_end(ctx);
      End();
    }
    return Rect(kLayer);
  }
};

TEST_F(Layers, PlacementFlipsClampsAndFallsBack) {
  // The layer is 200 x 100 with a gap of 4. Below gives y = 100 + 30 + 4 = 134. From 550 the layer
  // would end at 684, past 600, so it flips to 550 - 4 - 100 = 446. When neither side fits, y is
  // clamped to 600 - 100 - 8 = 492; that margin of 8 is also where an unknown code lands.
  struct Case {
    const char* what;
    hob_rect anchor;
    int32_t placement;
    float want_x, want_y;
  } cases[] = {
      {"below", {100, 100, 100, 30}, 0, 100, 134},
      {"below, centred", {100, 100, 100, 30}, 1, 50, 134},
      {"below, right edges", {300, 100, 100, 30}, 2, 200, 134},
      {"near the bottom flips above", {100, 550, 100, 30}, 0, 100, 446},
      {"fits neither way: stays below, clamped", {100, 60, 100, 480}, 0, 100, 492},
      {"above", {100, 300, 100, 30}, 3, 100, 196},
      {"above near the top flips below", {100, 20, 100, 30}, 3, 100, 54},
      {"right", {100, 100, 50, 30}, 6, 154, 100},
      {"right near the edge flips left", {700, 100, 50, 30}, 6, 496, 100},
      {"right, centred vertically", {100, 100, 50, 300}, 8, 154, 200},
      {"left", {400, 100, 50, 30}, 7, 196, 100},
      {"left near the edge flips right", {20, 100, 50, 30}, 7, 74, 100},
      {"centred in the window", {0, 0, 0, 0}, 101, 300, 250},
      {"unknown code", {300, 300, 10, 10}, 55, 8, 8},
  };
  for (const Case& c : cases) {
    hob_rect r = Place(c.anchor, c.placement, 200, 100);
    EXPECT_FLOAT_EQ(r.x, c.want_x) << c.what;
    EXPECT_FLOAT_EQ(r.y, c.want_y) << c.what;
  }
}

TEST_F(Layers, WidthCappedByTheWindowUnlessTheMinimumIsLarger) {
  // The margins leave 800 - 16 = 784 and 600 - 16 = 584, but a minimum width of 850 wins over the
  // cap. Placement 100 ignores the 10 x 10 size and covers the window.
  EXPECT_FLOAT_EQ(Place({0, 0, 0, 0}, 101, 900, 100).w, 784);
  EXPECT_FLOAT_EQ(Place({0, 0, 0, 0}, 101, 900, 100, 850).w, 850);
  EXPECT_FLOAT_EQ(Place({0, 0, 0, 0}, 101, 200, 900).h, 584);
  hob_rect cover = Place({0, 0, 0, 0}, 100, 10, 10);
  EXPECT_FLOAT_EQ(cover.w, 800);
  EXPECT_FLOAT_EQ(cover.h, 600);
  EXPECT_FLOAT_EQ(cover.x, 0);
}

// Background colours of the rounded quads in drawing order.
std::vector<uint32_t> QuadColours(const hob_draw_list* d) {
  std::vector<uint32_t> out;
  // A quad takes four vertices, so its first one gives the colour; i + 3 keeps an incomplete last
  // group out.
  for (int32_t i = 0; i + 3 < d->vertex_count; i += 4) {
    const uint8_t* f = d->vertices[i].fill;
    // Alpha is widened before the shift because 255 << 24 does not fit a signed 32-bit int.
    out.push_back(static_cast<uint32_t>(f[3]) << 24 | f[0] << 16 | f[1] << 8 | f[2]);
  }
  return out;
}

TEST_F(Layers, AscendingOrderEqualOrdersInCreationOrderAfterTheMainTree) {
  Begin();
  int32_t base = Fixed(1, 10, 10);
  N(base)->background = 0xFF000001u;
  const struct {
    uint32_t id;
    int32_t order;
    uint32_t colour;
  } layers[] = {{10, 5, 0xFF000010u}, {11, 2, 0xFF000011u}, {12, 5, 0xFF000012u}};
  // Layer 11 must move ahead of 10, while 10 and 12 share order 5 and keep their creation order.
  for (const auto& l : layers) {
    int32_t n = hob_floating_begin(ctx, l.id, l.order, 0, 55, 0);
    N(n)->width = N(n)->height = {HOB_SIZE_FIXED, 20};
    N(n)->background = l.colour;
    hob_floating_end(ctx);
  }
  End();
  std::vector<uint32_t> want = {0xFF000001u, 0xFF000011u, 0xFF000010u, 0xFF000012u};
  EXPECT_EQ(QuadColours(hob_get_draw_list(ctx)), want);
}

TEST_F(Layers, OverlayCanvasGetsACopyOfTheUserData) {
  static int seen = 0;
  Begin();
  int value = 42;
  hob_overlay_canvas(
      ctx, "ov", {100, 120, 30, 40},
      [](hob_ctx*, hob_node* n, void* data) {
        seen = *static_cast<int*>(data) + static_cast<int>(n->x);
      },
      &value, sizeof(value));
  // The callback must see 42 + 100 = 142; reading the original after this line would give 100.
  value = 0;
  hob_overlay_canvas(ctx, "full", {0, 0, 800, 600}, nullptr, nullptr, 0);
  End();
  EXPECT_EQ(seen, 142);
  // An overlay canvas sits exactly at its rectangle, margins and size caps aside.
  hob_rect full = Rect(hob_id(ctx, "full"));
  EXPECT_FLOAT_EQ(full.x, 0);
  EXPECT_FLOAT_EQ(full.w, 800);
  EXPECT_FLOAT_EQ(full.h, 600);
}

// Mend: a layer pushed beyond the stack is counted, so its end does not pop a real layer.
TEST_F(Layers, LayerStackOverflowKeepsLayersPaired) {
  Begin();
  hob_floating_begin(ctx, 900, 1, 0, 55, 0);
  for (uint32_t k = 0; k < 40; k++) hob_floating_begin(ctx, 1000 + k, 1, 0, 55, 0);
  for (int k = 0; k < 40; k++) hob_floating_end(ctx);
  // The 40 ends must cancel exactly the 40 inner begins, whether or not those fitted the stack.
  EXPECT_EQ(hob_current_layer(ctx), 900u);
  hob_floating_end(ctx);
  EXPECT_EQ(hob_current_layer(ctx), 0u);
  End();
}

}  // namespace
