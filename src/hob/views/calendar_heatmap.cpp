// The calendar heatmap builder: dates, cropping to the weeks that fit, hover, and the paint
// record with the tooltip's texts.
#include <cmath>

#include "hob/views/heatmap_internal.h"

using namespace hob_views;

namespace hob_views {

// Lays out one value per day as week columns with Monday on top, and copies what painting needs
// into a HeatPaint record for hob_heatmap_paint. Dates are handled as day numbers counted from
// 1970-01-01, which makes weekdays and cropping plain integer arithmetic. Cropping and hover both
// rely on the node's rectangle from the previous frame, so neither applies on the first. The hover
// state persists between frames, which lets the tooltip fade out with its last day.
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

int32_t HeatStep(float v, float m) {
  if (v <= 0 || m <= 0) return 0;
  // Splits 0..m into quarters whose upper edge belongs to the lower step: with m = 10, 2.5 gives
  // 1, 2.6 gives 2 and 10 gives 4. The clamp lifts tiny positive values to 1, apart from the empty
  // step 0.
  return static_cast<int32_t>(Clamp(std::floor(v / m * 4 - 0.0001f) + 1, 1, 4));
}

uint32_t HeatEmptyColor(hob_ctx* ctx) {
  return hob_color_mix(Theme(ctx, HOB_COL_SURFACE), Theme(ctx, HOB_COL_TEXT),
                       ctx->theme.dark ? 0.07f : 0.055f);
}

uint32_t HeatStepColor(hob_ctx* ctx, uint32_t heat, int32_t k) {
  static constexpr float kMix[5] = {0.0f, 0.27f, 0.52f, 0.76f, 1.0f};
  // Step 0 has factor 0 and is the empty colour; steps outside 0..4 are clamped to stay within the
  // table.
  return hob_color_mix(HeatEmptyColor(ctx), heat, kMix[k < 0 ? 0 : k > 4 ? 4 : k]);
}

}  // namespace hob_views

hob_civil_date hob_civil_from_days(int32_t days) {
  int64_t z = static_cast<int64_t>(days) + 719468;
  // Rounds down for negative values too; plain division would round towards zero and break dates
  // before the first era. An era is 400 years, or 146097 days.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  // Day of a year that begins on 1 March, which puts the leap day last. For day 0 this is 306,
  // giving month index 10 and so 1 January.
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so the calendar year is one
  // higher: 1969 becomes 1970.
  return {static_cast<int32_t>(y + (m <= 2)), static_cast<int32_t>(m), static_cast<int32_t>(d)};
}

// The inverse of hob_civil_from_days, with the same years starting in March; the date must be
// valid, as nothing is checked.
int32_t hob_days_from_civil(hob_civil_date date) {
  int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  int64_t m = date.month, d = date.day;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<int32_t>(era * 146097 + doe - 719468);
}

namespace {

uint32_t ResolveHeat(hob_ctx* ctx, uint32_t c) {
  if ((c & 0xFFFFFF00u) == HOB_TOKEN_BASE && (c & 0xFFu) != 0) return hob_color_resolve(ctx, c);
  // A colour without alpha, including the default 0, means the theme's accent.
  if ((c >> 24) == 0) return Theme(ctx, HOB_COL_ACCENT);
  return c;
}

void Tooltip(hob_ctx* ctx, HeatPaint* d, const hob_heatmap_state* st, uint32_t heat) {
  int32_t day = st->last_hovered;
  // last_hovered outlives the pointer so the text remains while the tooltip fades, but the data
  // may have shrunk since, hence the range check.
  if (!(st->hover > 0.01f) || day < 0 || day >= d->count) return;
  int32_t dn = d->first_day + day;
  hob_civil_date cd = hob_civil_from_days(dn);
  // Day 0 was a Thursday, index 3 with Monday as 0. The second modulo keeps earlier days in range:
  // -4 gives 6, a Sunday.
  int32_t wd = ((dn + 3) % 7 + 7) % 7;
  d->title =
      hob_fmt(ctx, "%s, %s %d, %d", kWeekdayNames[wd], kMonthNames[cd.month - 1], cd.day, cd.year);
  d->rows[0].label = d->opts.label ? d->opts.label : "Value";
  d->rows[0].value = hob_format_value(ctx, d->opts.format, d->values[day]);
  d->rows[0].swatch = HeatStepColor(ctx, heat, HeatStep(d->values[day], d->max));
  d->row_count = 1;
}

}  // namespace

