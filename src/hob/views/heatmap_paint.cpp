// The calendar heatmap painter: weekday and month labels, day squares, the hover ring, the footer
// with total and legend, and the tooltip card.
#include <cmath>

#include "hob/views/heatmap_internal.h"

using namespace hob_views;

namespace {

// 22% of the side within 2 to 6: a side of 8 gives 2, 20 gives 4.4 and 30 gives 6.
float SquareRadius(float c) { return Clamp(0.22f * c, 2, 6); }

void WeekdayLabels(hob_ctx* ctx, const HeatPaint* d, float left, float top, float t,
                   int32_t hot_wd) {
  float p = d->cell + d->gap;
  for (int32_t row = 0; row < 7; ++row) {
    bool hot = row == hot_wd;
    // Monday, Wednesday and Friday are labelled, plus the hovered day's row whichever it is.
    if (!(row == 0 || row == 2 || row == 4 || hot)) continue;
    // The offset of 20 leaves room for the month labels and must match the one in Squares; so must
    // the 32 used for columns.
    float cy = top + 20 + static_cast<float>(row) * p + d->cell * 0.5f;
    DrawText(ctx, hot ? HOB_FONT_MEDIUM : HOB_FONT_REGULAR, t, left, cy - LineHeight(t) * 0.5f,
             HOB_TOKEN(hot ? HOB_COL_TEXT : HOB_COL_TEXT_MUTED), kWeekdayNames[row]);
  }
}

void MonthLabels(hob_ctx* ctx, const HeatPaint* d, float left, float top, float t) {
  float p = d->cell + d->gap;
  float prev_end = -1e30f;
  hob_civil_date hot = {};
  if (d->hovered >= 0) hot = hob_civil_from_days(d->first_day + d->hovered);
  // The last column gets no label, so a heatmap one week wide shows no month names.
  for (int32_t j = 0; j + 1 < d->weeks; ++j) {
    // Index of the column's Monday. With w0 = 3 the first column gives -3, which is before the
    // data and becomes day 0.
    int32_t day = j * 7 - d->w0;
    if (day < 0) day = 0;
    hob_civil_date cd = hob_civil_from_days(d->first_day + day);
    // Just one Monday of a month falls on days 1 to 7, so each month is offered one column. The
    // first column is exempt, as it may start mid-month.
    if (j != 0 && cd.day > 7) continue;
    float x = left + 32 + static_cast<float>(j) * p;
    // A name that would come within 4 units of the previous one is dropped.
    if (x <= prev_end + 4) continue;
    // The year counts too, since the range can hold the same month twice.
    bool is_hot = d->hovered >= 0 && cd.month == hot.month && cd.year == hot.year;
    int32_t role = is_hot ? HOB_FONT_MEDIUM : HOB_FONT_REGULAR;
    const char* name = kMonthNames[cd.month - 1];
    float w = DrawText(ctx, role, t, x, top + 8 - LineHeight(t) * 0.5f,
                       HOB_TOKEN(is_hot ? HOB_COL_TEXT : HOB_COL_TEXT_MUTED), name);
    prev_end = x + w;
  }
}

void Squares(hob_ctx* ctx, const HeatPaint* d, float left, float top) {
  float p = d->cell + d->gap;
  float rad = SquareRadius(d->cell);
  const float radii[4] = {rad, rad, rad, rad};
  uint32_t empty = HeatEmptyColor(ctx);
  uint32_t steps[5];
  for (int32_t k = 0; k < 5; ++k) steps[k] = HeatStepColor(ctx, d->heat, k);
  for (int32_t j = 0; j < d->weeks; ++j) {
    // Columns appear from left to right. At entrance 0.5 the first is at 0.9 and the middle one at
    // 0.5; at entrance 1 all have reached 1, because j / weeks stays below 1.
    float e = Clamp(
        d->entrance * 1.8f - static_cast<float>(j) / static_cast<float>(d->weeks) * 0.8f, 0, 1);
    for (int32_t r = 0; r < 7; ++r) {
      int32_t day = j * 7 + r - d->w0;
      // Skips the slots before the first day and after the last in the partly filled end columns.
      if (day < 0 || day >= d->count) continue;
      uint32_t col = steps[HeatStep(d->values[day], d->max)];
      if (e < 1) col = hob_color_mix(empty, col, e);
      hob_draw_rect(ctx,
                    {left + 32 + static_cast<float>(j) * p, top + 20 + static_cast<float>(r) * p,
                     d->cell, d->cell},
                    radii, col);
    }
  }
  // The ring comes after all squares so that later ones don't paint over it.
  if (d->hovered >= 0 && d->hover > 0.01f) {
    // Reverses the day index above: hovered 10 with w0 = 3 is slot 13, column 1 and row 6.
    int32_t cell = d->hovered + d->w0;
    float grow = d->cell >= 18 ? 2.5f : 1.5f;
    float bw = d->cell >= 18 ? 1.75f : 1.5f;
    float rr = rad + grow;
    const float ring[4] = {rr, rr, rr, rr};
    hob_rect r = {left + 32 + static_cast<float>(cell / 7) * p - grow,
                  top + 20 + static_cast<float>(cell % 7) * p - grow, d->cell + 2 * grow,
                  d->cell + 2 * grow};
    hob_draw_rect_border(ctx, r, ring, 0, hob_color_alpha(Theme(ctx, HOB_COL_TEXT), d->hover), bw);
  }
}

void Footer(hob_ctx* ctx, const HeatPaint* d, float left, float top, float t) {
  float p = d->cell + d->gap;
  float y = top + 20 + 7 * p + 12;
  float s = std::fmin(d->cell, 12.0f);
  float right = left + 32 + static_cast<float>(d->weeks) * p - d->gap;
  if (!d->opts.label) {
    float l = hob_heatmap_legend(ctx, d->heat, right, y, s, left, 1);
    // A result equal to right means the legend did not fit and drew nothing, so it is tried again
    // without its words.
    if (l == right) hob_heatmap_legend(ctx, d->heat, right, y, s, left, 0);
    return;
  }
  const char* total =
      hob_fmt(ctx, "%s %s", hob_format_value(ctx, d->opts.format, d->sum), d->opts.label);
  float T = TextWidth(ctx, HOB_FONT_REGULAR, t, total);
  float l = hob_heatmap_legend(ctx, d->heat, right, y, s, left + 32 + T + 12, 1);
  // The second try may use the total's space. The legend goes first, and the total is left out
  // below if it no longer has room.
  if (l == right) l = hob_heatmap_legend(ctx, d->heat, right, y, s, left, 0);
  if (l >= left + 32 + T + 9) {
    DrawText(ctx, HOB_FONT_REGULAR, t, left + 32, y + s * 0.5f - LineHeight(t) * 0.5f,
             HOB_TOKEN(HOB_COL_TEXT_SECONDARY), total, 1);
  }
}

void Card(hob_ctx* ctx, const HeatPaint* d) {
  if (!(d->hover > 0.01f) || !d->title) return;
  float t2 = CaptionSize(ctx);
  float w = TextWidth(ctx, HOB_FONT_MEDIUM, t2, d->title);
  for (int32_t i = 0; i < d->row_count; ++i) {
    const HeatRow& r = d->rows[i];
    // The 14 units for a visible swatch must match the step lx takes when the row is drawn.
    float row = ((r.swatch >> 24) ? 14.0f : 0.0f) + TextWidth(ctx, HOB_FONT_REGULAR, t2, r.label) +
                18 + TextWidth(ctx, HOB_FONT_MEDIUM, t2, r.value);
    w = std::fmax(w, row);
  }
  w += 20;
  // 18 units for the title and for each row, plus padding: two rows give 54 + 20 + 2 = 76.
  float h = static_cast<float>(d->row_count + 1) * 18 + 20 + (d->row_count > 0 ? 2.0f : 0.0f);
  float x = d->pointer.x + 14;
  // The card flips to the pointer's left when it would pass the box by more than 20 units, and
  // below the pointer when it would rise more than 30 above it.
  if (x + w > d->box.x + d->box.w + 20) x = d->pointer.x - 14 - w;
  float y = d->pointer.y - h - 10;
  if (y < d->box.y - 30) y = d->pointer.y + 18;
  // Hover serves as the opacity of the whole card, so the transform must be popped after the last
  // row.
  hob_push_transform(ctx, 1, 0, 0, d->hover);
  DrawCard(ctx, {x, y, w, h});
  DrawText(ctx, HOB_FONT_MEDIUM, t2, x + 10, y + 10 + (18 - LineHeight(t2)) * 0.5f,
           HOB_TOKEN(HOB_COL_TEXT), d->title);
  const float sr[4] = {2.5f, 2.5f, 2.5f, 2.5f};
  for (int32_t i = 0; i < d->row_count; ++i) {
    const HeatRow& r = d->rows[i];
    float top = y + 30 + 18 * static_cast<float>(i);
    float ty = top + (18 - LineHeight(t2)) * 0.5f;
    float lx = x + 10;
    if (r.swatch >> 24) {
      hob_draw_rect(ctx, {lx, top + 5, 8, 8}, sr, r.swatch);
      lx += 14;
    }
    DrawText(ctx, HOB_FONT_REGULAR, t2, lx, ty, HOB_TOKEN(HOB_COL_TEXT_SECONDARY), r.label);
    float vw = TextWidth(ctx, HOB_FONT_MEDIUM, t2, r.value);
    DrawText(ctx, HOB_FONT_MEDIUM, t2, x + w - 10 - vw, ty, HOB_TOKEN(HOB_COL_TEXT), r.value, 1);
  }
  hob_pop_transform(ctx);
}

}  // namespace

