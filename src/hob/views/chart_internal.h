// Records the chart builders hand to their painters (frame arena, one frame).
#pragma once

#include "hob/views/views_internal.h"

namespace hob_views {

struct ChartData {
  hob_chart_series* series;  // copies: names and values in the frame arena
  int32_t series_count;
  const char** labels;  // copied, null labels as ""; null when none given
  int32_t label_count;
  hob_chart_opts opts;  // value format and annotations copied
  float entrance;
  int32_t hovered;  // -1 none
  float hover;
  float crosshair_x;
  uint8_t bars;
  hob_chart_state* state;
};

// Longest series.
int32_t LongestSeries(const hob_chart_series* series, int32_t count);
// The hover card of a column (render pass).
void ChartTooltip(hob_ctx* ctx, const ChartData* d, hob_rect node, float ax, float ay,
                  int32_t index);
// Bars and the hover strip of a bar chart (render pass).
void PaintBars(hob_ctx* ctx, const ChartData* d, hob_rect node, hob_rect plot, float lo, float hi);
// Lines, areas and the crosshair of a line chart (render pass).
void PaintLines(hob_ctx* ctx, const ChartData* d, hob_rect node, hob_rect plot, float lo, float hi);
// y of a value on the plot.
inline float ValueY(hob_rect plot, float lo, float hi, float v) {
  return plot.y + plot.h - (v - lo) / (hi - lo) * plot.h;
}

}  // namespace hob_views
