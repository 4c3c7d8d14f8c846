// The cartesian chart painter: value scale, grid and tick labels, x labels, then bars or lines,
// annotations and the hover overlay.
#include <cmath>

#include "hob/views/chart_internal.h"

using namespace hob_views;

namespace {

// Paints a cartesian chart inside its node from the ChartData copied by the builder. The value
// scale comes first, because the widest tick label decides the left margin and so the plot
// rectangle. The plot's offset and width are written to the chart state for the builder's next
// hover test, then ticks and x labels are drawn before the bars or lines. ChartTooltip draws the
// hover card from the same data and fades with its hover value.
struct Scale {
  float lo, hi, step;
};

// Walks the same ticks with the same format as Ticks; if the two loops differed, labels could
// outgrow the margin reserved for them.
float WidestTick(hob_ctx* ctx, const ChartData* d, Scale s, float size) {
  float widest = 0;
  // Half a step of slack keeps the top tick when repeated addition lands slightly above hi. The
  // step must be positive for the loop to end.
  for (float t = s.lo; t <= s.hi + s.step * 0.5f; t += s.step) {
    widest = std::fmax(widest, TextWidth(ctx, HOB_FONT_REGULAR, size,
                                         hob_format_value(ctx, d->opts.value_format, t)));
  }
  return widest;
}

void Ticks(hob_ctx* ctx, const ChartData* d, hob_rect plot, Scale s, float size) {
  float dpi = ctx->total_scale > 0 ? ctx->total_scale : 1.0f;
  float dim = ctx->theme.dark ? 0.09f : 0.11f;
  for (float t = s.lo; t <= s.hi + s.step * 0.5f; t += s.step) {
    // Snaps to the centre of a device pixel row so the thin line stays even: at dpi 2, y 10.3
    // becomes 20.6, rounds to 21 and ends as 10.5 + 0.25 = 10.75.
    float yd = std::round(ValueY(plot, s.lo, s.hi, t) * dpi);
    float y = yd / dpi + 0.5f / dpi;
    if (!d->opts.hide_grid) {
      // Summed steps may miss zero slightly, so a tick within 1% of a step counts as the zero line
      // and is drawn solid.
      if (std::fabs(t) < 0.01f * s.step) {
        hob_draw_rect(ctx, {plot.x, y - 0.5f, plot.w, 1.0f}, nullptr, Theme(ctx, HOB_COL_BORDER));
      } else {
        DashedLine(ctx, plot.x, plot.x + plot.w, y, 2, 6,
                   hob_color_alpha(Theme(ctx, HOB_COL_TEXT), dim));
      }
    }
    const char* label = hob_format_value(ctx, d->opts.value_format, t);
    float w = TextWidth(ctx, HOB_FONT_REGULAR, size, label);
    // Labels are right-aligned 10 units left of the plot, so the widest one starts at the node's
    // left edge.
    DrawText(ctx, HOB_FONT_REGULAR, size, plot.x - 10 - w, y - LineHeight(size) * 0.5f,
             HOB_TOKEN(HOB_COL_TEXT_MUTED), label, 1);
  }
}

void XLabels(hob_ctx* ctx, const ChartData* d, hob_rect plot, int32_t y_count) {
  float size = SmallSize(ctx) - 0.5f;
  float band = plot.w / static_cast<float>(y_count);
  // Bars sit in y_count bands and points on y_count - 1 gaps: a width of 400 with 5 entries gives
  // bands of 80 but steps of 100.
  float step = y_count > 1 ? plot.w / static_cast<float>(y_count - 1) : plot.w;
  float prev_right = -1e30f;
  for (int32_t i = 0; i < d->label_count && i < y_count; ++i) {
    bool hot = i == d->hovered && d->hover > 0.5f;
    int32_t role = hot ? HOB_FONT_MEDIUM : HOB_FONT_REGULAR;
    float w = TextWidth(ctx, role, size, d->labels[i]);
    float left;
    if (d->bars) {
      left = plot.x + (static_cast<float>(i) + 0.5f) * band - w * 0.5f;
    } else {
      float px = plot.x + static_cast<float>(i) * step;
      // The end labels are pulled inwards and overhang their point by at most 4 units; the others
      // are centred.
      if (i == y_count - 1)
        left = px - w + std::fmin(w * 0.5f, 4.0f);
      else if (i == 0)
        left = px - std::fmin(w * 0.5f, 4.0f);
      else
        left = px - w * 0.5f;
    }
    // Drops a label that would come within 8 units of the last one drawn. prev_right moves only
    // for drawn labels, so a skipped one does not block the next.
    if (left < prev_right + 8) continue;
    DrawText(ctx, role, size, left, plot.y + plot.h + 8,
             HOB_TOKEN(hot ? HOB_COL_TEXT : HOB_COL_TEXT_MUTED), d->labels[i]);
    prev_right = left + w;
  }
}

}  // namespace

