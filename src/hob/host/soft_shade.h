// Per-pixel shading of the software back end: the distance, the six modes, texture sampling
// and the pixel write, shared by the triangle and quad paths.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "hob/host/host_internal.h"

namespace hob_soft_detail {

// Works out the colour of one pixel of a shape and blends it into a four-byte-per-pixel buffer.
// ShadePixel picks a path from the shape's mode, gets coverage from BoxDistance or a texture
// sample, and hands the result to PutPixel. Vertex and border colours stay straight until that
// last step, where each is multiplied by its final alpha, while texels come out of SampleRgba
// already premultiplied. Nothing here keeps state between pixels; the shape is only read.
struct Rgba {
  float r, g, b, a;
};

inline Rgba Straight(const uint8_t c[4]) {
  return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
}

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

inline int32_t ModeOf(float param_y) { return static_cast<int32_t>(std::floor(param_y + 0.5f)); }

// Signed distance to the rounded box of half size (hx, hy), negative inside.
inline float BoxDistance(float px, float py, float hx, float hy, const float* radius) {
  // The sign of the position picks the corner, so radius holds four values in the order (-x,-y),
  // (+x,-y), (+x,+y), (-x,+y).
  float rad = px < 0.0f ? (py < 0.0f ? radius[0] : radius[3]) : (py < 0.0f ? radius[1] : radius[2]);
  // A radius larger than the shorter half side is cut to it, otherwise opposite corner arcs would
  // overlap.
  float rho = std::min(rad, std::min(hx, hy));
  float qx = std::fabs(px) - hx + rho, qy = std::fabs(py) - hy + rho;
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  // The first term counts inside, the root outside the inner box. With hx = hy = 10 and radius 4,
  // the point (10, 0) has qx = 4 and qy = -6, giving 0 + 4 - 4 = 0, exactly on the edge.
  return std::min(std::max(qx, qy), 0.0f) + std::sqrt(ox * ox + oy * oy) - rho;
}

inline uint8_t ToByte(float v) {
  // Written as a negated comparison so that NaN also ends up as 0 and never reaches the integer
  // cast.
  if (!(v >= 0.0f)) return 0;
  return static_cast<uint8_t>(static_cast<int32_t>(std::min(v, 1.0f) * 255.0f + 0.5f));
}

// Writes premultiplied colour (r, g, b) with alpha a over the pixel.
inline void PutPixel(uint8_t* p, int32_t order, float r, float g, float b, float a) {
  if (a <= 0.0005f) return;
  // Red and blue swap places between the two byte orders; green and alpha keep bytes 1 and 3.
  int32_t ri = order == HOB_SOFT_ORDER_BGRA ? 2 : 0, bi = 2 - ri;
  if (a >= 0.9995f) {
    p[ri] = ToByte(r);
    p[1] = ToByte(g);
    p[bi] = ToByte(b);
    p[3] = 255;
    return;
  }
  // The incoming colour is premultiplied, so only the old pixel is scaled, by 1 - a. Callers that
  // pass straight colour here would get edges that are too bright.
  float ia = 1.0f - a;
  p[ri] = ToByte(p[ri] / 255.0f * ia + r);
  p[1] = ToByte(p[1] / 255.0f * ia + g);
  p[bi] = ToByte(p[bi] / 255.0f * ia + b);
  p[3] = ToByte(p[3] / 255.0f * ia + a);
}

inline float SampleA8(const hob_soft_texture* t, float u, float v) {
  // Texel centres lie at half positions, hence the 0.5. With t->w = 4, u = 0.5 gives fx = 1.5:
  // texels 1 and 2 in equal parts.
  float fx = u * t->w - 0.5f, fy = v * t->h - 0.5f;
  float fi = std::floor(fx), fj = std::floor(fy);
  float ax = fx - fi, ay = fy - fj;
  // Neighbours past the border repeat the edge texel, so coordinates outside 0 to 1 do not wrap
  // around.
  auto cl = [](int64_t v, int32_t n) {
    return static_cast<int32_t>(v < 0 ? 0 : (v >= n ? n - 1 : v));
  };
  int64_t i = static_cast<int64_t>(fi), j = static_cast<int64_t>(fj);
  int32_t c0 = cl(i, t->w), c1 = cl(i + 1, t->w), r0 = cl(j, t->h), r1 = cl(j + 1, t->h);
  const uint8_t* px = t->pixels;
  float a = px[static_cast<size_t>(r0) * t->w + c0], b = px[static_cast<size_t>(r0) * t->w + c1];
  float c = px[static_cast<size_t>(r1) * t->w + c0], d = px[static_cast<size_t>(r1) * t->w + c1];
  float top = a + (b - a) * ax, bottom = c + (d - c) * ax;
  return (top + (bottom - top) * ay) / 255.0f;
}

// Premultiplied colour and alpha: texels are premultiplied before filtering.
inline Rgba SampleRgba(const hob_soft_texture* t, float u, float v) {
  float fx = u * t->w - 0.5f, fy = v * t->h - 0.5f;
  float fi = std::floor(fx), fj = std::floor(fy);
  float ax = fx - fi, ay = fy - fj;
  auto cl = [](int64_t v, int32_t n) {
    return static_cast<int32_t>(v < 0 ? 0 : (v >= n ? n - 1 : v));
  };
  int64_t i = static_cast<int64_t>(fi), j = static_cast<int64_t>(fj);
  int32_t cs[2] = {cl(i, t->w), cl(i + 1, t->w)}, rs[2] = {cl(j, t->h), cl(j + 1, t->h)};
  float acc[4] = {0, 0, 0, 0};
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 2; ++x) {
      const uint8_t* p = t->pixels + (static_cast<size_t>(rs[y]) * t->w + cs[x]) * 4;
      float wgt = (x ? ax : 1.0f - ax) * (y ? ay : 1.0f - ay);
      // Weighting each colour by its own alpha keeps the hidden colour of transparent texels from
      // bleeding into the edges.
      float al = p[3] / 255.0f;
      acc[0] += wgt * p[0] * al / 255.0f;
      acc[1] += wgt * p[1] * al / 255.0f;
      acc[2] += wgt * p[2] * al / 255.0f;
      acc[3] += wgt * al;
    }
  }
  return {acc[0], acc[1], acc[2], acc[3]};
}

