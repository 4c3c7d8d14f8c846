// Software rasteriser: every command of a draw list into one band, by general triangles (top-left
// fill rule) or by the fast path for axis-aligned quads.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "hob/host/soft_internal.h"
#include "hob/host/soft_shade.h"

using hob_soft_detail::Clamp01;
using hob_soft_detail::ModeOf;
using hob_soft_detail::PutPixel;
using hob_soft_detail::Rgba;
using hob_soft_detail::ShadePixel;
using hob_soft_detail::Shape;
using hob_soft_detail::Straight;
using hob_soft_detail::ToByte;

namespace {

// Draws a whole draw list into one band: a clear, then the commands in list order, so later ones
// blend over earlier ones. RasterCommand cuts each command's clip to the band, offers every
// six-index quad to RasterQuad and sends what that declines to RasterTriangle. Both test pixel
// centres and write only inside the clip, while the list and textures are only read, so bands with
// separate rectangles can be drawn on different threads. Plain runs of colour go through
// SolidSpan, and pixels that need shape coverage through ShadePixel.
struct Clip {
  int32_t x0, y0, x1, y1;
};

struct Target {
  uint8_t* pixels;
  int32_t stride, order;
  // Coordinates are those of the whole image, not of the band, and stride is in bytes. The
  // widening comes before the multiplication so that large images do not overflow 32 bits.
  uint8_t* At(int32_t x, int32_t y) const {
    return pixels + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * 4;
  }
};

// Takes the shape from one vertex without interpolation, so the first vertex of a triangle or quad
// decides it for the whole primitive.
Shape ShapeOf(const hob_vertex& a, const hob_soft_texture* tex) {
  return {ModeOf(a.param_y), a.hw, a.hh, a.radius, a.param_x, Straight(a.border), tex};
}

bool SameColor(const uint8_t a[4], const uint8_t b[4]) { return std::memcmp(a, b, 4) == 0; }

//--------------------------------------------------------------------------------------------
// General triangles
//--------------------------------------------------------------------------------------------

// Edge from p to q with the third vertex r: does a centre exactly on it belong to the triangle
// (a top or a left edge)?
bool TopLeft(const hob_vertex& p, const hob_vertex& q, const hob_vertex& r) {
  // The normal is turned towards r, so either winding works. With y growing downwards, a left edge
  // has the inside to its right (nx > 0) and a top edge has it below (ny > 0). For the edge
  // (0,0)-(10,0) with r = (0,10) the normal is (0,10): a top edge.
  float nx = -(q.y - p.y), ny = q.x - p.x;
  if (nx * (r.x - p.x) + ny * (r.y - p.y) < 0.0f) {
    nx = -nx;
    ny = -ny;
  }
  return nx > 0.0f || (nx == 0.0f && ny > 0.0f);
}

// Zero on the line through a and b, with opposite signs on its two sides. Divided by the
// triangle's own value s, it is the weight of the vertex opposite that edge.
float Edge(const hob_vertex& a, const hob_vertex& b, float px, float py) {
  return (py - a.y) * (b.x - a.x) - (px - a.x) * (b.y - a.y);
}

// The x-range where the triangle's edges cross the line y; false when none does.
bool RowRange(const hob_vertex* v[3], float y, float* left, float* right) {
  bool any = false;
  for (int32_t e = 0; e < 3; ++e) {
    const hob_vertex& a = *v[e];
    const hob_vertex& b = *v[(e + 1) % 3];
    float lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
    if (y < lo || y > hi) continue;
    // A level edge has no single crossing, so both its ends count; this also avoids dividing by
    // zero.
    float x = a.y == b.y ? std::min(a.x, b.x) : a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
    float x2 = a.y == b.y ? std::max(a.x, b.x) : x;
    if (!any) {
      *left = x;
      *right = x2;
      any = true;
    } else {
      *left = std::min(*left, x);
      *right = std::max(*right, x2);
    }
  }
  return any;
}

Rgba Lerp3(const uint8_t a[4], const uint8_t b[4], const uint8_t c[4], float wa, float wb,
           float wc) {
  return {
      (a[0] * wa + b[0] * wb + c[0] * wc) / 255.0f, (a[1] * wa + b[1] * wb + c[1] * wc) / 255.0f,
      (a[2] * wa + b[2] * wb + c[2] * wc) / 255.0f, (a[3] * wa + b[3] * wb + c[3] * wc) / 255.0f};
}

void RasterTriangle(const Target& t, const Clip& clip, const hob_vertex& A, const hob_vertex& B,
                    const hob_vertex& C, const hob_soft_texture* tex) {
  float s = (C.y - A.y) * (B.x - A.x) - (C.x - A.x) * (B.y - A.y);
  // Twice the signed area: a triangle this thin covers nothing, and its inverse would blow up.
  if (std::fabs(s) < 1e-8f) return;
  int32_t bx0 = std::max(clip.x0, static_cast<int32_t>(std::floor(std::min({A.x, B.x, C.x}))));
  int32_t bx1 = std::min(clip.x1, static_cast<int32_t>(std::ceil(std::max({A.x, B.x, C.x}))));
  int32_t by0 = std::max(clip.y0, static_cast<int32_t>(std::floor(std::min({A.y, B.y, C.y}))));
  int32_t by1 = std::min(clip.y1, static_cast<int32_t>(std::ceil(std::max({A.y, B.y, C.y}))));
  if (bx0 >= bx1 || by0 >= by1) return;
  // Keeping the sign of s makes the weights positive inside for both windings.
  float inv = 1.0f / s;
  // Each flag belongs to the edge opposite its vertex, the same edge the matching weight is
  // measured from.
  bool tl_a = TopLeft(B, C, A), tl_b = TopLeft(C, A, B), tl_c = TopLeft(A, B, C);
  bool flat = SameColor(A.fill, B.fill) && SameColor(A.fill, C.fill);
  Rgba flat_color = Straight(A.fill);
  Shape shape = ShapeOf(A, tex);
  const hob_vertex* vs[3] = {&A, &B, &C};
  for (int32_t row = by0; row < by1; ++row) {
    float yc = static_cast<float>(row) + 0.5f;
    float left, right;
    if (!RowRange(vs, yc, &left, &right)) continue;
    // One column wider on each side, so that rounding in RowRange cannot drop a pixel; the weight
    // tests below decide exactly.
    int32_t c0 = std::max(bx0, static_cast<int32_t>(std::floor(left)) - 1);
    int32_t c1 = std::min(bx1, static_cast<int32_t>(std::ceil(right)) + 1);
    for (int32_t col = c0; col < c1; ++col) {
      float xc = static_cast<float>(col) + 0.5f;
      float wa = Edge(B, C, xc, yc) * inv, wb = Edge(C, A, xc, yc) * inv;
      float wc = Edge(A, B, xc, yc) * inv;
      // A zero weight means the centre lies on the edge. Only a top or left edge keeps it, so two
      // triangles sharing an edge do not both blend that pixel.
      if (wa < 0.0f || (wa == 0.0f && !tl_a)) continue;
      if (wb < 0.0f || (wb == 0.0f && !tl_b)) continue;
      if (wc < 0.0f || (wc == 0.0f && !tl_c)) continue;
      Rgba c = flat ? flat_color : Lerp3(A.fill, B.fill, C.fill, wa, wb, wc);
      float lx = A.lx * wa + B.lx * wb + C.lx * wc, ly = A.ly * wa + B.ly * wb + C.ly * wc;
      float u = A.u * wa + B.u * wb + C.u * wc, v = A.v * wa + B.v * wb + C.v * wc;
      ShadePixel(t.At(col, row), t.order, shape, c, lx, ly, u, v);
    }
  }
}

//--------------------------------------------------------------------------------------------
// Axis-aligned quads
//--------------------------------------------------------------------------------------------

bool QuadShape(const hob_vertex* q) {
  // Corners must run top left, top right, bottom right, bottom left. Colour may change only from
  // top to bottom, since RasterQuad computes one colour per row; dithered quads are left to the
  // triangles.
  return q[0].y == q[1].y && q[1].x == q[2].x && q[3].y == q[2].y && q[0].x == q[3].x &&
         q[0].x < q[1].x && q[0].y < q[3].y && SameColor(q[0].fill, q[1].fill) &&
         SameColor(q[3].fill, q[2].fill) && ModeOf(q[0].param_y) != HOB_SHADE_DITHER;
}

// Blend results of one premultiplied colour for every old byte value, per channel: long blended
// spans look bytes up instead of computing each pixel. Kept while a quad's rows repeat a colour.
struct BlendTable {
  bool valid = false;
  Rgba color{};
  uint8_t out[4][256];

