// Software renderer pixels against a direct evaluation of the shading formulas, the quad fast
// path against general triangles, bands against one band, and textures.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host_fixture.h"

namespace {

using host_test::Box;
using host_test::DrawList;
using host_test::MaxDiff;
using host_test::Render;

// The colour is already multiplied by a, so blending adds it as it is and scales only what lies
// beneath.
struct Premul {
  float r, g, b, a;
};

// Colours are packed as ARGB: shift 24 is alpha, 16 red, 8 green and 0 blue.
float Channel(uint32_t c, int shift) { return ((c >> shift) & 0xFF) / 255.0f; }

// Signed distance from a point, relative to the box centre, to the rounded outline: negative
// inside, 0 on the edge. The radius is capped at the smaller half extent, so 100 on a 40 x 30 box
// acts as 15 and makes a capsule. With half extents 20 x 15 and radius 0, the point (18, 0) gives
// -2.
float Distance(float px, float py, float hx, float hy, float radius) {
  float rho = std::min(radius, std::min(hx, hy));
  float qx = std::fabs(px) - hx + rho, qy = std::fabs(py) - hy + rho;
  return std::min(std::max(qx, qy), 0.0f) + std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) -
         rho;
}

// The shading formulas of the renderer contract, written out again for one box pixel.
Premul Shade(const Box& b, float cx, float cy) {
  float px = cx - (b.x + b.w / 2), py = cy - (b.y + b.h / 2);
  float d = Distance(px, py, b.w / 2, b.h / 2, b.radius);
  float cr = Channel(b.fill, 16), cg = Channel(b.fill, 8), cb = Channel(b.fill, 0),
        ca = Channel(b.fill, 24);
  float br = Channel(b.border, 16), bg = Channel(b.border, 8), bb = Channel(b.border, 0),
        ba = Channel(b.border, 24);
  auto clamp01 = [](float v) { return std::min(1.0f, std::max(0.0f, v)); };
  switch (b.mode) {
    case HOB_SHADE_SOLID:
      return {cr * ca, cg * ca, cb * ca, ca};
    case HOB_SHADE_ROUNDED: {
      // Coverage falls from 1 to 0 across one pixel centred on the edge: d = -0.5 gives 1, 0 gives
      // 0.5 and 0.5 gives 0.
      float outer = clamp01(0.5f - d);
      // param_x is the border width. The inner coverage is that of the outline moved inwards by
      // it, and the difference to the outer one is the border's share. Without a border both are
      // equal and that share is 0.
      float inner = b.param_x > 0 ? clamp01(0.5f - (d + b.param_x)) : outer;
      float f = ca * inner, e = ba * (outer - inner);
      return {cr * f + br * e, cg * f + bg * e, cb * f + bb * e, f + e};
    }
    case HOB_SHADE_SHADOW: {
      // The floor keeps the division below finite for a blur of zero and treats a negative one the
      // same way.
      float sigma = std::max(b.param_x, 0.01f);
      float a = ca * 0.5f * (1.0f - hob_erf_as(d / (sigma * 1.41421356f)));
      return {cr * a, cg * a, cb * a, a};
    }
    case HOB_SHADE_DITHER: {
      // Pattern coordinates run linearly over the box. With u from 0 to 48 on a box 48 wide, each
      // pixel is one step of the pattern.
      float u = b.u0 + (cx - b.x) / b.w * (b.u1 - b.u0),
            v = b.v0 + (cy - b.y) / b.h * (b.v1 - b.v0);
      float t = hob_bayer_threshold(u, v);
      // A pixel is lit when its threshold lies from param_x up to, but not including, the fill's
      // alpha. The fill serves only as this level; the visible colour is the border's.
      float k = b.param_x <= t && t < ca ? ba * clamp01(0.5f - d) : 0.0f;
      return {br * k, bg * k, bb * k, k};
    }
    // Glyphs and textured modes without a texture end up here as a plain rounded fill; the border
    // is not used.
    default: {
      float k = ca * clamp01(0.5f - d);
      return {cr * k, cg * k, cb * k, k};
    }
  }
}

// Rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128. Negative values are caught first,
// since converting them to an unsigned type would be undefined.
uint8_t ToByte(float v) {
  return v < 0 ? 0 : static_cast<uint8_t>(std::min(v, 1.0f) * 255.0f + 0.5f);
}

// The box over the clear colour, pixel by pixel (centres inside [x, x+w) x [y, y+h)).
std::vector<uint8_t> Evaluate(const Box& b, int32_t w, int32_t h, uint32_t clear) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      float old[3] = {Channel(clear, 16), Channel(clear, 8), Channel(clear, 0)};
      for (int i = 0; i < 3; ++i) p[i] = ToByte(old[i]);
      p[3] = 255;
      float cx = x + 0.5f, cy = y + 0.5f;
      // Half-open test: a centre exactly on the left or top edge belongs to the box, one on the
      // right or bottom edge does not, so abutting boxes never share a pixel.
      if (cx < b.x || cx >= b.x + b.w || cy < b.y || cy >= b.y + b.h) continue;
      Premul s = Shade(b, cx, cy);
      // Nearly invisible pixels keep the clear colour, and from 0.9995 on the source replaces it
      // without blending.
      if (s.a <= 0.0005f) continue;
      float c[3] = {s.r, s.g, s.b};
      for (int i = 0; i < 3; ++i)
        p[i] = ToByte(s.a >= 0.9995f ? c[i] : p[i] / 255.0f * (1 - s.a) + c[i]);
    }
  }
  return px;
}

uint8_t At(const std::vector<uint8_t>& px, int32_t w, int32_t x, int32_t y, int c) {
  return px[(static_cast<size_t>(y) * w + x) * 4 + c];
}

class SoftRender : public ::testing::Test {
 protected:
  void SetUp() override { soft = hob_soft_new(); }
  void TearDown() override { hob_soft_free(soft); }
  hob_soft* soft = nullptr;
};

TEST_F(SoftRender, ShapesMatchTheFormulas) {
  const uint32_t clear = 0xFF203040;
  const Box cases[] = {
      {8.3f, 6.7f, 40.2f, 30.5f, HOB_SHADE_ROUNDED, 0xCC40A0F0, 0, 0xFFFF2010, 7.0f, 2.0f},
      {8.0f, 6.0f, 40.0f, 30.0f, HOB_SHADE_ROUNDED, 0xFFFFFFFF, 0, 0, 100.0f, 0.0f},  // capsule
      {12.0f, 10.0f, 30.0f, 20.0f, HOB_SHADE_SHADOW, 0x80000000, 0, 0, 4.0f, 6.0f},
      {12.0f, 10.0f, 30.0f, 20.0f, HOB_SHADE_SHADOW, 0xFF102030, 0, 0, 0.0f, 0.0f},
      {5.5f, 5.5f, 33.0f, 21.0f, HOB_SHADE_SOLID, 0x7FFF8000},
      {4.0f, 4.0f, 48.0f, 32.0f, HOB_SHADE_DITHER, 0x80FFFFFF, 0, 0xFF00FF00, 3.0f, 0.0f, 0, 0, 48,
       32},
      {9.0f, 7.0f, 30.0f, 25.0f, 6, 0xFFE0C0A0, 0, 0, 5.0f},  // mode 6: textured, no texture
  };
  for (const Box& b : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << b.mode << " radius " << b.radius);
    // Each box is drawn once as a quad and once as general triangles; both must stay within one
    // step per channel of the formulas.
    for (bool quad : {true, false}) {
      DrawList list(64, 48, clear);
      list.Add(b, 0, quad);
      EXPECT_LE(MaxDiff(Render(soft, list.dl), Evaluate(b, 64, 48, clear)), 1) << "quad " << quad;
    }
  }
}

