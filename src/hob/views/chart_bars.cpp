// Bars of the cartesian chart: grouped or stacked, the hover band and the one-line value strip.
// Bars and the band are clipped to the plot node, so values outside a fixed range never paint
// over the legend or neighbouring widgets.
#include <cmath>

#include "hob/views/chart_internal.h"

using namespace hob_views;

namespace {

// Paints a bar chart in layers: hover band, bars, annotations and, on top, the hover strip. A
// column is one band wide, the plot width over the length of the longest series, and hovered
// indexes those columns. The bar loop also records the highest edge in the hovered column, which
// decides how high the strip sits. A strip wider than the node gives way to the tooltip card. The
// entrance value scales the bar values, so the strip follows the bars as they grow.
void HoverBand(hob_ctx* ctx, const ChartData* d, hob_rect plot, float band) {
  // The inset is 8% of the band up to 4: a band of 30 loses 2.4 on each side and paints 25.2 wide.
  float inset = std::fmin(4.0f, 0.08f * band);
  float w = band - 2 * inset;
  float rad = std::fmin(8.0f, w * 0.25f);
  const float radii[4] = {rad, rad, rad, rad};
  float k = ctx->theme.dark ? 0.04f : 0.035f;
  hob_draw_rect(ctx,
                {plot.x + static_cast<float>(d->hovered) * band + inset, plot.y - 4, w, plot.h + 4},
                radii, hob_color_alpha(Theme(ctx, HOB_COL_TEXT), d->hover * k));
}

void Bar(hob_ctx* ctx, float x, float w, float y0, float y1, float r, bool round_top,
         bool round_bottom, uint32_t color) {
  float top = std::fmin(y0, y1), h = std::fabs(y1 - y0);
  if (h <= 0) return;
  // Half the height is the cap, so a bar 4 high gets a radius of at most 2.
  float rr = std::fmin(r, h * 0.5f);
  // Top corners are the ones away from the baseline for a positive bar.
  bool up = y1 <= y0;
  float rt = (up ? round_top : round_bottom) ? rr : 0.0f;
  float rb = (up ? round_bottom : round_top) ? rr : 0.0f;
  const float radii[4] = {rt, rt, rb, rb};
  hob_draw_rect(ctx, {x, top, w, h}, radii, color);
}

// The one-line strip over the hovered column, or the card when the strip is wider than the node.
void Strip(hob_ctx* ctx, const ChartData* d, hob_rect node, hob_rect plot, float band,
           float top_y) {
  int32_t i = d->hovered;
  float fs = SmallSize(ctx);
  // There may be fewer labels than columns; a column without one shows its position counted from
  // 1, such as #3 for index 2.
  const char* title = d->labels && i < d->label_count ? d->labels[i] : hob_fmt(ctx, "#%d", i + 1);
  // Adds up the width exactly as the drawing code below spends it: 10 of padding at each end and
  // the title, then per series 10 of gap, 8 of swatch, 5 of space and the value, so 23 besides the
  // value text. Change both together.
  float f = TextWidth(ctx, HOB_FONT_MEDIUM, fs, title) + 20;
  for (int32_t s = 0; s < d->series_count; ++s) {
    if (i >= d->series[s].count) continue;
    f += TextWidth(ctx, HOB_FONT_REGULAR, fs,
                   hob_format_value(ctx, d->opts.value_format, d->series[s].values[i])) +
         23;
  }
  float centre = plot.x + (static_cast<float>(i) + 0.5f) * band;
  if (f > node.w) {
    ChartTooltip(ctx, d, node, centre + band * 0.25f, plot.y + 0.4f * plot.h, i);
    return;
  }
  float x = centre - f * 0.5f;
  // The strip is known to fit the node here, so pushing it in from the right cannot push it out on
  // the left.
  if (x + f > node.x + node.w) x = node.x + node.w - f;
  if (x < node.x) x = node.x;
  // A top 32 above the highest bar edge leaves 8 between the 24-high card and the bar; the card
  // may rise at most 10 above the node.
  float y = std::fmax(top_y - 32, node.y - 10);
  hob_push_transform(ctx, 1, 0, 0, d->hover);
  const float radii[4] = {8, 8, 8, 8};
  hob_rect card = {x, y, f, 24};
  hob_draw_shadow(ctx, card, radii, 1.0f);
  uint32_t border = ctx->theme.dark ? Theme(ctx, HOB_COL_BORDER) : 0x12000000u;
  hob_draw_rect_border(ctx, card, radii, Theme(ctx, HOB_COL_SURFACE_2), border, 1.0f);
  float ty = y + (24 - LineHeight(fs)) * 0.5f;
  float cx = x + 10;
  cx += DrawText(ctx, HOB_FONT_MEDIUM, fs, cx, ty, HOB_TOKEN(HOB_COL_TEXT), title);
  const float sr[4] = {2.5f, 2.5f, 2.5f, 2.5f};
  for (int32_t s = 0; s < d->series_count; ++s) {
    if (i >= d->series[s].count) continue;
    cx += 10;
    hob_draw_rect(ctx, {cx, y + 8, 8, 8}, sr, hob_series_color(ctx, &d->series[s], s));
    const char* v = hob_format_value(ctx, d->opts.value_format, d->series[s].values[i]);
    cx += 13 +
          DrawText(ctx, HOB_FONT_REGULAR, fs, cx + 13, ty, HOB_TOKEN(HOB_COL_TEXT_SECONDARY), v, 1);
  }
  hob_pop_transform(ctx);
}

}  // namespace

