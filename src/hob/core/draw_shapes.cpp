// Drawing primitives: rounded boxes, borders, hairlines, outlines, shadows, focus rings,
// stipples, lines, polylines, arcs, circles and the check mark. Rectangles are UI units through
// the current render transform; every colour may be a theme reference and takes the transform's
// opacity; invisible colours draw nothing.
#include <cmath>
#include <cstring>

#include "hob/core/draw_internal.h"

namespace {

using hob_detail::DeviceRect;
using hob_detail::Quad;

// Shape calls end as Quads handed to hob_detail::EmitQuad. Boxes, borders and rings go through
// BorderedBox, blurred shapes through ShadowQuad, and both take their device-space centre,
// half-sizes and radii from BoxQuad. Lines build a rotated capsule of their own, and polylines,
// arcs and the check mark are chains of such lines. A stipple emits a plain box quad and then
// rewrites its four vertices. No state is kept here between calls; scale, transform, clip and
// theme come from the context.
constexpr float kAaMargin = 1.0f;  // device pixels around a shape for its anti-aliased edge
constexpr float kPi = 3.14159265358979f;

// Alpha is the top byte, so 0x00FFFFFF counts as invisible whatever its colour bits say.
bool Visible(uint32_t c) { return (c >> 24) != 0; }

// Applies the transform first and the total scale second, so the transform's offset is scaled too.
// With x 10, w 100, transform scale 1, offset 5 and total scale 2, hw is 100 and cx is (10 + 5) *
// 2 + 100 = 130.
Quad BoxQuad(hob_ctx* ctx, hob_rect r, const float radii[4]) {
  hob_render_transform_info t = hob_current_transform(ctx);
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  float k = t.scale * s;
  Quad q{};
  q.hw = r.w * k * 0.5f;
  q.hh = r.h * k * 0.5f;
  q.cx = (r.x * t.scale + t.offset_x) * s + q.hw;
  q.cy = (r.y * t.scale + t.offset_y) * s + q.hh;
  // Null radii and negative entries both mean a square corner.
  for (int32_t i = 0; i < 4; i++) q.radius[i] = radii && radii[i] > 0.0f ? radii[i] * k : 0.0f;
  q.mode = HOB_SHADE_ROUNDED;
  q.margin = kAaMargin;
  return q;
}

hob_rect Grow(hob_rect r, float by) { return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by}; }

// Corners grow by the same amount as the box, which keeps the grown outline parallel to the
// original. Null radii count as 0, so a square box grown by 2 gets corners of radius 2.
void GrowRadii(const float* in, float by, float out[4]) {
  for (int32_t i = 0; i < 4; i++) out[i] = (in ? in[i] : 0.0f) + by;
}

void BorderedBox(hob_ctx* ctx, hob_rect r, const float radii[4], uint32_t fill, uint32_t border,
                 float border_px) {
  if (hob_detail::ClipEmpty(ctx) || r.w <= 0.0f || r.h <= 0.0f) return;
  fill = hob_color_with_opacity(ctx, fill);
  border = hob_color_with_opacity(ctx, border);
  // An invisible border counts as no border, so the next test can drop a quad that has neither
  // fill nor border to show.
  if (!Visible(border)) border_px = 0.0f;
  if (!Visible(fill) && border_px <= 0.0f) return;
  Quad q = BoxQuad(ctx, r, radii);
  q.fill = Visible(fill) ? fill : 0u;
  q.border = border_px > 0.0f ? border : 0u;
  q.param_x = border_px;
  hob_detail::EmitQuad(ctx, q);
}

// A shadow quad: the box's distance field blurred with sigma (device pixels).
void ShadowQuad(hob_ctx* ctx, hob_rect r, const float radii[4], float sigma, uint32_t color) {
  // No opacity is applied here: the caller passes a colour that has already been through
  // hob_color_with_opacity.
  if (!Visible(color) || hob_detail::ClipEmpty(ctx)) return;
  Quad q = BoxQuad(ctx, r, radii);
  q.mode = HOB_SHADE_SHADOW;
  q.param_x = sigma;
  q.fill = color;
  // The quad must reach past the box until the blur has faded, or the shadow would end in a
  // visible edge. Three sigmas cover nearly all of it: a sigma of 4 gives a margin of 13 pixels.
  q.margin = 3.0f * std::fmax(sigma, 0.01f) + kAaMargin;
  hob_detail::EmitQuad(ctx, q);
}

}  // namespace

void hob_draw_rect(hob_ctx* ctx, hob_rect r, const float radii[4], uint32_t color) {
  BorderedBox(ctx, r, radii, color, 0u, 0.0f);
}