TEST_F(SoftRender, LongBlendedSpansMatchTheFormulas) {
  const uint32_t clear = 0xFF8090A0;
  const Box cases[] = {
      {3.0f, 4.0f, 240.0f, 30.0f, HOB_SHADE_SOLID, 0x66FF4020,
       0x9920FF40},  // table rebuilt per row
      {3.5f, 2.5f, 230.0f, 34.0f, HOB_SHADE_ROUNDED, 0x80204060, 0, 0xFFFFFFFF, 6.0f, 1.0f},
      {6.0f, 6.0f, 220.0f, 28.0f, HOB_SHADE_SHADOW, 0x70000000, 0, 0, 4.0f, 1.0f},
  };
  for (const Box& b : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << b.mode);
    DrawList list(256, 40, clear);
    list.Add(b);
    // Evaluate reads only fill and knows no vertical gradient, so a box with a second colour is
    // compared with the general triangle path instead.
    if (b.fill_bottom) {
      EXPECT_LE(MaxDiff(Render(soft, list.dl),
                        [&] {
                          DrawList slow(256, 40, clear);
                          slow.Add(b, 0, false);
                          return Render(soft, slow.dl);
                        }()),
                1);
    } else {
      EXPECT_LE(MaxDiff(Render(soft, list.dl), Evaluate(b, 256, 40, clear)), 1);
    }
  }
}

TEST_F(SoftRender, EdgeAtAPixelCentreIsHalfCovered) {
  DrawList list(32, 8, 0xFF000000);
  // The box spans 10.5 to 22.5, so the centre of pixel 10 lies exactly on the left edge and still
  // counts as inside.
  list.Add({10.5f, 0.0f, 12.0f, 8.0f, HOB_SHADE_ROUNDED, 0xFFFFFFFF});
  auto px = Render(soft, list.dl);
  EXPECT_EQ(At(px, 32, 10, 4, 0), 128);  // d = 0 at the centre 10.5: coverage 0.5
  EXPECT_EQ(At(px, 32, 11, 4, 0), 255);
  EXPECT_EQ(At(px, 32, 9, 4, 0), 0);
}

TEST_F(SoftRender, ShadowWithoutBlurHasAHardEdge) {
  // Both values end at the same floor of 0.01. Half a pixel from the edge is then dozens of sigmas
  // away, so the result is fully on or fully off.
  for (float sigma : {0.0f, -3.0f}) {
    DrawList list(32, 16, 0xFF000000);
    list.Add({4.0f, 0.0f, 20.0f, 16.0f, HOB_SHADE_SHADOW, 0xFFFFFFFF, 0, 0, 0.0f, sigma});
    auto px = Render(soft, list.dl);
    EXPECT_EQ(At(px, 32, 4, 8, 0), 255);  // half a pixel inside
    EXPECT_EQ(At(px, 32, 23, 8, 0), 255);
    EXPECT_EQ(At(px, 32, 3, 8, 0), 0);
    EXPECT_EQ(At(px, 32, 24, 8, 0), 0);
  }
}

TEST_F(SoftRender, BayerThresholdsFormTheOrderedMatrix) {
  // Ranks within an 8 x 8 cell. Rank n becomes the threshold (n + 0.5) / 64, so 32 gives 0.5078;
  // the fractions 0.2 and 0.7 in the coordinates must not matter.
  const int first_row[8] = {0, 32, 8, 40, 2, 34, 10, 42};
  for (int x = 0; x < 8; ++x)
    EXPECT_FLOAT_EQ(hob_bayer_threshold(x + 0.2f, 0.7f), (first_row[x] + 0.5f) / 64.0f);
  // The pattern repeats every 8 steps in the negative direction too: -1 falls on 7 and -8 on 0.
  EXPECT_FLOAT_EQ(hob_bayer_threshold(-1.0f, -8.0f), hob_bayer_threshold(7.0f, 0.0f));
  // Level 0.5 with start 0 lights exactly half of every 8 x 8 cell.
  DrawList list(16, 16, 0xFF000000);
  // The level is 128 / 255 = 0.502. Rank 31 has threshold 0.492 and is lit, rank 32 has 0.508 and
  // is not, which leaves ranks 0 to 31.
  list.Add({0, 0, 16, 16, HOB_SHADE_DITHER, 0x80FFFFFF, 0, 0xFFFFFFFF, 0, 0, 0, 0, 16, 16});
  auto px = Render(soft, list.dl);
  int lit = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) lit += At(px, 16, x, y, 0) == 255;
  EXPECT_EQ(lit, 32);
  DrawList none(16, 16, 0xFF000000);
  none.Add({0, 0, 16, 16, HOB_SHADE_DITHER, 0x00FFFFFF, 0, 0xFFFFFFFF, 0, 0, 0, 0, 16, 16});
  auto dark = Render(soft, none.dl);
  // No threshold lies below a level of 0. The lit colour would be white, so looking at red alone
  // is enough.
  for (size_t i = 0; i < dark.size(); i += 4) ASSERT_EQ(dark[i], 0);
}

