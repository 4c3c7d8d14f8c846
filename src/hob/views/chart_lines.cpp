// Lines of the cartesian chart: stacked sums, smoothing, areas, the reveal clip, annotations and
// the crosshair with its dots and card.
#include <cmath>

#include "hob/views/chart_internal.h"

using namespace hob_views;

namespace {

// Paints a line chart by first building line and base points for the non-empty series and then
// drawing from them, areas before lines, so no area covers a line. A Path holds two point lists of
// equal length n, which lets the fills walk them in step. Stacked series must be built in order,
// since they share one running sum per column. Areas and lines sit inside a clip that widens with
// entrance; annotations and the hover overlay follow after it is popped.
struct Path {
  hob_vec2* line;
  hob_vec2* base;
  int32_t n;
};

// The line and base points of series s (stacked on the earlier series when asked).
Path SeriesPath(hob_ctx* ctx, const ChartData* d, int32_t s, hob_rect plot, float lo, float hi,
                float step, float base_y, float* running) {
  const hob_chart_series& se = d->series[s];
  Path p = {};
  int32_t n = se.count;
  auto* line =
      static_cast<hob_vec2*>(hob_arena_alloc(ctx, sizeof(hob_vec2) * static_cast<size_t>(n)));
  auto* base =
      static_cast<hob_vec2*>(hob_arena_alloc(ctx, sizeof(hob_vec2) * static_cast<size_t>(n)));
  for (int32_t k = 0; k < n; ++k) {
    float x = plot.x + static_cast<float>(k) * step;
    float v = se.values[k];
    if (d->opts.stacked) {
      base[k] = {x, ValueY(plot, lo, hi, running[k])};
      running[k] += v;
      v = running[k];
    } else {
      base[k] = {x, base_y};
    }
    line[k] = {x, ValueY(plot, lo, hi, v)};
  }
  p.line = line;
  p.base = base;
  p.n = n;
  if (d->opts.smooth && n > 2) {
    hob_vec2* sl;
    int32_t sn;
    hob_smooth_curve(ctx, line, n, &sl, &sn);
    if (d->opts.stacked) {
      hob_vec2* sb;
      int32_t bn;
      // The output length depends only on n, so bn equals sn and one count serves both lists.
      hob_smooth_curve(ctx, base, n, &sb, &bn);
      p.base = sb;
    } else {
      // A flat base only needs one point under each smoothed point, but the first base array is
      // too short: 5 points become 33.
      p.base =
          static_cast<hob_vec2*>(hob_arena_alloc(ctx, sizeof(hob_vec2) * static_cast<size_t>(sn)));
      for (int32_t i = 0; i < sn; ++i) p.base[i] = {sl[i].x, base_y};
    }
    p.line = sl;
    p.n = sn;
  }
  return p;
}

void Overlay(hob_ctx* ctx, const ChartData* d, hob_rect node, hob_rect plot, float lo, float hi,
             float step) {
  int32_t i = d->hovered;
  uint32_t line = hob_color_alpha(Theme(ctx, HOB_COL_BORDER_3), d->hover);
  hob_draw_rect(ctx, {d->crosshair_x - 0.5f, plot.y, 1, plot.h}, nullptr, line);
  float top_dot = 1e30f;
  float running = 0;
  for (int32_t s = 0; s < d->series_count; ++s) {
    const hob_chart_series& se = d->series[s];
    if (i >= se.count) continue;
    float v = se.values[i];
    if (d->opts.stacked) {
      // Sums the same raw values as the path builder, so each dot lands on its stacked line.
      running += v;
      v = running;
    }
    hob_vec2 p = {plot.x + static_cast<float>(i) * step, ValueY(plot, lo, hi, v)};
    // The 5.5 disc in the surface colour leaves a ring 2 wide around the 3.5 dot, setting it off
    // from the line.
    hob_draw_circle(ctx, p, 5.5f, hob_color_alpha(Theme(ctx, HOB_COL_SURFACE), d->hover));
    hob_draw_circle(ctx, p, 3.5f, hob_color_alpha(hob_series_color(ctx, &se, s), d->hover));
    top_dot = std::fmin(top_dot, p.y);
  }
  // No series reaches this column, so the card hangs from the plot top instead.
  if (top_dot > 1e29f) top_dot = plot.y;
  ChartTooltip(ctx, d, node, d->crosshair_x, top_dot + 30, i);
}

}  // namespace

