// The tile pass of the windowed software frame: what is redrawn after each kind of change.
#include <gtest/gtest.h>

#include <vector>

#include "host_fixture.h"

namespace {

using host_test::Box;
using host_test::DrawList;

class SoftTiles : public ::testing::Test {
 public:
  static constexpr int32_t kW = 640, kH = 384;

 protected:
  void SetUp() override {
    soft = hob_soft_new();
    buffer.resize(static_cast<size_t>(kW) * kH * 4);
  }
  void TearDown() override { hob_soft_free(soft); }

  void Pass(const DrawList& list) { hob_soft_tile_pass(soft, &list.dl, buffer.data(), kW, kH); }
  // The changed area as {min x, min y, max x, max y}.
  std::vector<int32_t> Changed() const {
    return {soft->changed[0], soft->changed[1], soft->changed[2], soft->changed[3]};
  }
  bool Empty() const {
    return soft->changed[2] <= soft->changed[0] || soft->changed[3] <= soft->changed[1];
  }

  hob_soft* soft = nullptr;
  std::vector<uint8_t> buffer;
};

DrawList Scene(float box_x) {
  DrawList list(SoftTiles::kW, SoftTiles::kH, 0xFFEEEEEE);
  list.Add({box_x, 100.0f, 40.0f, 30.0f, HOB_SHADE_ROUNDED, 0xFF2050A0, 0, 0, 4.0f});
  list.Add({400.0f, 250.0f, 100.0f, 50.0f, HOB_SHADE_SOLID, 0xFF00A000});
  return list;
}

TEST_F(SoftTiles, FirstFrameIsDrawnWholeAndARepeatDrawsNothing) {
  DrawList list = Scene(10.0f);
  Pass(list);
  EXPECT_EQ(Changed(), (std::vector<int32_t>{0, 0, kW, kH}));
  Pass(list);
  EXPECT_TRUE(Empty());
  EXPECT_EQ(soft->rects_last, 0);
}

TEST_F(SoftTiles, AMovedBoxRedrawsItsOldAndNewTilesOnly) {
  DrawList a = Scene(100.0f), b = Scene(101.0f);
  Pass(a);
  Pass(b);
  // The box spans x 100..141 and y 100..130 (plus one pixel of margin): tile columns 1..2, row 1.
  EXPECT_EQ(Changed(), (std::vector<int32_t>{64, 64, 192, 192}));
  std::vector<uint8_t> direct(buffer.size());
  hob_soft_render(soft, &b.dl, direct.data(), kW, kH, kW * 4, HOB_SOFT_ORDER_BGRA, 0, 0, kW, kH);
  EXPECT_EQ(buffer, direct);  // what the tiles left equals a full redraw
}

TEST_F(SoftTiles, ANewClearColourRedrawsEverything) {
  DrawList list = Scene(10.0f);
  Pass(list);
  host_test::SetColor(list.dl.clear_color, 0xFF000000);
  Pass(list);
  EXPECT_EQ(Changed(), (std::vector<int32_t>{0, 0, kW, kH}));
}

TEST_F(SoftTiles, ThirtyThreeDirtyTexturesRedrawEverything) {
  DrawList list = Scene(10.0f);
  Pass(list);
  for (int i = 0; i < 32; ++i) (void)hob_soft_texture_create(soft, 2, 2, HOB_TEX_R8, nullptr);
  Pass(list);
  EXPECT_TRUE(Empty());  // 32 textures no shape uses change nothing
  for (int i = 0; i < 33; ++i) (void)hob_soft_texture_create(soft, 2, 2, HOB_TEX_R8, nullptr);
  Pass(list);
  EXPECT_EQ(Changed(), (std::vector<int32_t>{0, 0, kW, kH}));
}

TEST_F(SoftTiles, ANewAtlasGlyphForcesTheTilesThatSampleIt) {
  uint64_t atlas = hob_soft_texture_create(soft, 256, 256, HOB_TEX_R8, nullptr);
  DrawList list(kW, kH, 0xFFFFFFFF);
  list.dl.default_texture = atlas;
  // Two glyph quads: one samples texels 0..16 of the atlas, the other texels 128..144.
  list.Add({20.0f, 20.0f, 16.0f, 16.0f, HOB_SHADE_GLYPH, 0xFF000000, 0, 0, 0, 0, 0, 0, 16 / 256.0f,
            16 / 256.0f});
  list.Add({300.0f, 200.0f, 16.0f, 16.0f, HOB_SHADE_GLYPH, 0xFF000000, 0, 0, 0, 0, 0.5f, 0.5f,
            144 / 256.0f, 144 / 256.0f});
  Pass(list);
  std::vector<uint8_t> glyph(8 * 8, 255);
  hob_soft_texture_update(soft, atlas, 130, 130, 8, 8, glyph.data(), 8);  // a glyph lands there
  Pass(list);
  EXPECT_EQ(Changed(), (std::vector<int32_t>{256, 192, 320, 256}));
}

TEST_F(SoftTiles, ANarrowFrameUsesOneTileColumn) {
  DrawList list(1, 70, 0xFF123456);
  std::vector<uint8_t> px(70 * 4);
  hob_soft_tile_pass(soft, &list.dl, px.data(), 1, 70);
  EXPECT_EQ(px[0], 0x56);  // B, G, R, A
  EXPECT_EQ(px[2], 0x12);
  hob_soft_tile_pass(soft, &list.dl, px.data(), 1, 70);
  EXPECT_TRUE(Empty());
}

}  // namespace