TEST_F(SoftRender, QuadFastPathAgreesWithTwoTriangles) {
  const Box cases[] = {
      {3.3f, 2.2f, 50.1f, 40.4f, HOB_SHADE_ROUNDED, 0xF0FF8040, 0xF02080FF, 0xFFFFFFFF, 9.0f, 1.5f},
      {3.0f, 2.0f, 50.0f, 40.0f, HOB_SHADE_SHADOW, 0xC0000000, 0, 0, 6.0f, 5.0f},
      {3.7f, 2.1f, 50.0f, 40.0f, HOB_SHADE_SOLID, 0xFF00FF00, 0x400000FF},
      {3.0f, 2.0f, 50.0f, 40.0f, HOB_SHADE_TEXTURED, 0xFFFFFFFF, 0, 0, 12.0f},
      {3.0f, 2.0f, 50.0f, 40.0f, HOB_SHADE_GLYPH, 0xA0FFFFFF},
  };
  for (const Box& b : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << b.mode);
    DrawList fast(60, 48, 0xFF101010), slow(60, 48, 0xFF101010);
    fast.Add(b, 0, true);
    slow.Add(b, 0, false);
    EXPECT_LE(MaxDiff(Render(soft, fast.dl), Render(soft, slow.dl)), 1);
  }
}

TEST_F(SoftRender, TexturedModesSamplePremultipliedTexels) {
  // A 2 x 1 RGBA texture, red opaque and blue half transparent, drawn 1:1 at texel centres.
  const uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 255, 128};
  uint64_t t = hob_soft_texture_create(soft, 2, 1, HOB_TEX_RGBA8, texels);
  for (int mode : {HOB_SHADE_TEXTURED, 6, 9}) {
    DrawList list(2, 1, 0xFF000000);
    // One texel per pixel: the samples fall on texel centres, where filtering would not mix
    // neighbours.
    list.Add({0, 0, 2, 1, mode, 0xFFFFFFFF}, t);
    auto px = Render(soft, list.dl);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[6], 128);  // blue x its alpha over black
  }
  // A glyph with an 8-bit texture: coverage = texel x fill alpha.
  const uint8_t glyph[4] = {0, 64, 128, 255};
  uint64_t g = hob_soft_texture_create(soft, 4, 1, HOB_TEX_R8, glyph);
  DrawList text(4, 1, 0xFF000000);
  text.Add({0, 0, 4, 1, HOB_SHADE_GLYPH, 0xFFFFFFFF}, g);
  auto px = Render(soft, text.dl);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[4], 64);
  EXPECT_EQ(px[12], 255);
}

// Enough shapes for bands: a 1440 x 900 frame of 120 boxes (720 indices).
DrawList BusyFrame(int32_t w = 1440, int32_t h = 900) {
  DrawList list(w, h, 0xFFF4F4F5);
  for (int i = 0; i < 120; ++i) {
    float x = static_cast<float>((i * 97) % 1300), y = static_cast<float>((i * 53) % 820);
    // The colour step stays within the low 24 bits even at i = 119 (0x7867D3), so the alpha
    // remains 0xE0 and the boxes really blend where they overlap. The fractional positions put
    // edges between pixel centres.
    list.Add({x + 0.3f, y + 0.6f, 120.0f, 64.0f, i % 3 == 0 ? HOB_SHADE_SHADOW : HOB_SHADE_ROUNDED,
              0xE0000000u | static_cast<uint32_t>(i * 0x10305), 0, 0xFF3050A0, 8.0f,
              i % 3 == 0 ? 6.0f : 1.0f});
  }
  return list;
}

TEST_F(SoftRender, EightBandsDrawWhatOneBandDraws) {
  DrawList list = BusyFrame();
  soft->workers = 1;
  auto one = Render(soft, list.dl);
  EXPECT_EQ(soft->bands_last, 1);
  soft->workers = 8;
  auto eight = Render(soft, list.dl);
  EXPECT_EQ(soft->bands_last, 8);
  // Exact equality, with no tolerance: where the bands are cut must not change a single byte.
  EXPECT_EQ(one, eight);
  soft->fail_threads = 1;  // bands whose thread cannot start are drawn by the caller
  EXPECT_EQ(Render(soft, list.dl), one);
}