int32_t hob_calendar_heatmap(hob_ctx* ctx, const char* name, const hob_civil_date* first_day,
                             const float* values, int32_t count, const hob_heatmap_opts* opts) {
  hob_heatmap_opts zero = {};
  const hob_heatmap_opts* o = opts ? opts : &zero;
  if (!values || count < 0) count = 0;
  uint32_t id = hob_id(ctx, name);
  auto* st = static_cast<hob_heatmap_state*>(hob_state(ctx, id, sizeof(hob_heatmap_state)));
  float entrance = hob_spring(ctx, &st->entrance, 1.0f, 0.7f);
  hob_interaction in = hob_behavior_ex(ctx, id, 0);
  float c = o->cell > 0 ? o->cell : 11.0f;
  float gap = c >= 10 ? 3.0f : 2.0f;
  float p = c + gap;
  float s = std::fmin(c, 12.0f);
  hob_civil_date fd = first_day ? *first_day : hob_civil_date{1970, 1, 1};
  int32_t d0 = hob_days_from_civil(fd);
  int32_t w0 = ((d0 + 3) % 7 + 7) % 7;
  // Rounds up over the empty slots before the first day: 10 days starting on a Thursday take 13
  // slots, so 2 weeks.
  int32_t weeks = (count + w0 + 6) / 7;
  float natural = static_cast<float>(weeks) * p + 32 - gap;
  hob_prev_rect last = hob_rect_of(ctx, id);
  float B = last.known ? last.rect.w : 0;
  int32_t shown_weeks = weeks;
  if (B > 0 && natural > B + 0.5f) {
    // Whole columns that fit beside the 32 wide left margin, at least one. With cells of 11 the
    // pitch is 14, so a width of 200 holds 12.
    int32_t k = static_cast<int32_t>(std::fmax(1.0f, std::floor((B - 32 + gap) / p)));
    if (k < weeks) {
      // Drops the oldest days up to a Monday, so the latest weeks stay. With 20 weeks, 12 fitting
      // and w0 = 3, that is 53 days; the first column is then full and w0 becomes 0.
      int32_t K = 7 * weeks - 7 * k - w0;
      d0 += K;
      values += K;
      count -= K;
      w0 = 0;
      shown_weeks = k;
    }
  }
  auto* d = static_cast<HeatPaint*>(hob_arena_alloc(ctx, sizeof(HeatPaint)));
  // A copy, so painting does not depend on the caller's array; the extra element keeps the size
  // above zero when there are no days.
  d->values =
      static_cast<float*>(hob_arena_alloc(ctx, sizeof(float) * static_cast<size_t>(count + 1)));
  for (int32_t i = 0; i < count; ++i) {
    d->values[i] = values[i];
    // max and sum start from the record's own memory, which must therefore come zeroed.
    d->max = std::fmax(d->max, values[i]);
    if (values[i] > 0) d->sum += values[i];
  }
  d->count = count;
  d->w0 = w0;
  d->weeks = shown_weeks;
  d->first_day = d0;
  d->cell = c;
  d->gap = gap;
  int32_t hovered = -1;
  if (in.hovered && last.known) {
    hob_vec2 m = hob_mouse_pos(ctx);
    // The pitch includes the gap, so a pointer in a gap counts for the cell to its left or above,
    // and hover does not flicker between cells.
    int32_t col = static_cast<int32_t>(std::floor((m.x - last.rect.x - 32) / p));
    int32_t row = static_cast<int32_t>(std::floor((m.y - last.rect.y - 20) / p));
    if (col >= 0 && col < shown_weeks && row >= 0 && row <= 6) {
      int32_t day = col * 7 + row - w0;
      // Rejects the slots before the first day and after the last one.
      if (day >= 0 && day < count) hovered = day;
    }
  }
  if (hovered >= 0) st->last_hovered = hovered;
  st->hovered = hovered;
  st->hover = Approach(ctx, st->hover, hovered >= 0 ? 1.0f : 0.0f, 0.065f);
  uint32_t heat = ResolveHeat(ctx, o->color);
  d->heat = heat;
  d->opts = *o;
  // The strings are copied because the record is used at paint time, when the caller's may be
  // gone.
  d->opts.format = o->format ? hob_arena_strdup(ctx, o->format) : nullptr;
  d->opts.label = o->label ? hob_arena_strdup(ctx, o->label) : nullptr;
  d->entrance = entrance;
  d->hovered = hovered;
  d->hover = st->hover;
  d->pointer = hob_mouse_pos(ctx);
  d->box = last.rect;
  Tooltip(ctx, d, st, heat);

  int32_t box = hob_node_new_id(ctx, id);
  hob_node* n = hob_node_at(ctx, box);
  n->width = {HOB_SIZE_FIT, 0};
  n->content_width = natural;
  n->align_self = HOB_ALIGN_NONE;
  // Seven rows without the last gap, 20 above them, and a strip of height s below: cells of 11
  // make 140.
  n->height = {HOB_SIZE_FIXED, 7 * p + 20 - gap + 12 + s + 2};
  n->render_fn = hob_heatmap_paint;
  n->flags |= HOB_NODE_HIT_REGION;
  n->render_data = d;
  // Raised while a day is hovered, so that the tooltip is not covered by neighbours.
  if (hovered >= 0) n->flags |= HOB_NODE_DRAW_ON_TOP;
  ctx->last_id = id;
  return in.clicked && hovered >= 0 ? hovered : -1;
}