void hob_draw_rect_border(hob_ctx* ctx, hob_rect r, const float radii[4], uint32_t fill,
                          uint32_t border, float border_width) {
  float px = border_width > 0.0f ? hob_detail::ToDeviceLength(ctx, border_width) : 0.0f;
  BorderedBox(ctx, r, radii, fill, border, px);
}

void hob_draw_rect_hairline(hob_ctx* ctx, hob_rect r, const float radii[4], uint32_t fill,
                            uint32_t border) {
  // The width is one device pixel and is not scaled, so the line stays equally thin at any scale.
  BorderedBox(ctx, r, radii, fill, border, 1.0f);
}

// Geometry goes into the quad without the transform or the total scale, so the caller supplies
// device pixels. Only the colours are resolved.
void hob_draw_sdf_quad(hob_ctx* ctx, float cx, float cy, float half_w, float half_h,
                       float border_width, const float radii[4], uint32_t fill, uint32_t border) {
  fill = hob_color_with_opacity(ctx, fill);
  border = hob_color_with_opacity(ctx, border);
  if ((!Visible(fill) && (!Visible(border) || border_width <= 0.0f)) ||
      hob_detail::ClipEmpty(ctx)) {
    return;
  }
  Quad q{};
  q.cx = cx;
  q.cy = cy;
  q.hw = half_w;
  q.hh = half_h;
  for (int32_t i = 0; i < 4; i++) q.radius[i] = radii ? radii[i] : 0.0f;
  q.param_x = border_width > 0.0f ? border_width : 0.0f;
  q.mode = HOB_SHADE_ROUNDED;
  q.fill = fill;
  q.border = border;
  q.margin = kAaMargin;
  hob_detail::EmitQuad(ctx, q);
}

void hob_draw_outline(hob_ctx* ctx, hob_rect r, const float radii[4], float blur, float width,
                      float offset, uint32_t color) {
  color = hob_color_with_opacity(ctx, color);
  if (!Visible(color)) return;
  // The box grows by the gap plus the ring's own width: offset 2 and width 3 grow it by 5 on each
  // side. A negative width counts as 0.
  float grow = offset + (width > 0.0f ? width : 0.0f);
  float grown[4];
  GrowRadii(radii, grow, grown);
  if (blur > 0.0f) {  // a soft ring: the grown box blurred (tooltip shadows)
    ShadowQuad(ctx, Grow(r, grow), grown, hob_detail::ToDeviceLength(ctx, blur), color);
    return;
  }
  // Tested after the blur branch because a soft ring may have no width, while a sharp one needs
  // it.
  if (width <= 0.0f) return;
  BorderedBox(ctx, Grow(r, grow), grown, 0u, color, hob_detail::ToDeviceLength(ctx, width));
}

void hob_draw_shadow(hob_ctx* ctx, hob_rect r, const float radii[4], float strength) {
  if (strength <= 0.0f) return;
  uint32_t base = hob_theme_color(ctx, HOB_COL_SHADOW);
  // Eight layers: each one lower, wider and fainter than the one before.
  for (int32_t i = 0; i < 8; i++) {
    // The first layer has t 0.125, blur 2.375 and an alpha factor of 0.10875; the last has t 1,
    // blur 12 and 0.03. Both factors are then multiplied by strength.
    float t = static_cast<float>(i + 1) / 8.0f;
    float blur = 1.0f + 11.0f * t;
    float alpha = 0.12f * (1.0f - t * 0.75f) * strength;  // of colour 27's half alpha
    // Only the position changes, dropping from about 1.2 to 6 units. The rectangle keeps its size,
    // and the spread comes from the larger sigma.
    hob_rect layer = {r.x, r.y + blur * 0.5f, r.w, r.h};
    ShadowQuad(ctx, layer, radii, hob_detail::ToDeviceLength(ctx, blur * 0.5f),
               hob_color_with_opacity(ctx, hob_color_alpha(base, alpha)));
  }
}

void hob_draw_focus_ring(hob_ctx* ctx, hob_rect r, const float radii[4], float strength) {
  if (strength <= 0.0f) return;
  // Strength is capped at 1 here, while hob_draw_shadow uses larger values as they are.
  if (strength > 1.0f) strength = 1.0f;
  uint32_t color = hob_color_alpha(hob_theme_color(ctx, HOB_COL_FOCUS_RING), strength);
  float grown[4];
  GrowRadii(radii, 2.0f, grown);
  // The box grows by the same 2 units as the border is wide, so the ring lies around the element
  // and not over it.
  BorderedBox(ctx, Grow(r, 2.0f), grown, 0u, color, hob_detail::ToDeviceLength(ctx, 2.0f));
}