// The band workers outlive a render: frame after frame, with more or fewer bands than workers,
// and with workers added after earlier frames, every band is drawn before the render returns.
TEST_F(SoftRender, KeptWorkersDrawEveryBandOfEveryFrame) {
  DrawList list = BusyFrame();
  soft->workers = 1;
  auto one = Render(soft, list.dl);
  for (int32_t state = 0; state < 10; ++state) {
    hob_soft* kept = hob_soft_new();
    for (int32_t round = 0; round < 12; ++round) {
      // The count goes 3, 5, 8 and back to 3, so a renderer first has to add workers and later has
      // to leave some idle.
      kept->workers = round % 3 == 0 ? 3 : round % 3 == 1 ? 5 : 8;
      EXPECT_EQ(Render(kept, list.dl), one) << "state " << state << ", round " << round;
      EXPECT_EQ(kept->bands_last, kept->workers);
    }
    hob_soft_free(kept);
  }
}

TEST_F(SoftRender, BandRuleThresholds) {
  DrawList list = BusyFrame(4000, 100);
  soft->workers = 8;
  std::vector<uint8_t> px(4000u * 100u * 4u);
  // The counts fit one band per 16 full rows: 64 rows give 4, and 99 or 100 give 6. With 63 rows
  // that would be 3, and one band is used. Area matters as well: 2000 x 99 = 198,000 pixels stay
  // in one band, while 2021 x 99 = 200,079 are split.
  struct Case {
    int32_t x1, y1, bands;
  } cases[] = {{4000, 63, 1}, {4000, 64, 4}, {4000, 100, 6}, {2000, 99, 1}, {2021, 99, 6}};
  for (const Case& c : cases) {
    hob_soft_render(soft, &list.dl, px.data(), 4000, 100, 4000 * 4, HOB_SOFT_ORDER_RGBA, 0, 0, c.x1,
                    c.y1);
    EXPECT_EQ(soft->bands_last, c.bands) << c.x1 << " x " << c.y1;
  }
  // 99 boxes of 6 indices make 594. The same 4000 x 100 region got 6 bands above, so only the
  // shorter list can explain the single band. Sync has to follow the resizing so that list.dl
  // matches the vectors.
  list.indices.resize(594);
  list.commands.resize(99);
  list.Sync();
  hob_soft_render(soft, &list.dl, px.data(), 4000, 100, 4000 * 4, HOB_SOFT_ORDER_RGBA, 0, 0, 4000,
                  100);
  EXPECT_EQ(soft->bands_last, 1);  // fewer than 600 indices
}

TEST_F(SoftRender, TextureUpdatesClipAndReuseSlots) {
  uint64_t a = hob_soft_texture_create(soft, 4, 4, HOB_TEX_R8, nullptr);
  uint64_t b = hob_soft_texture_create(soft, 0, 5, HOB_TEX_RGBA8, nullptr);  // becomes 1 x 1
  // Handles count from 1, so handle a belongs to textures[0] and b to textures[1].
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(soft->textures[1].w, 1);
  const uint8_t src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 3 x 2 with stride 6
  // Written at (2, 3) in a 4 x 4 texture, only the first two bytes of the first source row land
  // inside, at indices 14 and 15.
  hob_soft_texture_update(soft, a, 2, 3, 3, 2, src, 6);  // one column and one row fall outside
  EXPECT_EQ(soft->textures[0].pixels[3 * 4 + 2], 1);
  EXPECT_EQ(soft->textures[0].pixels[3 * 4 + 3], 2);
  hob_soft_texture_free(soft, a);
  hob_soft_texture_update(soft, a, 0, 0, 1, 1, src, 1);  // freed: ignored
  // The freed slot is handed out again under the same handle, even for a texture of another size.
  EXPECT_EQ(hob_soft_texture_create(soft, 2, 2, HOB_TEX_R8, nullptr), a);
}

}  // namespace
