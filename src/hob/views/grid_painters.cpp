// The grid's row painters: the one-pixel row divider, written straight into the draw list, and
// the animated selection check box.
#include <cmath>

#include "hob/core/draw_internal.h"
#include "hob/views/hob_grid.h"

namespace {

// Tokens resolve to their theme colour; a token outside 1..35 resolves to transparent.
uint32_t Resolve(hob_ctx* ctx, uint32_t color) {
  // The upper 24 bits mark a token and the low byte is its number; other values pass through as
  // literal colours.
  if ((color & 0xFFFFFF00u) == HOB_TOKEN_BASE) return hob_theme_color(ctx, color & 0xFFu);
  return color;
}

}  // namespace

void hob_row_divider_paint(hob_ctx* ctx, hob_node* node, void* data) {
  if (!data || node->w <= 0.0f) return;
  uint32_t color = Resolve(ctx, *static_cast<const uint32_t*>(data));
  if ((color >> 24) == 0) return;
  const hob_layout_state* l = &ctx->layout;
  // The current transform is the top of the stack. At depth 0 the reference is only a placeholder,
  // and the lines below use scale 1 and offset 0 instead.
  const hob_render_transform& t =
      l->transforms[l->transform_depth > 0 ? l->transform_depth - 1 : 0];
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  float scale = l->transform_depth > 0 ? t.scale : 1.0f;
  float dpu = scale * s;
  float ox = l->transform_depth > 0 ? t.offset_x : 0.0f;
  float oy = l->transform_depth > 0 ? t.offset_y : 0.0f;
  // Units go through the transform first and the display scale second. With x = 10, scale 2,
  // offset 5 and s = 1.5, x0 is 37.5; a width of 100 adds 300.
  float x0 = (node->x * scale + ox) * s, x1 = x0 + node->w * dpu;
  // The centre lies half a unit above the bottom edge, so the line fills the node's last unit: 29
  // to 30 for a height of 30.
  float cy = ((node->y + node->h - 0.5f) * scale + oy) * s;
  float half = 0.5f * dpu;
  hob_rect clip = hob_current_clip(ctx);
  if (clip.w <= 0.0f || clip.h <= 0.0f) return;
  float m = std::fmax(1.0f, scale);
  // Culling has to come before the reserve, because reserved vertices and indices must be filled.
  if (x1 < clip.x - m || x0 > clip.x + clip.w + m || cy + half < clip.y - m ||
      cy - half > clip.y + clip.h + m) {
    return;
  }
  float opacity = l->transform_depth > 0 ? t.opacity : 1.0f;
  if (opacity < 1.0f) {
    // Only the alpha byte is scaled: 200 at opacity 0.5 becomes 100, and a negative opacity counts
    // as 0.
    float a = std::round(static_cast<float>(color >> 24) * (opacity < 0.0f ? 0.0f : opacity));
    color = (color & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);
  }
  // One quad written straight into the list: the four corners share everything but position.
  int32_t first = 0;
  hob_vertex* v = hob_draw_reserve(ctx, 4, 6, &first);
  uint32_t* idx = hob_draw_reserved_indices(ctx);
  hob_vertex tmpl{};
  float hw = (x1 - x0) * 0.5f;
  tmpl.hw = hw;
  tmpl.hh = half;
  tmpl.param_y = static_cast<float>(HOB_SHADE_ROUNDED);
  hob_detail::ColorBytes(color, tmpl.fill);
  // Corners run top left, top right, bottom right, bottom left; lx and ly give the same corners
  // relative to the centre.
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {cy - half, cy - half, cy + half, cy + half};
  const float lx[4] = {-hw, hw, hw, -hw}, ly[4] = {-half, -half, half, half};
  for (int32_t i = 0; i < 4; i++) {
    v[i] = tmpl;
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].lx = lx[i];
    v[i].ly = ly[i];
  }
  const auto f = static_cast<uint32_t>(first);
  // Two triangles, 0-1-2 and 0-2-3, offset by the first reserved vertex.
  idx[0] = f;
  idx[1] = f + 1;
  idx[2] = f + 2;
  idx[3] = f;
  idx[4] = f + 2;
  idx[5] = f + 3;
}

void hob_check_box_paint(hob_ctx* ctx, hob_node* node, void* data) {
  if (!data) return;
  const float* f = static_cast<const float*>(data);
  float x = node->x, y = node->y, w = node->w, h = node->h;
  if (w <= 0.0f || h <= 0.0f) return;
  // f[0] is the checked amount and f[1] the mixed one. Taking the larger keeps the box filled
  // while one gives way to the other: 0.3 and 0.7 fill to 0.7.
  float t = std::fmax(f[0], f[1]);
  t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  uint32_t on = hob_theme_color(ctx, HOB_COL_INVERSE);
  uint32_t fill = hob_color_mix(hob_theme_color(ctx, HOB_COL_SURFACE), on, t);
  uint32_t border = hob_color_mix(hob_theme_color(ctx, HOB_COL_BORDER_3), on, t);
  const float radii[4] = {5.0f, 5.0f, 5.0f, 5.0f};
  // A visible border is drawn together with the fill in one device-space quad; otherwise a plain
  // rounded rectangle is enough.
  if ((hob_color_with_opacity(ctx, border) >> 24) != 0) {
    float dpu = hob_detail::DevicePerUnit(ctx);
    hob_detail::DeviceRect d = hob_detail::ToDevice(ctx, {x, y, w, h});
    const float dr[4] = {5.0f * dpu, 5.0f * dpu, 5.0f * dpu, 5.0f * dpu};
    hob_draw_sdf_quad(ctx, d.x + d.w * 0.5f, d.y + d.h * 0.5f, d.w * 0.5f, d.h * 0.5f,
                      std::fmax(1.0f, ctx->display_scale), dr, fill, border);
  } else {
    hob_draw_rect(ctx, {x, y, w, h}, radii, fill);
  }
  uint32_t mark = hob_theme_color(ctx, HOB_COL_FIELD);
  // Dash and check mark are never drawn together: the dash gives way once the checked amount
  // reaches 0.5.
  if (f[1] > 0.01f && f[0] < 0.5f) {
    const float dash[4] = {0.8f, 0.8f, 0.8f, 0.8f};
    hob_draw_rect(ctx, {x + 4.0f, y + h * 0.5f - 0.8f, w - 8.0f, 1.6f}, dash, mark);
  } else if (f[0] > 0.02f) {
    hob_rect in = {x + 3.5f, y + 3.5f, std::fmax(0.0f, w - 7.0f), std::fmax(0.0f, h - 7.0f)};
    hob_draw_checkmark(ctx, in, f[0], 1.6f, mark);
  }
}