void hob_draw_line(hob_ctx* ctx, hob_vec2 a, hob_vec2 b, float width, uint32_t color) {
  color = hob_color_with_opacity(ctx, color);
  if (!Visible(color) || width <= 0.0f || hob_detail::ClipEmpty(ctx)) return;
  // Points travel as zero-sized rectangles so that they take the same device conversion as boxes.
  DeviceRect da = hob_detail::ToDevice(ctx, {a.x, a.y, 0, 0});
  DeviceRect db = hob_detail::ToDevice(ctx, {b.x, b.y, 0, 0});
  float dx = db.x - da.x, dy = db.y - da.y, len = std::sqrt(dx * dx + dy * dy);
  // Half a pixel is the least half-width, so a very thin line is still one pixel wide.
  float half = std::fmax(0.5f, hob_detail::ToDeviceLength(ctx, width) * 0.5f);
  Quad q{};
  q.cx = (da.x + db.x) * 0.5f;
  q.cy = (da.y + db.y) * 0.5f;
  q.hw = len * 0.5f + half;  // round caps: a capsule along the segment
  q.hh = half;
  for (float& rr : q.radius) rr = half;
  q.mode = HOB_SHADE_ROUNDED;
  q.fill = color;
  q.margin = kAaMargin;
  // A segment of zero length skips the division and keeps the quad's initial angle. hw then equals
  // hh, which describes a dot.
  if (len > 0.0f) {
    q.cos_a = dx / len;
    q.sin_a = dy / len;
  }
  hob_detail::EmitQuad(ctx, q);
}

void hob_draw_polyline(hob_ctx* ctx, const hob_vec2* points, int32_t count, float width,
                       uint32_t color, int32_t closed) {
  if (!points || count < 2) return;
  // Neighbouring segments share a point, and their round caps overlap there to fill the joint.
  for (int32_t i = 0; i + 1 < count; i++)
    hob_draw_line(ctx, points[i], points[i + 1], width, color);
  // With two points the closing segment would only repeat the first one.
  if (closed && count > 2) hob_draw_line(ctx, points[count - 1], points[0], width, color);
}

void hob_draw_arc(hob_ctx* ctx, hob_vec2 centre, float radius, float start, float end, float width,
                  uint32_t color) {
  if (radius <= 0.0f || end == start) return;
  float sweep = end - start;
  // One segment covers at most kPi / 16, so a sweep of kPi gives 16. The absolute value lets an
  // arc run backwards when end is below start.
  int32_t segments = static_cast<int32_t>(std::ceil(std::fabs(sweep) / (kPi / 16.0f)));
  if (segments < 1) segments = 1;
  // The cap is reached at four full turns; longer sweeps get longer segments.
  if (segments > 128) segments = 128;
  hob_vec2 prev = {centre.x + radius * std::cos(start), centre.y + radius * std::sin(start)};
  for (int32_t i = 1; i <= segments; i++) {
    // Each angle is computed from start and not from the previous one, so rounding errors do not
    // add up along the arc.
    float a = start + sweep * static_cast<float>(i) / static_cast<float>(segments);
    hob_vec2 p = {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
    hob_draw_line(ctx, prev, p, width, color);
    prev = p;
  }
}

void hob_draw_circle(hob_ctx* ctx, hob_vec2 centre, float radius, uint32_t color) {
  if (radius <= 0.0f) return;
  float radii[4] = {radius, radius, radius, radius};
  hob_draw_rect(ctx, {centre.x - radius, centre.y - radius, 2 * radius, 2 * radius}, radii, color);
}

void hob_draw_checkmark(hob_ctx* ctx, hob_rect r, float progress, float stroke, uint32_t color) {
  if (progress <= 0.0f) return;
  if (progress > 1.0f) progress = 1.0f;
  const hob_vec2 rel[3] = {{0.22f, 0.53f}, {0.42f, 0.72f}, {0.78f, 0.32f}};
  hob_vec2 p[3];
  for (int32_t i = 0; i < 3; i++) p[i] = {r.x + rel[i].x * r.w, r.y + rel[i].y * r.h};
  float l0 = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y);
  float l1 = std::hypot(p[2].x - p[1].x, p[2].y - p[1].y);
  // Progress is measured along the length of both strokes, so the tip moves evenly across the
  // corner. In a 100 by 100 box the strokes are about 27.6 and 53.8 long; progress 0.5 wants 40.7,
  // which is the whole first stroke and 0.24 of the second.
  float want = (l0 + l1) * progress;
  if (want <= l0) {
    // An empty rectangle makes both lengths 0, and this avoids dividing by it.
    float t = l0 > 0 ? want / l0 : 0.0f;
    hob_draw_line(ctx, p[0], {p[0].x + (p[1].x - p[0].x) * t, p[0].y + (p[1].y - p[0].y) * t},
                  stroke, color);
    return;
  }
  hob_draw_line(ctx, p[0], p[1], stroke, color);
  float t = l1 > 0 ? (want - l0) / l1 : 0.0f;
  hob_draw_line(ctx, p[1], {p[1].x + (p[2].x - p[1].x) * t, p[1].y + (p[2].y - p[1].y) * t}, stroke,
                color);
}

