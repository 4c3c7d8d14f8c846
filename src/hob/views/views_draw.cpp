// Painter helpers of the data views: seam text, filled bands, hover cards, dashed lines, fades.
#include <cmath>
#include <cstring>

#include "hob/core/draw_internal.h"
#include "hob/views/views_internal.h"

namespace hob_views {

// Turns text, filled strips and simple shapes given in UI units into seam lines and draw-list
// vertices, and adds the fade and id arithmetic of the data views. Text is measured at its
// untransformed size, while drawing goes through DrawLen, which applies the current render
// transform and opacity. The mesh painters share one order: test the clip, reserve vertices and
// indices, write vertices through PutVertex, then write indices rebased by the first reserved
// vertex. Approach relies on FadesJump to rule out a zero motion factor before it divides by it.
float TextWidth(hob_ctx* ctx, int32_t role, float size, const char* text) {
  // The negated comparison also turns away a NaN size, which size <= 0 would let through.
  if (!text || !*text || !(size > 0)) return 0.0f;
  return hob_seam_measure(ctx, role, size, text, static_cast<int32_t>(std::strlen(text))).x;
}

namespace {

// Takes an explicit length because DrawTextEllipsis passes a buffer that has no terminator.
void DrawLen(hob_ctx* ctx, int32_t role, float size, float x, float y, uint32_t color,
             const char* text, int32_t len, int32_t tabular) {
  if (len <= 0 || !(size > 0)) return;
  hob_render_transform_info t = hob_current_transform(ctx);
  hob_seam_line line = {};
  line.role = role;
  // Size and position both pass through the transform: at scale 2 and offset_x 10, text of size 12
  // at x 30 is submitted with size 24 at x 70.
  line.size = size * t.scale;
  line.x = x * t.scale + t.offset_x;
  line.y = y * t.scale + t.offset_y;
  line.color = hob_color_with_opacity(ctx, color);
  // Tested after the opacity is applied, so text inside a fully faded group never reaches the
  // seam.
  if ((line.color >> 24) == 0) return;
  line.text = text;
  line.len = len;
  line.tabular = tabular;
  line.line_height = 1.45f;
  hob_seam_draw(ctx, &line);
}

}  // namespace

float DrawText(hob_ctx* ctx, int32_t role, float size, float x, float y, uint32_t color,
               const char* text, int32_t tabular) {
  if (!text || !*text) return 0.0f;
  int32_t len = static_cast<int32_t>(std::strlen(text));
  DrawLen(ctx, role, size, x, y, color, text, len, tabular);
  // The width stays in the caller's UI units, and it is returned even when DrawLen skipped an
  // invisible colour.
  return hob_seam_measure(ctx, role, size, text, len).x;
}

void DrawTextEllipsis(hob_ctx* ctx, int32_t role, float size, float x, float y, float width,
                      uint32_t color, const char* text) {
  if (!text || !*text || width <= 0) return;
  int32_t len = static_cast<int32_t>(std::strlen(text));
  if (hob_seam_measure(ctx, role, size, text, len).x <= width) {
    DrawLen(ctx, role, size, x, y, color, text, len, 0);
    return;
  }
  float dots = hob_seam_measure(ctx, role, size, "...", 3).x;
  // Longest prefix on a character boundary that fits with the dots.
  int32_t keep = 0;
  // Stops at the first prefix that is too wide. keep stays 0 when not even one character fits
  // beside the dots, and then the dots are drawn alone.
  for (int32_t i = 1; i <= len; ++i) {
    // A byte of the form 10xxxxxx continues a UTF-8 character, so cutting before it would split
    // that character. For the bytes 61 C3 A9, cuts after 1 and 3 bytes are tried and the one after
    // 2 is skipped.
    if (i < len && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (hob_seam_measure(ctx, role, size, text, i).x + dots > width) break;
    keep = i;
  }
  char* cut = static_cast<char*>(hob_arena_alloc(ctx, static_cast<size_t>(keep) + 4));
  std::memcpy(cut, text, static_cast<size_t>(keep));
  std::memcpy(cut + keep, "...", 3);
  DrawLen(ctx, role, size, x, y, color, cut, keep + 3, 0);
}

namespace {

// Takes p from UI units through the render transform to device pixels. With transform scale 1,
// offset_x 5 and total_scale 2, x 10 becomes 30.
void PutVertex(hob_ctx* ctx, hob_vertex* v, hob_vec2 p, uint32_t color, int32_t mode) {
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  hob_render_transform_info t = hob_current_transform(ctx);
  *v = hob_vertex{};
  v->x = (p.x * t.scale + t.offset_x) * s;
  v->y = (p.y * t.scale + t.offset_y) * s;
  v->param_y = static_cast<float>(mode);
  hob_detail::ColorBytes(hob_color_with_opacity(ctx, color), v->fill);
}

}  // namespace

void FillBand(hob_ctx* ctx, const hob_vec2* top, const hob_vec2* bottom, int32_t n,
              uint32_t top_color, uint32_t bottom_color, int32_t mode) {
  if (n < 2 || hob_detail::ClipEmpty(ctx)) return;
  int32_t first = 0;
  // n points make n - 1 quads of two triangles each, so n = 3 reserves 6 vertices and 12 indices.
  hob_vertex* v = hob_draw_reserve(ctx, n * 2, (n - 1) * 6, &first);
  if (!v) return;
  for (int32_t i = 0; i < n; ++i) {
    // Even slots hold the top line and odd slots the bottom line; the index pattern below depends
    // on this interleaving.
    PutVertex(ctx, &v[2 * i], top[i], top_color, mode);
    PutVertex(ctx, &v[2 * i + 1], bottom[i], bottom_color, mode);
  }
  uint32_t* idx = hob_draw_reserved_indices(ctx);
  for (int32_t i = 0; i + 1 < n; ++i) {
    // With first = 100 and i = 1 this is 102, giving triangles 102, 103, 104 and 104, 103, 105,
    // which share the edge between 103 and 104.
    uint32_t a = static_cast<uint32_t>(first + 2 * i);
    uint32_t* o = idx + 6 * i;
    o[0] = a;
    o[1] = a + 1;
    o[2] = a + 2;
    o[3] = a + 2;
    o[4] = a + 1;
    o[5] = a + 3;
  }
}

void DitherBand(hob_ctx* ctx, const hob_vec2* top, const hob_vec2* bottom, int32_t n,
                uint32_t color, float top_cov, float bottom_cov, hob_vec2 origin) {
  hob_stipple_style style = {};
  style.color = color;
  // The origin is negated because the offset is added to the vertex position further down, so
  // pattern coordinates count from the origin.
  style.offset_x = -origin.x;
  style.offset_y = -origin.y;
  hob_vertex tmpl;
  float cell = 0;
  // The resolve call comes last, after the cheap tests, and must succeed before tmpl and cell are
  // read.
  if (n < 2 || hob_detail::ClipEmpty(ctx) || !hob_stipple_resolve(ctx, &style, &tmpl, &cell)) {
    return;
  }
  int32_t first = 0;
  hob_vertex* v = hob_draw_reserve(ctx, n * 2, (n - 1) * 6, &first);
  if (!v) return;
  float ox = hob_detail::ToDeviceLength(ctx, style.offset_x);
  float oy = hob_detail::ToDeviceLength(ctx, style.offset_y);
  for (int32_t i = 0; i < 2 * n; ++i) {
    bool upper = (i % 2) == 0;
    // Colour 0 is enough here: the template's bytes go into border, and the fourth fill byte is
    // overwritten with the coverage.
    PutVertex(ctx, &v[i], upper ? top[i / 2] : bottom[i / 2], 0, HOB_SHADE_DITHER);
    std::memcpy(v[i].border, tmpl.border, 4);
    v[i].hw = v[i].hh = 1e6f;  // every pixel inside the band counts as covered
    // PutVertex has already made x and y device pixels, so the offsets are converted to device
    // lengths before they are added.
    v[i].u = (v[i].x + ox) / cell;
    v[i].v = (v[i].y + oy) / cell;
    // Coverage is clamped before it is packed into a byte; 0.5 gives 127.5, which rounds to 128.
    v[i].fill[3] =
        static_cast<uint8_t>(std::lround(Clamp(upper ? top_cov : bottom_cov, 0, 1) * 255));
  }
  uint32_t* idx = hob_draw_reserved_indices(ctx);
  for (int32_t i = 0; i + 1 < n; ++i) {
    uint32_t a = static_cast<uint32_t>(first + 2 * i);
    uint32_t* o = idx + 6 * i;
    o[0] = a;
    o[1] = a + 1;
    o[2] = a + 2;
    o[3] = a + 2;
    o[4] = a + 1;
    o[5] = a + 3;
  }
}

void FillTriangle(hob_ctx* ctx, hob_vec2 a, hob_vec2 b, hob_vec2 c, uint32_t color) {
  if (hob_detail::ClipEmpty(ctx)) return;
  int32_t first = 0;
  hob_vertex* v = hob_draw_reserve(ctx, 3, 3, &first);
  if (!v) return;
  PutVertex(ctx, &v[0], a, color, HOB_SHADE_SOLID);
  PutVertex(ctx, &v[1], b, color, HOB_SHADE_SOLID);
  PutVertex(ctx, &v[2], c, color, HOB_SHADE_SOLID);
  uint32_t* idx = hob_draw_reserved_indices(ctx);
  for (int32_t i = 0; i < 3; ++i) idx[i] = static_cast<uint32_t>(first + i);
}

void DrawCard(hob_ctx* ctx, hob_rect r) {
  const float radii[4] = {12, 12, 12, 12};
  // Both shadows are drawn first so that the box covers the part of them beneath it.
  hob_detail::DrawShadowLevel(ctx, r, radii, 1, 1.0f);
  hob_detail::DrawShadowLevel(ctx, r, radii, 2, 1.0f);
  uint32_t border = ctx->theme.dark ? Theme(ctx, HOB_COL_BORDER) : 0x12000000u;
  hob_draw_rect_border(ctx, r, radii, Theme(ctx, HOB_COL_SURFACE_2), border, 1.0f);
}

void DashedLine(hob_ctx* ctx, float x0, float x1, float y, float dash, float period,
                uint32_t color) {
  // A period of zero or less would keep x from ever reaching x1.
  if (period <= 0) return;
  for (float x = x0; x < x1; x += period) {
    // Trims the last dash at x1: from 0 to 13 with dash 2 and period 6, dashes start at 0, 6 and
    // 12, and the last is 1 wide.
    float w = x + dash > x1 ? x1 - x : dash;
    hob_draw_rect(ctx, {x, y - 0.5f, w, 1.0f}, nullptr, color);
  }
}

bool FadesJump(hob_ctx* ctx) { return ctx->theme.motion <= 0.0f || ctx->frame < 2; }

float Approach(hob_ctx* ctx, float value, float target, float tau) {
  if (FadesJump(ctx)) return target;
  // exp(-4.6) is about 0.01, so once dt adds up to motion * tau about 99% of the gap is closed,
  // however the time was split into frames.
  float k = 1.0f - std::exp(-4.6f * ctx->dt / (ctx->theme.motion * tau));
  value += (target - value) * k;
  if (std::fabs(target - value) < 0.002f) return target;
  // Requested only while the value is still short of the target, so a finished fade stops asking
  // for frames.
  hob_request_redraw(ctx);
  return value;
}

uint32_t HashBytes(uint32_t seed, const void* bytes, size_t len) {
  return hob_id_finish(hob_fnv1a(seed ^ 0x811C9DC5u, bytes, len));
}

uint32_t IndexId(uint32_t parent, uint32_t salt, int32_t i) {
  unsigned char b[4];
  for (int k = 0; k < 4; ++k)
    b[k] = static_cast<unsigned char>(static_cast<uint32_t>(i) >> (8 * k));
  return HashBytes(parent ^ salt, b, 4);
}

}  // namespace hob_views
