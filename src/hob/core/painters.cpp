// Painters installed as render callbacks: underline, shadow, spinner, and the scroll painter that
// the render pass runs for every scrollable node (edge fades, vertical bar, the bar's hit region).
#include <cmath>

#include "hob/core/draw_internal.h"

namespace {

// Draws decorations from a node's laid-out rectangle, mostly through the hob_draw calls, while
// Fade writes its own vertices. The painters keep no state between frames: they read the node,
// their data pointer or the scroll state, and return early when that is null. The scroll painter
// also registers a hit region, so what it draws and what can be grabbed come from the same
// geometry.
constexpr float kThumbMin = 28.0f;
constexpr float kBarMargin = 3.0f;
constexpr float kBarWidth = 6.0f;
constexpr float kBarHitWidth = 12.0f;
constexpr float kFadeMax = 36.0f;

// A vertical gradient from the colour (at from_y) to transparent (at to_y), solid mode with
// per-vertex colour.
void Fade(hob_ctx* ctx, hob_rect r, uint32_t color, bool top) {
  // The vertices are written directly, so the rectangle is converted to device space here.
  hob_detail::DeviceRect d = hob_detail::ToDevice(ctx, r);
  int32_t first = 0;
  hob_vertex* v = hob_draw_reserve(ctx, 4, 6, &first);
  uint32_t* idx = hob_draw_reserved_indices(ctx);
  // Corners run from top left to top right, bottom right and bottom left, so indices 0 and 1 are
  // the top edge.
  const float xs[4] = {d.x, d.x + d.w, d.x + d.w, d.x};
  const float ys[4] = {d.y, d.y, d.y + d.h, d.y + d.h};
  for (int32_t i = 0; i < 4; i++) {
    v[i] = hob_vertex{};
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].param_y = static_cast<float>(HOB_SHADE_SOLID);
    bool strong = top ? i < 2 : i >= 2;
    // Clearing just the top byte keeps the colour and drops the alpha: 0xFF102030 fades to
    // 0x00102030, without drifting towards black.
    hob_detail::ColorBytes(strong ? color : (color & 0x00FFFFFFu), v[i].fill);
  }
  // Indices count from the reserved block's first vertex: with first = 8 the triangles are 8, 9,
  // 10 and 8, 10, 11.
  const uint32_t f = static_cast<uint32_t>(first);
  const uint32_t tri[6] = {f, f + 1, f + 2, f, f + 2, f + 3};
  for (int32_t i = 0; i < 6; i++) idx[i] = tri[i];
}

void PaintFades(hob_ctx* ctx, const hob_node* n, const hob_scroll_state* s) {
  uint32_t color = hob_color_with_opacity(ctx, s->fade_color);
  if ((color >> 24) == 0) return;
  // A fifth of the height, at most 36: a node 100 high gets 20, and from 180 up it stays 36.
  float len = std::fmin(kFadeMax, n->h / 5.0f);
  float max_y = std::fmax(0.0f, s->content_h - s->view_h);
  // The half-unit slack at both ends keeps rounding in the offset from showing a fade when there
  // is nothing left to scroll.
  if (s->laid_out_y > 0.5f) Fade(ctx, {n->x, n->y, n->w, len}, color, true);
  if (s->laid_out_y < max_y - 0.5f) Fade(ctx, {n->x, n->y + n->h - len, n->w, len}, color, false);
}

}  // namespace

void hob_underline_paint(hob_ctx* ctx, hob_node* node, void* data) {
  auto* d = static_cast<hob_underline_paint_data*>(data);
  if (!d || d->amount <= 0.01f) return;
  // The line starts at the left padding and covers the amount's share of the content width, so 0.5
  // reaches halfway.
  float content_w = node->w - node->pad_left - node->pad_right;
  float centre = node->y + 0.82f * node->h + 0.5f;
  hob_draw_rect(ctx, {node->x + node->pad_left, centre - 0.5f, content_w * d->amount, 1.0f},
                nullptr, d->color);
}

void hob_shadow_paint(hob_ctx* ctx, hob_node* node, void* data) {
  auto* d = static_cast<hob_shadow_paint_data*>(data);
  if (!d) return;
  hob_draw_shadow(ctx, {node->x, node->y, node->w, node->h}, node->radius, d->strength);
}

void hob_spinner_paint(hob_ctx* ctx, hob_node* node, void* data) {
  auto* d = static_cast<hob_spinner_paint_data*>(data);
  if (!d) return;
  float radius = std::fmin(node->w, node->h) * 0.5f - 1.0f;
  if (radius <= 0.0f) return;
  float stroke = std::fmax(1.5f, 0.22f * radius);
  hob_vec2 c = {node->x + node->w * 0.5f, node->y + node->h * 0.5f};
  uint32_t color = hob_color_resolve(ctx, d->color);
  float radii[4] = {radius + stroke * 0.5f, radius + stroke * 0.5f, radius + stroke * 0.5f,
                    radius + stroke * 0.5f};
  // The ring's outer edge lies half a stroke beyond the radius. A 24 by 24 node has radius 11 and
  // stroke 2.42, so ring is 12.21.
  float ring = radius + stroke * 0.5f;
  hob_draw_rect_border(ctx, {c.x - ring, c.y - ring, 2 * ring, 2 * ring}, radii, 0u,
                       hob_color_alpha(color, 0.18f), stroke);
  bool moving = ctx->theme.motion > 0.0f;
  // With motion off the time is held at 0, giving a still arc and no redraw request. Otherwise the
  // sweep swings between 0.3 and 2.1, so the arc neither vanishes nor closes.
  float t = moving ? static_cast<float>(ctx->time) : 0.0f;
  float start = 5.2f * t;
  hob_draw_arc(ctx, c, radius, start, start + 1.2f + 0.9f * std::sin(2.4f * t), stroke, color);
  if (moving) hob_request_redraw(ctx);
}

void hob_scroll_paint(hob_ctx* ctx, hob_node* node, void*) {
  const hob_scroll_state* s = node->scroll;
  if (!s) return;
  PaintFades(ctx, node, s);
  float h = node->h, content = s->content_h;
  float my = std::fmax(0.0f, content - h);
  if (my <= 0.0f || h <= 0.0f) return;
  // For h = 200 and content = 800 the thumb is 50 and the track 144; scrolled 300 of 600, the
  // thumb sits 3 + 72 = 75 below the node's top. Content of 4000 would give 10, raised to 28.
  float thumb = std::fmax(kThumbMin, h * h / content);
  float track = h - thumb - 2.0f * kBarMargin;
  float top = node->y + kBarMargin + (my > 0 ? s->laid_out_y / my : 0.0f) * track;
  float x = node->x + node->w - kBarMargin - kBarWidth;
  uint32_t color = hob_color_alpha(hob_theme_color(ctx, HOB_COL_TEXT_MUTED),
                                   0.6f * std::fmin(1.0f, std::fmax(0.0f, s->bar_visibility)));
  float radii[4] = {kBarWidth * 0.5f, kBarWidth * 0.5f, kBarWidth * 0.5f, kBarWidth * 0.5f};
  hob_draw_rect(ctx, {x, top, kBarWidth, thumb}, radii, color);
  // The region is twice the bar's width and the node's full height, and is added even while the
  // bar is invisible. The salted id keeps it apart from the node's own region.
  hob_hit_region_add(ctx, node->id ^ HOB_SCROLL_BAR_SALT,
                     {node->x + node->w - kBarHitWidth, node->y, kBarHitWidth, h},
                     HOB_HIT_REGION | HOB_HIT_BEHAVIOR);
}