void hob_xy_chart_paint(hob_ctx* ctx, hob_node* node, void* data) {
  auto* d = static_cast<const ChartData*>(data);
  if (!d) return;
  Scale s;
  // With no usable scale nothing is painted and the stored plot geometry stays as it was.
  if (!hob_chart_value_scale(d->series, d->series_count, d->bars, d->opts.stacked,
                             d->opts.value_min, d->opts.value_max, &s.lo, &s.hi, &s.step)) {
    return;
  }
  int32_t y_count = LongestSeries(d->series, d->series_count);
  float size = SmallSize(ctx) - 0.5f;
  float widest = WidestTick(ctx, d, s, size);
  hob_rect r = {node->x, node->y, node->w, node->h};
  bool xl = d->labels != nullptr;
  // A 300 by 220 node with x labels and widest = 28 gets a plot 260 wide and 190 high, starting 38
  // from the left; without x labels the height is 208.
  hob_rect plot = {r.x + widest + 10, r.y + 6, r.w - widest - 12, r.h - (xl ? 22.0f : 4.0f) - 8};
  if (plot.w <= 10 || plot.h <= 10) return;
  d->state->plot_offset = plot.x - r.x;
  d->state->plot_width = plot.w;
  Ticks(ctx, d, plot, s, size);
  if (xl) XLabels(ctx, d, plot, y_count);
  if (d->bars)
    PaintBars(ctx, d, r, plot, s.lo, s.hi);
  else
    PaintLines(ctx, d, r, plot, s.lo, s.hi);
}

void hob_views::ChartTooltip(hob_ctx* ctx, const ChartData* d, hob_rect node, float ax, float ay,
                             int32_t index) {
  if (d->hover <= 0.01f) return;
  float fs = CaptionSize(ctx);
  const char* title =
      index < d->label_count && d->labels ? d->labels[index] : hob_fmt(ctx, "#%d", index + 1);
  float w = TextWidth(ctx, HOB_FONT_MEDIUM, fs, title);
  for (int32_t i = 0; i < d->series_count; ++i) {
    const hob_chart_series& s = d->series[i];
    if (index >= s.count) continue;
    // A row needs 14 for the swatch column, the name, a gap of at least 18 and the value; the
    // padding of 10 on both sides is added after the loop.
    float row = TextWidth(ctx, HOB_FONT_REGULAR, fs, s.name) + 14 + 18 +
                TextWidth(ctx, HOB_FONT_MEDIUM, fs,
                          hob_format_value(ctx, d->opts.value_format, s.values[index]));
    w = std::fmax(w, row);
  }
  w += 20;
  float h = static_cast<float>(d->series_count + 1) * 18 + 22;
  float x = ax + 14;
  // Flips to the left of the anchor when the right side has no room; the next line lets the card
  // overhang the node's left edge by up to 40.
  if (x + w > node.x + node.w) x = ax - 14 - w;
  x = std::fmax(x, node.x - 40);
  float y = std::fmax(node.y - 8, ay - h * 0.5f);
  // Applied after the top limit, so for a card taller than the space the bottom edge wins.
  if (y + h > node.y + node.h + 8) y = node.y + node.h + 8 - h;
  hob_push_transform(ctx, 1, 0, 0, d->hover);
  DrawCard(ctx, {x, y, w, h});
  DrawText(ctx, HOB_FONT_MEDIUM, fs, x + 10, y + 10 + (18 - LineHeight(fs)) * 0.5f,
           HOB_TOKEN(HOB_COL_TEXT), title);
  float row_top = y + 30;
  const float radii[4] = {2.5f, 2.5f, 2.5f, 2.5f};
  for (int32_t i = 0; i < d->series_count; ++i) {
    const hob_chart_series& s = d->series[i];
    // Must skip the same series as the measuring loop above, since a shorter series has no value
    // at this index.
    if (index >= s.count) continue;
    hob_draw_rect(ctx, {x + 10, row_top + 5, 8, 8}, radii, hob_series_color(ctx, &s, i));
    float ty = row_top + (18 - LineHeight(fs)) * 0.5f;
    DrawText(ctx, HOB_FONT_REGULAR, fs, x + 24, ty, HOB_TOKEN(HOB_COL_TEXT_SECONDARY), s.name);
    const char* v = hob_format_value(ctx, d->opts.value_format, s.values[index]);
    float vw = TextWidth(ctx, HOB_FONT_MEDIUM, fs, v);
    DrawText(ctx, HOB_FONT_MEDIUM, fs, x + w - 10 - vw, ty, HOB_TOKEN(HOB_COL_TEXT), v, 1);
    row_top += 18;
  }
  hob_pop_transform(ctx);
}