void hob_views::PaintLines(hob_ctx* ctx, const ChartData* d, hob_rect node, hob_rect plot, float lo,
                           float hi) {
  int32_t y_count = LongestSeries(d->series, d->series_count);
  // The first and last points lie on the plot edges: 5 points over 200 are 50 apart. The
  // single-point case avoids a division by zero.
  float step = y_count > 1 ? plot.w / static_cast<float>(y_count - 1) : plot.w;
  float base_v = lo >= 0 ? lo : std::fmin(0.0f, hi);
  float base_y = ValueY(plot, lo, hi, base_v);
  float reveal = Clamp(d->entrance, 0, 1);
  // The slack of 4 on each side keeps strokes at the plot edges from being cut. A plot 192 wide at
  // entrance 0.5 gets a clip of 100.
  hob_push_clip(ctx, {plot.x - 4, node.y, (plot.w + 8) * reveal, node.h});
  auto* running =
      static_cast<float*>(hob_arena_alloc(ctx, sizeof(float) * static_cast<size_t>(y_count)));
  auto* paths = static_cast<Path*>(hob_arena_alloc(
      ctx, sizeof(Path) * static_cast<size_t>(d->series_count > 0 ? d->series_count : 1)));
  for (int32_t s = 0; s < d->series_count; ++s) {
    if (d->series[s].count > 0)
      paths[s] = SeriesPath(ctx, d, s, plot, lo, hi, step, base_y, running);
  }
  bool dark = ctx->theme.dark != 0;
  // With several series the fill has 80% of the single-series alpha.
  float k = d->series_count > 1 ? (dark ? 0.1152f : 0.096f) : (dark ? 0.144f : 0.12f);
  for (int32_t s = 0; s < d->series_count; ++s) {
    const Path& p = paths[s];
    if (p.n < 2) continue;
    uint32_t col = hob_series_color(ctx, &d->series[s], s);
    // The gradient fills each series that has two or more points, the plain area only the first
    // series.
    if (d->opts.gradient_area) {
      DitherBand(ctx, p.line, p.base, p.n, col, 0.5f, 0.1f, {plot.x, plot.y});
    } else if (d->opts.area && s == 0) {
      uint32_t fill = hob_color_alpha(col, k);
      FillBand(ctx, p.line, p.base, p.n, fill, fill, HOB_SHADE_SOLID);
    }
  }
  for (int32_t s = 0; s < d->series_count; ++s) {
    const Path& p = paths[s];
    if (p.n < 1) continue;
    uint32_t col = hob_series_color(ctx, &d->series[s], s);
    if (p.n == 1)
      hob_draw_circle(ctx, p.line[0], 1.0f, col);
    else
      hob_draw_polyline(ctx, p.line, p.n, 2.0f, col, 0);
  }
  hob_pop_clip(ctx);
  // Without a domain x is the point index, so one point would give the empty range 0..0. No half
  // step is added as for bars, because points sit on the edges.
  if (y_count > 1) {
    bool domain = d->opts.x_max > d->opts.x_min;
    hob_chart_annotations(ctx, d->opts.annotations, d->opts.annotation_count, plot,
                          domain ? d->opts.x_min : 0.0, domain ? d->opts.x_max : y_count - 1.0, lo,
                          hi, plot.y);
  }
  if (d->hovered >= 0 && d->hover > 0.01f) Overlay(ctx, d, node, plot, lo, hi, step);
}