float hob_heatmap_legend(hob_ctx* ctx, uint32_t heat_color, float right, float y, float size,
                         float min_left, uint8_t labels) {
  float t = SmallSize(ctx) * TextScale(ctx);
  float pitch = size + 4;
  // Five squares with four gaps: 76 for a size of 12.
  float squares = 5 * pitch - 4;
  float less = labels ? TextWidth(ctx, HOB_FONT_REGULAR, t, "Less") : 0;
  float more = labels ? TextWidth(ctx, HOB_FONT_REGULAR, t, "More") : 0;
  float need = labels ? less + more + 16 + squares : squares;
  // Nothing has been drawn yet at this point, which is what lets callers retry on this result.
  if (min_left > right - need) return right;
  uint32_t heat = hob_color_resolve(ctx, heat_color);
  float rad = 0.8f * Clamp(0.22f * size, 2, 6);
  const float radii[4] = {rad, rad, rad, rad};
  float ty = y + size * 0.5f - LineHeight(t) * 0.5f;
  float x = right;
  if (labels) {
    x -= more;
    DrawText(ctx, HOB_FONT_REGULAR, t, x, ty, HOB_TOKEN(HOB_COL_TEXT_MUTED), "More");
    x -= 8;
  }
  // Laid out from the right, so step 4 comes first and step 0 ends up leftmost.
  for (int32_t k = 4; k >= 0; --k) {
    x -= size;
    hob_draw_rect(ctx, {x, y, size, size}, radii, HeatStepColor(ctx, heat, k));
    if (k > 0) x -= 4;
  }
  if (labels) {
    x -= 8 + less;
    DrawText(ctx, HOB_FONT_REGULAR, t, x, ty, HOB_TOKEN(HOB_COL_TEXT_MUTED), "Less");
  }
  return x;
}

void hob_heatmap_paint(hob_ctx* ctx, hob_node* node, void* data) {
  auto* d = static_cast<const HeatPaint*>(data);
  if (!d) return;
  float left = node->x, top = node->y;
  float t = SmallSize(ctx) * TextScale(ctx);
  int32_t hot_wd = -1;
  // Day 0, 1970-01-01, was a Thursday, hence the 3 with Monday as 0. The second modulo handles
  // earlier dates: day -4 gives -1, then 6, a Sunday.
  if (d->hovered >= 0 && d->hover > 0.5f) hot_wd = ((d->first_day + d->hovered + 3) % 7 + 7) % 7;
  WeekdayLabels(ctx, d, left, top, t, hot_wd);
  MonthLabels(ctx, d, left, top, t);
  Squares(ctx, d, left, top);
  Footer(ctx, d, left, top, t);
  // Drawn last so that it covers the squares and labels.
  Card(ctx, d);
}