  // Applies old * (1 - alpha) + colour to each byte value: premultiplied red 0.5 at alpha 0.5
  // turns 255 into 0.5 + 0.5 = 1. The rows of out are red, green, blue, alpha, whatever the
  // target's byte order.
  void Build(const Rgba& premul) {
    float ia = 1.0f - premul.a;
    const float add[4] = {premul.r, premul.g, premul.b, premul.a};
    for (int32_t ch = 0; ch < 4; ++ch) {
      for (int32_t old = 0; old < 256; ++old) out[ch][old] = ToByte(old / 255.0f * ia + add[ch]);
    }
    color = premul;
    valid = true;
  }
};

// Building fills 1024 entries, which a short span would not earn back.
constexpr int32_t kTableSpan = 96;  // blended spans from this length use the table

// Fills [c0, c1) of a row with one colour: opaque stores, or a blend of the premultiplied colour.
void SolidSpan(const Target& t, int32_t row, int32_t c0, int32_t c1, int32_t mode, const Rgba& c,
               BlendTable* table) {
  float a = c.a;
  // Alpha this low moves a byte by less than 0.13 of a level, so the span is skipped.
  if (a <= 0.0005f || c1 <= c0) return;
  bool opaque = mode == HOB_SHADE_SHADOW ? a >= 0.9995f : a >= 0.999f;
  // Byte position of red; blue sits at 2 - ri, and green and alpha are the same in both orders.
  int32_t ri = t.order == HOB_SOFT_ORDER_BGRA ? 2 : 0;
  if (opaque) {
    float m = mode == HOB_SHADE_SHADOW ? a : 1.0f;
    uint8_t px[4];
    px[ri] = ToByte(c.r * m);
    px[1] = ToByte(c.g * m);
    px[2 - ri] = ToByte(c.b * m);
    px[3] = 255;
    for (int32_t col = c0; col < c1; ++col) std::memcpy(t.At(col, row), px, 4);
    return;
  }
  Rgba pm{c.r * a, c.g * a, c.b * a, a};
  if (c1 - c0 < kTableSpan || !table) {
    for (int32_t col = c0; col < c1; ++col)
      PutPixel(t.At(col, row), t.order, pm.r, pm.g, pm.b, pm.a);
    return;
  }
  // Compared bit by bit: rows of one colour share the table, while a vertical gradient rebuilds it
  // whenever the colour changes.
  if (!table->valid || std::memcmp(&table->color, &pm, sizeof(pm)) != 0) table->Build(pm);
  const uint8_t* tr = table->out[0];
  const uint8_t* tg = table->out[1];
  const uint8_t* tb = table->out[2];
  const uint8_t* ta = table->out[3];
  for (int32_t col = c0; col < c1; ++col) {
    uint8_t* p = t.At(col, row);
    p[ri] = tr[p[ri]];
    p[1] = tg[p[1]];
    p[2 - ri] = tb[p[2 - ri]];
    p[3] = ta[p[3]];
  }
}

// The interior columns [*i0, *i1) of a row of a mode 1 or 2 box, solid without shading.
void Interior(const hob_vertex& q0, int32_t mode, float ly, int32_t c0, int32_t c1, int32_t* i0,
              int32_t* i1) {
  *i0 = *i1 = c0;
  // k is how far inside the box edge a pixel must be to count as interior. Rounded box with hw 50,
  // hh 20, radius 8 and param_x 1: k is 1.5, rows with |ly| up to 10.5 are solid for |lx| up to
  // 48.5, rows up to 18.5 for 40.5, and rows beyond have no interior.
  float k = mode == HOB_SHADE_ROUNDED ? q0.param_x + 0.5f : std::max(q0.param_x, 0.01f) * 5.656854f;
  // The largest radius is used for all four corners, so the result may be narrower than the true
  // interior but does not reach into a corner.
  float rmax = std::max({q0.radius[0], q0.radius[1], q0.radius[2], q0.radius[3]});
  rmax = std::min(rmax, std::min(q0.hw, q0.hh));
  float aly = std::fabs(ly);
  if (aly > q0.hh - k) return;
  float limit = aly <= q0.hh - k - rmax ? q0.hw - k : q0.hw - k - rmax;
  if (limit < 0.0f) return;
  // |lx(col)| <= limit with lx(col) = q0.lx + col + 0.5 - q0.x.
  float base = q0.lx + 0.5f - q0.x;
  // Rounded inwards so that both end columns meet the limit. With q0.x = 10, q0.lx = -50 and limit
  // 48.5, base is -59.5 and the columns are 11 to 108.
  int32_t first = static_cast<int32_t>(std::ceil(-limit - base));
  int32_t last = static_cast<int32_t>(std::floor(limit - base));
  first = std::max(first, c0);
  last = std::min(last, c1 - 1);
  if (last < first) return;
  *i0 = first;
  *i1 = last + 1;
}

void GlyphRow(const Target& t, const hob_vertex* q, const Shape& s, const Rgba& c, int32_t row,
              int32_t c0, int32_t c1, float v) {
  const hob_soft_texture* tex = s.tex;
  // The divisions here rely on QuadShape having required a positive width and height.
  float du = (q[1].u - q[0].u) / (q[1].x - q[0].x);
  // Without a usable one-byte texture the whole span is drawn in the plain colour.
  if (!tex || tex->bpp != 1) {
    for (int32_t col = c0; col < c1; ++col)
      PutPixel(t.At(col, row), t.order, c.r * c.a, c.g * c.a, c.b * c.a, c.a);
    return;
  }
  float dv = (q[3].v - q[0].v) / (q[3].y - q[0].y);
  // When one texel matches one pixel to within 0.001, a direct fetch replaces SampleA8.
  bool one_to_one =
      std::fabs(tex->w * du - 1.0f) < 0.001f && std::fabs(tex->h * dv - 1.0f) < 0.001f;
  for (int32_t col = c0; col < c1; ++col) {
    float u = q[0].u + (static_cast<float>(col) + 0.5f - q[0].x) * du;
    float texel;
    if (one_to_one) {
      float fx = u * tex->w, fy = v * tex->h;
      // Tested before the cast, which truncates towards zero and would turn -0.3 into texel 0.
      // Pixels outside the texture stay untouched.
      if (fx < 0.0f || fy < 0.0f) continue;
      int64_t tx = static_cast<int64_t>(fx), ty = static_cast<int64_t>(fy);
      if (tx >= tex->w || ty >= tex->h) continue;
      uint8_t tv = tex->pixels[static_cast<size_t>(ty) * tex->w + tx];
      if (!tv) continue;
      texel = tv / 255.0f;
    } else {
      texel = hob_soft_detail::SampleA8(tex, u, v);
    }
    float a = texel * c.a;
    PutPixel(t.At(col, row), t.order, c.r * a, c.g * a, c.b * a, a);
  }
}

// False means that nothing was drawn and the caller must use triangles. A quad clipped away
// entirely returns true, as there is nothing left to draw.
bool RasterQuad(const Target& t, const Clip& clip, const hob_vertex* q,
                const hob_soft_texture* tex) {
  if (!QuadShape(q)) return false;
  // The first column whose centre is on or right of the edge: 10.5 gives 10, 10.6 gives 11. The
  // end uses the same formula but is exclusive, so quads that touch share no pixel, as with
  // TopLeft.
  int32_t c0 = std::max(clip.x0, static_cast<int32_t>(std::ceil(q[0].x - 0.5f)));
  int32_t c1 = std::min(clip.x1, static_cast<int32_t>(std::ceil(q[1].x - 0.5f)));
  int32_t r0 = std::max(clip.y0, static_cast<int32_t>(std::ceil(q[0].y - 0.5f)));
  int32_t r1 = std::min(clip.y1, static_cast<int32_t>(std::ceil(q[3].y - 0.5f)));
  if (c0 >= c1 || r0 >= r1) return true;
  Shape s = ShapeOf(q[0], tex);
  bool same = SameColor(q[0].fill, q[3].fill);
  Rgba top = Straight(q[0].fill), bottom = Straight(q[3].fill);
  float height = q[3].y - q[0].y, width = q[1].x - q[0].x;
  BlendTable table;
  for (int32_t row = r0; row < r1; ++row) {
    float fy = static_cast<float>(row) + 0.5f - q[0].y;
    Rgba c = top;
    if (!same) {
      // Taken at the row's centre: a quad 4 high gives 0.125, 0.375, 0.625 and 0.875.
      float k = fy / height;
      c = {top.r + (bottom.r - top.r) * k, top.g + (bottom.g - top.g) * k,
           top.b + (bottom.b - top.b) * k, top.a + (bottom.a - top.a) * k};
    }
    // Local coordinates step by one per pixel from the first vertex, so lx and ly must be in pixel
    // units.
    float ly = q[0].ly + fy;
    float v = q[0].v + fy * (q[3].v - q[0].v) / height;
    if (s.mode == HOB_SHADE_SOLID) {
      SolidSpan(t, row, c0, c1, s.mode, c, &table);
      continue;
    }
    if (s.mode == HOB_SHADE_GLYPH) {
      GlyphRow(t, q, s, c, row, c0, c1, v);
      continue;
    }
    // An empty range means no interior, and every column is then shaded.
    int32_t i0 = c0, i1 = c0;
    if (s.mode == HOB_SHADE_ROUNDED || s.mode == HOB_SHADE_SHADOW)
      Interior(q[0], s.mode, ly, c0, c1, &i0, &i1);
    for (int32_t col = c0; col < c1; ++col) {
      if (col == i0 && i1 > i0) {
        SolidSpan(t, row, i0, i1, s.mode, c, &table);
        // The loop's increment then lands on i1, the first column past the solid part.
        col = i1 - 1;
        continue;
      }
      float fx = static_cast<float>(col) + 0.5f - q[0].x;
      float u = q[0].u + fx * (q[1].u - q[0].u) / width;
      ShadePixel(t.At(col, row), t.order, s, c, q[0].lx + fx, ly, u, v);
    }
  }
  return true;
}

// Handles count from 1, so handle n is entry n - 1. Zero, a number past the end or a texture
// without live pixels gives null.
const hob_soft_texture* UsableTexture(const hob_soft* soft, uint64_t handle) {
  if (handle < 1 || handle > static_cast<uint64_t>(soft->texture_count)) return nullptr;
  const hob_soft_texture* t = &soft->textures[handle - 1];
  return t->live && t->pixels ? t : nullptr;
}

void RasterCommand(const hob_soft_band* band, const Target& t, const hob_draw_cmd& cmd) {
  const hob_draw_list* dl = band->dl;
  // Rounded outwards, so a partly covered pixel belongs to the clip: clip_x 10.4 with width 5
  // gives columns 10 to 15.
  Clip clip{std::max(band->x0, static_cast<int32_t>(std::floor(cmd.clip_x))),
            std::max(band->y0, static_cast<int32_t>(std::floor(cmd.clip_y))),
            std::min(band->x1, static_cast<int32_t>(std::ceil(cmd.clip_x + cmd.clip_w))),
            std::min(band->y1, static_cast<int32_t>(std::ceil(cmd.clip_y + cmd.clip_h)))};
  if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) return;
  uint64_t handle = cmd.texture ? cmd.texture : dl->default_texture;
  const hob_soft_texture* tex = UsableTexture(band->soft, handle);
  if (cmd.index_count < 3) return;
  // Added in 64 bits so that the sum cannot wrap, then cut to the indices the list really has.
  uint64_t end = static_cast<uint64_t>(cmd.first_index) + cmd.index_count;
  if (end > static_cast<uint64_t>(dl->index_count)) end = static_cast<uint64_t>(dl->index_count);
  const uint32_t* idx = dl->indices;
  const auto vcount = static_cast<uint32_t>(dl->vertex_count);
  for (uint64_t i = cmd.first_index; i + 3 <= end;) {
    uint32_t n = idx[i];
    // Looks for n, n+1, n+2, n, n+2, n+3. RasterQuad comes last in the chain, after the vertex
    // range check. If it declines, only three indices are consumed below and the second triangle
    // follows on the next pass.
    if (i + 6 <= end && idx[i + 1] == n + 1 && idx[i + 2] == n + 2 && idx[i + 3] == n &&
        idx[i + 4] == n + 2 && idx[i + 5] == n + 3 && n + 3 < vcount &&
        RasterQuad(t, clip, &dl->vertices[n], tex)) {
      i += 6;
      continue;
    }
    // An index out of range costs only its own triangle; drawing goes on with the next three.
    if (idx[i] < vcount && idx[i + 1] < vcount && idx[i + 2] < vcount) {
      RasterTriangle(t, clip, dl->vertices[idx[i]], dl->vertices[idx[i + 1]],
                     dl->vertices[idx[i + 2]], tex);
    }
    i += 3;
  }
}