// Everything a pixel of one shape needs besides its interpolated values.
struct Shape {
  int32_t mode;
  float hw, hh;
  const float* radius;
  // Its meaning follows the mode: border width for rounded boxes, blur spread for shadows, lower
  // threshold for dither.
  float param_x;
  Rgba border;
  const hob_soft_texture* tex;  // null when the command has no usable texture
};

// Shades one pixel (colour c straight, local position, texture coordinate) and writes it.
inline void ShadePixel(uint8_t* p, int32_t order, const Shape& s, const Rgba& c, float lx, float ly,
                       float u, float v) {
  switch (s.mode) {
    case HOB_SHADE_SOLID:
      PutPixel(p, order, c.r * c.a, c.g * c.a, c.b * c.a, c.a);
      return;
    case HOB_SHADE_GLYPH: {
      float a = c.a;
      // Without a one-byte texture the glyph is drawn as a plain fill in the vertex colour.
      if (s.tex && s.tex->bpp == 1) a *= SampleA8(s.tex, u, v);
      PutPixel(p, order, c.r * a, c.g * a, c.b * a, a);
      return;
    }
    case HOB_SHADE_SHADOW: {
      float d = BoxDistance(lx, ly, s.hw, s.hh, s.radius);
      // The floor of 0.01 keeps a zero spread from dividing by zero; the shadow then has an almost
      // hard edge.
      float x = d / (std::max(s.param_x, 0.01f) * 1.4142135f);
      if (x > 2.8f) return;
      float a = c.a * hob_soft_erf_factor(x);
      PutPixel(p, order, c.r * a, c.g * a, c.b * a, a);
      return;
    }
    default:
      break;
  }
  float d = BoxDistance(lx, ly, s.hw, s.hh, s.radius);
  // Coverage falls from 1 to 0 over one unit centred on the edge: d = -0.5 gives 1, d = 0 gives
  // 0.5, d = 0.5 gives 0.
  float outer = Clamp01(0.5f - d);
  if (outer <= 0.0f) return;
  if (s.mode == HOB_SHADE_ROUNDED) {
    // The fill ends param_x inside the outline and the border takes the rest of the coverage. With
    // width 2 and d = -2, outer is 1 and inner 0.5, so fill and border share the pixel equally. A
    // width of 0 leaves no border.
    float inner = s.param_x > 0.0f ? Clamp01(0.5f - (d + s.param_x)) : outer;
    float f = c.a * inner, e = s.border.a * (outer - inner);
    PutPixel(p, order, c.r * f + s.border.r * e, c.g * f + s.border.g * e, c.b * f + s.border.b * e,
             f + e);
    return;
  }
  if (s.mode == HOB_SHADE_DITHER) {
    // Here u and v feed the threshold pattern instead of a texture, and c.a is the upper bound of
    // the thresholds that are drawn. The visible colour is the border's.
    float t = hob_bayer_threshold(u, v);
    float k = s.param_x <= t && t < c.a ? s.border.a * outer : 0.0f;
    PutPixel(p, order, s.border.r * k, s.border.g * k, s.border.b * k, k);
    return;
  }
  float k = c.a * outer;  // textured box: mode 3 and every unknown mode
  if (s.tex && s.tex->bpp == 4) {
    Rgba t = SampleRgba(s.tex, u, v);
    PutPixel(p, order, t.r * c.r * k, t.g * c.g * k, t.b * c.b * k, t.a * k);
  } else {
    PutPixel(p, order, c.r * k, c.g * k, c.b * k, k);
  }
}

}  // namespace hob_soft_detail
