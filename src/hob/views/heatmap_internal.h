// The record hob_calendar_heatmap hands to its painter (frame arena, one frame).
#pragma once

#include "hob/views/views_internal.h"

namespace hob_views {

struct HeatRow {
  const char* label;
  const char* value;
  uint32_t swatch;
};

struct HeatPaint {
  float* values;
  int32_t count;
  int32_t w0;         // weekday of the first shown day, 0 Monday
  int32_t weeks;      // shown week columns
  int32_t first_day;  // days since 1970-01-01
  float max, sum;
  float cell, gap;
  uint32_t heat;
  hob_heatmap_opts opts;
  float entrance;
  int32_t hovered;  // -1 none
  float hover;
  hob_vec2 pointer;
  hob_rect box;       // previous frame
  const char* title;  // null: no card
  HeatRow rows[8];
  int32_t row_count;
};

// Step 0..4 of v against the maximum m.
int32_t HeatStep(float v, float m);
// The colour of step k (0..4) for a resolved heat colour.
uint32_t HeatStepColor(hob_ctx* ctx, uint32_t heat, int32_t k);
uint32_t HeatEmptyColor(hob_ctx* ctx);
extern const char* const kMonthNames[12];
extern const char* const kWeekdayNames[7];

}  // namespace hob_views
