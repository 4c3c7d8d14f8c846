// The sparkline painter: an open polyline through the values scaled to the node, with a dot on
// the last point. Shared by the metric card and the charts.
#include <cmath>

#include "hob/core/hob_internal.h"
#include "hob/widgets/hob_floating.h"

void hob_sparkline_paint(hob_ctx* ctx, hob_node* node, void* data) {
  const auto* d = static_cast<const hob_sparkline_data*>(data);
  if (!d || !d->values || d->count < 2) return;
  float lo = d->values[0], hi = d->values[0];
  for (int32_t i = 1; i < d->count; i++) {
    lo = std::fmin(lo, d->values[i]);
    hi = std::fmax(hi, d->values[i]);
  }
  float range = hi - lo;
  if (range == 0.0f) range = 1.0f;
  auto* pts = static_cast<hob_vec2*>(
      hob_arena_alloc(ctx, sizeof(hob_vec2) * static_cast<size_t>(d->count)));
  float step = (node->w - 4.0f) / static_cast<float>(d->count - 1);
  for (int32_t i = 0; i < d->count; i++) {
    pts[i].x = node->x + 2.0f + static_cast<float>(i) * step;
    pts[i].y = node->y + 3.0f + (1.0f - (d->values[i] - lo) / range) * (node->h - 6.0f);
  }
  hob_draw_polyline(ctx, pts, d->count, 1.75f, d->color, 0);
  const hob_vec2 last = pts[d->count - 1];
  const float radii[4] = {3.0f, 3.0f, 3.0f, 3.0f};
  hob_draw_rect(ctx, {last.x - 3.0f, last.y - 3.0f, 6.0f, 6.0f}, radii, d->color);
}