uint8_t hob_stipple_resolve(hob_ctx* ctx, const hob_stipple_style* style, hob_vertex* out_params,
                            float* out_scale) {
  if (!style) return 0;
  uint32_t color = hob_color_with_opacity(ctx, style->color);
  if (!Visible(color)) return 0;
  // A dot size of zero or less falls back to 2 units.
  float dot = style->dot_size > 0.0f ? style->dot_size : 2.0f;
  float scale = hob_detail::ToDeviceLength(ctx, dot);
  // The scale becomes a divisor in hob_draw_stipple, so zero has to be refused here.
  if (scale <= 0.0f) return 0;
  if (out_params) {
    *out_params = hob_vertex{};
    hob_detail::ColorBytes(color, out_params->border);
    out_params->param_x = 0.0f;
    out_params->param_y = static_cast<float>(HOB_SHADE_DITHER);
  }
  if (out_scale) *out_scale = scale;
  return 1;
}

void hob_draw_stipple(hob_ctx* ctx, const hob_stipple_style* style, hob_rect r, float density_left,
                      float density_right) {
  hob_vertex tmpl;
  float cell = 0.0f;
  if (r.w <= 0.0f || r.h <= 0.0f || hob_detail::ClipEmpty(ctx)) return;
  // A null style fails here, which is what lets the code below read its offsets and shift.
  if (!hob_stipple_resolve(ctx, style, &tmpl, &cell)) return;
  Quad q = BoxQuad(ctx, r, nullptr);
  // Without a margin the vertices lie on the box's own corners, so the density gradient spans
  // exactly the box.
  q.margin = 0.0f;
  q.mode = HOB_SHADE_DITHER;
  hob_vertex* v = hob_detail::EmitQuad(ctx, q);
  float ox = hob_detail::ToDeviceLength(ctx, style->offset_x);
  float oy = hob_detail::ToDeviceLength(ctx, style->offset_y);
  for (int32_t i = 0; i < 4; i++) {
    std::memcpy(v[i].border, tmpl.border, 4);
    // Texture coordinates count pattern cells so the Bayer cell is dot-sized.
    v[i].u = (v[i].x + ox) / cell + style->shift;
    // Cells are counted from the device position and not from the box's corner, so boxes with
    // equal style and scale share one grid. With a cell of 4 and an offset of 2, y 10 gives v 3.
    v[i].v = (v[i].y + oy) / cell;
    // Vertices 0 and 3 form the left edge; interpolation between the two edges makes the gradient.
    float d = (i == 0 || i == 3) ? density_left : density_right;
    d = d < 0.0f ? 0.0f : d > 1.0f ? 1.0f : d;
    // The clamp above keeps the value within a byte: density 0.5 is stored as 128 in the fill's
    // alpha.
    v[i].fill[3] = static_cast<uint8_t>(std::lround(d * 255.0f));
  }
}

namespace hob_detail {

void DrawShadowLevel(hob_ctx* ctx, hob_rect r, const float radii[4], int32_t level,
                     float strength) {
  // Level indexes the theme's shadow table directly, so values outside 1 to 3 must stop here;
  // level 0 means no shadow.
  if (level < 1 || level > 3 || strength <= 0.0f) return;
  const hob_shadow_layer& s = ctx->theme.shadows[level];
  uint32_t color = hob_color_alpha(hob_theme_color(ctx, HOB_COL_SHADOW), s.alpha * strength);
  hob_rect lowered = {r.x, r.y + s.offset_y, r.w, r.h};
  ShadowQuad(ctx, lowered, radii, ToDeviceLength(ctx, s.blur * 0.5f),
             hob_color_with_opacity(ctx, color));
}

}  // namespace hob_detail