void hob_views::PaintBars(hob_ctx* ctx, const ChartData* d, hob_rect node, hob_rect plot, float lo,
                          float hi) {
  int32_t y_count = LongestSeries(d->series, d->series_count);
  int32_t sc = d->series_count;
  float band = plot.w / static_cast<float>(y_count);
  // Bars start at zero when the range contains it, otherwise at the bound nearest zero: 20..80
  // gives 20, -5..10 gives 0 and -30..-10 gives -10.
  float base_v = lo >= 0 ? lo : std::fmin(0.0f, hi);
  float base_y = ValueY(plot, lo, hi, base_v);
  float grow = Clamp(d->entrance, 0, 1);
  bool stacked = d->opts.stacked != 0;
  // Grouped bars share 56% of the band after the gaps of 3 are taken out: a band of 100 with 3
  // series gives (56 - 6) / 3, about 16.7 each.
  float c =
      stacked || sc == 1
          ? Clamp(band * 0.5f, 2, 28)
          : Clamp((band * 0.56f - static_cast<float>(sc - 1) * 3) / static_cast<float>(sc), 2, 18);
  float r = std::fmin(0.3f * c, 4.0f);
  hob_push_clip(ctx, node);
  bool hovered = d->hovered >= 0 && d->hovered < y_count && d->hover > 0.01f;
  if (hovered) HoverBand(ctx, d, plot, band);
  float top_y = base_y;
  for (int32_t k = 0; k < y_count; ++k) {
    float centre = plot.x + (static_cast<float>(k) + 0.5f) * band;
    float group = stacked ? c : static_cast<float>(sc) * c + static_cast<float>(sc - 1) * 3;
    float left = centre - group * 0.5f;
    float sum = 0;
    for (int32_t s = 0; s < sc; ++s) {
      const hob_chart_series& se = d->series[s];
      if (k >= se.count) continue;
      float v = se.values[k] * grow;
      uint32_t col = hob_series_color(ctx, &se, s);
      float y0, y1, x;
      bool last = s == sc - 1 || !stacked;
      if (stacked) {
        // Each segment starts where the previous one ended. From a sum of 3, a value of 4 spans
        // 3..7.
        y0 = ValueY(plot, lo, hi, sum);
        y1 = ValueY(plot, lo, hi, sum + v);
        sum += v;
        x = left;
      } else {
        y0 = base_y;
        y1 = ValueY(plot, lo, hi, v);
        x = left + static_cast<float>(s) * (c + 3);
      }
      Bar(ctx, x, c, y0, y1, r, last && v >= 0, v < 0, col);
      if (k == d->hovered) top_y = std::fmin(top_y, std::fmin(y0, y1));
    }
  }
  hob_pop_clip(ctx);
  if (y_count >= 1) {
    // x_min and x_max stand for the centres of the first and last column, so the range grows by
    // half a column at each end to match the plot edges. Five columns over 0..8 give h = 1 and a
    // range of -1..9; without a domain the range is -0.5..4.5.
    double h = y_count > 1 ? (d->opts.x_max - d->opts.x_min) / (y_count - 1) / 2 : 0.0;
    bool domain = d->opts.x_max > d->opts.x_min;
    hob_chart_annotations(ctx, d->opts.annotations, d->opts.annotation_count, plot,
                          domain ? d->opts.x_min - h : -0.5,
                          domain ? d->opts.x_max + h : y_count - 0.5, lo, hi, plot.y);
  }
  // Comes after the clip is popped, because the strip may rise above the node.
  if (hovered) Strip(ctx, d, node, plot, band, top_y);
}