// Fills the band with the list's clear colour: one row, then copies of it.
void Clear(const hob_soft_band* band, const Target& t) {
  if (band->x0 >= band->x1 || band->y0 >= band->y1) return;
  const hob_draw_list* dl = band->dl;
  // The clear colour's own alpha is not used: the background is always opaque.
  uint8_t px[4] = {dl->clear_color[0], dl->clear_color[1], dl->clear_color[2], 255};
  if (t.order == HOB_SOFT_ORDER_BGRA) std::swap(px[0], px[2]);
  uint8_t* first = t.At(band->x0, band->y0);
  for (int32_t x = band->x0; x < band->x1; ++x) std::memcpy(first + (x - band->x0) * 4, px, 4);
  const auto bytes = static_cast<size_t>(band->x1 - band->x0) * 4;
  for (int32_t y = band->y0 + 1; y < band->y1; ++y) std::memcpy(t.At(band->x0, y), first, bytes);
}

}  // namespace

// The band's rectangle must already lie inside the image, since nothing here compares it with
// band->w and band->h.
void hob_soft_raster(const hob_soft_band* band) {
  Target t{band->pixels, band->stride, band->order};
  const hob_draw_list* dl = band->dl;
  Clear(band, t);
  for (int32_t c = 0; c < dl->command_count; ++c) RasterCommand(band, t, dl->commands[c]);
}
