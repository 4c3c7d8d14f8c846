// Chart arithmetic: series colours, nice axes, the cartesian value scale, value labels and the
// monotone smoothing of polylines.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hob/views/views_internal.h"

using namespace hob_views;

// Turns raw chart data into what painters need: a colour per series, an axis with round steps,
// printed values and smoothed point lists. hob_chart_value_scale scans the series for their extent
// and rounds it through hob_axis_nice, while a fixed range keeps its bounds if FixedStep can
// divide it. hob_format_value uses the caller's format only when SafeFormat accepts it and
// otherwise falls back to AutoLabel. Buffers allocated here come from the arena of ctx, so callers
// do not free them.
uint32_t hob_series_color(hob_ctx* ctx, const hob_chart_series* series, int32_t index) {
  uint32_t c = series ? series->color : 0;
  if ((c >> 24) != 0) return c;
  if ((c & 0xFFFFFF00u) == HOB_TOKEN_BASE && (c & 0xFFu) != 0) {
    uint32_t n = c & 0xFFu;
    return n <= HOB_TOKEN_COUNT ? hob_theme_color(ctx, static_cast<int32_t>(n)) : 0u;
  }
  // Unset colours cycle through six chart colours, so index 7 looks like index 1; a negative index
  // takes the first.
  int32_t k = index < 0 ? 0 : index % 6;
  return hob_theme_color(ctx, HOB_COL_CHART_1 + k);
}

void hob_axis_nice(float min, float max, float* out_lo, float* out_hi, float* out_step) {
  // An empty or reversed range becomes one unit wide, 5..5 turning into 5..6, because the
  // logarithm below needs a positive span.
  if (!(max > min)) max = min + 1.0f;
  float raw = (max - min) * 0.25f;
  float p = std::pow(10.0f, std::floor(std::log10(raw)));
  float f = raw / p;
  // Aims at about four steps of 1, 2, 2.5, 5 or 10 times a power of ten. For 0..87 raw is 21.75, p
  // is 10 and f is 2.175, so the step is 20 and the axis 0..100.
  float step = f < 1.5f ? p : f < 2.25f ? 2 * p : f < 3.5f ? 2.5f * p : f < 7.5f ? 5 * p : 10 * p;
  float lo = std::floor(min / step) * step;
  float hi = std::ceil(max / step) * step;
  // If both ends round to the same multiple, the axis still gets one whole step.
  if (hi - lo < 0.5f * step) hi = lo + step;
  if (out_lo) *out_lo = lo;
  if (out_hi) *out_hi = hi;
  if (out_step) *out_step = step;
}

namespace {

// A step for a fixed range that divides it into 2.5..6.5 whole parts, nearest to 4; 0 when none.
float FixedStep(float lo, float hi) {
  float span = hi - lo;
  // The search starts one decade below the span's own and covers three. For 0..60 p is 1; 10 gives
  // 6 parts and 20 gives 3, and 20 wins because 3 is nearer to 4.
  float p = std::pow(10.0f, std::floor(std::log10(span)) - 1.0f);
  const float mult[4] = {1.0f, 2.0f, 2.5f, 5.0f};
  float best = 0, best_score = 1e9f;
  for (float d = p, k = 0; k < 3; d *= 10.0f, ++k) {
    for (float m : mult) {
      float c = d * m;
      float n = span / c;
      // Together with the whole-number test the bounds admit 3 to 6 parts; the tolerance absorbs
      // float rounding.
      if (n < 2.5f || n > 6.5f || std::fabs(n - std::round(n)) > 0.001f) continue;
      float score = std::fabs(n - 4.0f);
      if (score < best_score) {
        best_score = score;
        best = c;
      }
    }
  }
  return best;
}

}  // namespace

uint8_t hob_chart_value_scale(const hob_chart_series* series, int32_t count, uint8_t bars,
                              uint8_t stacked, float fixed_min, float fixed_max, float* out_lo,
                              float* out_hi, float* out_step) {
  float mn = 1e30f, mx = -1e30f;
  int32_t longest = 0;
  bool any = false;
  for (int32_t s = 0; s < count; ++s) {
    if (!series[s].values || series[s].count <= 0) continue;
    if (series[s].count > longest) longest = series[s].count;
    // Stacked extents come from column sums, so for them this pass only finds the longest series.
    if (stacked) continue;
    for (int32_t k = 0; k < series[s].count; ++k) {
      // fmin and fmax return the other operand when one is NaN, so a NaN value does not move the
      // extent.
      mn = std::fmin(mn, series[s].values[k]);
      mx = std::fmax(mx, series[s].values[k]);
      any = true;
    }
  }
  if (stacked) {
    for (int32_t k = 0; k < longest; ++k) {
      float sum = 0;
      bool has = false;
      for (int32_t s = 0; s < count; ++s) {
        if (!series[s].values || k >= series[s].count) continue;
        sum += series[s].values[k];
        has = true;
      }
      if (!has) continue;
      mn = std::fmin(mn, sum);
      mx = std::fmax(mx, sum);
      any = true;
    }
  }
  // Without values the outputs stay untouched, so callers must check the result before they read
  // them.
  if (!any) return 0;
  float lo, hi, step;
  // Equal fixed bounds mean that no range was fixed.
  if (fixed_min != fixed_max) {
    lo = fixed_min;
    hi = fixed_max;
    step = hi > lo ? FixedStep(lo, hi) : 0.0f;
    // A fixed range that no round step divides is widened: 0..70 has no candidate with 3 to 6
    // whole parts and becomes 0..80 in steps of 20.
    if (step <= 0) hob_axis_nice(lo, hi, &lo, &hi, &step);
  } else {
    if (bars) {
      if (mn > 0) mn = 0;
    } else if (mn >= 0 && mn <= 0.45f * mx) {
      mn = 0;
    }
    hob_axis_nice(mn, mx, &lo, &hi, &step);
  }
  *out_lo = lo;
  *out_hi = hi;
  *out_step = step;
  return 1;
}

namespace {

// Whether format holds exactly one e, f or g conversion (flags, width, precision), any "%%" and
// plain text; nothing else reaches the formatter.
bool SafeFormat(const char* f) {
  // The formatter receives exactly one double, so a second conversion, or one such as %s or %n,
  // would read a missing argument or one of the wrong type.
  int conversions = 0;
  for (const char* p = f; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    // Width and precision of at most three digits keep the printed text small.
    int digits = 0;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
    if (*p == '.') {
      ++p;
      int precision = 0;
      while (*p >= '0' && *p <= '9') ++p, ++precision;
      if (precision > 3) return false;
    }
    if (digits > 3) return false;
    // The end of the string is tested first because strchr also finds the terminating null, which
    // would let a format ending in a bare % through. A * width or a length modifier fails here
    // too.
    if (!*p || !std::strchr("efgEFG", *p)) return false;
    ++conversions;
  }
  return conversions == 1;
}

char* PrintDouble(hob_ctx* ctx, const char* format, double v) {
  char buf[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::snprintf(buf, sizeof buf, format, v);  // format checked by SafeFormat
#pragma GCC diagnostic pop
  if (n < 0) return nullptr;
  // snprintf returns the length it needed, so longer text, such as from %200f, is printed again
  // into a block that fits.
  if (static_cast<size_t>(n) >= sizeof buf) {
    char* big = static_cast<char*>(hob_arena_alloc(ctx, static_cast<size_t>(n) + 1));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(big, static_cast<size_t>(n) + 1, format, v);
#pragma GCC diagnostic pop
    return big;
  }
  return hob_arena_strndup(ctx, buf, n);
}

// Commas between groups of three in the first run of digits when it has four or more.
char* GroupCurrency(hob_ctx* ctx, char* text) {
  size_t len = std::strlen(text);
  size_t start = 0;
  while (start < len && !(text[start] >= '0' && text[start] <= '9')) ++start;
  size_t end = start;
  while (end < len && text[end] >= '0' && text[end] <= '9') ++end;
  size_t digits = end - start;
  if (digits < 4) return text;
  // 1234567 has 7 digits and gets (7 - 1) / 3 = 2 commas.
  size_t commas = (digits - 1) / 3;
  char* out = static_cast<char*>(hob_arena_alloc(ctx, len + commas + 1));
  std::memcpy(out, text, start);
  size_t o = start;
  for (size_t i = 0; i < digits; ++i) {
    // A comma goes in front of a digit when the digits left are a multiple of three: in 12345 that
    // is at i = 2, giving 12,345.
    if (i > 0 && (digits - i) % 3 == 0) out[o++] = ',';
    out[o++] = text[start + i];
  }
  // The tail goes over unchanged with its terminator, so decimals are not grouped.
  std::memcpy(out + o, text + end, len - end + 1);
  return out;
}

const char* AutoLabel(hob_ctx* ctx, float x) {
  // The magnitude selects the unit and x itself is printed, so the sign survives: -1500 gives
  // -1.5k, 12345 gives 12k and 0.5 gives 0.50.
  float v = std::fabs(x);
  if (v >= 1e9f) return hob_fmt(ctx, "%.1fB", static_cast<double>(x) / 1e9);
  if (v >= 1e6f) return hob_fmt(ctx, "%.1fM", static_cast<double>(x) / 1e6);
  if (v >= 10000.0f) return hob_fmt(ctx, "%.0fk", static_cast<double>(x) / 1000.0);
  if (v >= 1000.0f) return hob_fmt(ctx, "%.1fk", static_cast<double>(x) / 1000.0);
  if (x == std::floor(x)) return hob_fmt(ctx, "%.0f", static_cast<double>(x));
  if (v < 10.0f) return hob_fmt(ctx, "%.2f", static_cast<double>(x));
  return hob_fmt(ctx, "%.1f", static_cast<double>(x));
}

}  // namespace

const char* hob_format_value(hob_ctx* ctx, const char* format, float value) {
  if (!format || !SafeFormat(format)) return AutoLabel(ctx, value);
  char* text = PrintDouble(ctx, format, static_cast<double>(value));
  if (!text) return nullptr;
  if (std::strstr(format, "$") || std::strstr(format, "\xE2\x82\xAC") ||
      std::strstr(format, "\xC2\xA3")) {
    text = GroupCurrency(ctx, text);
  }
  size_t len = std::strlen(text);
  // Zero reads better without its unit, so "%.0fK" gives 0 and not 0K.
  if (value == 0.0f && len >= 2 && text[len - 2] == '0' && std::strchr("BKMk", text[len - 1])) {
    text[len - 1] = '\0';
  }
  return text;
}

void hob_smooth_curve(hob_ctx* ctx, const hob_vec2* points, int32_t count, hob_vec2** out_points,
                      int32_t* out_count) {
  *out_points = nullptr;
  *out_count = 0;
  if (!points || count <= 0) return;
  if (count == 1) {
    auto* one = static_cast<hob_vec2*>(hob_arena_alloc(ctx, sizeof(hob_vec2)));
    one[0] = points[0];
    *out_points = one;
    *out_count = 1;
    return;
  }
  // Hermite basis at t = 0, 1/8, ..., 7/8.
  static constexpr float h00[8] = {1.0f, 0.95703125f, 0.84375f, 0.68359375f,
                                   0.5f, 0.31640625f, 0.15625f, 0.04296875f};
  static constexpr float h10[8] = {0.0f,   0.095703125f, 0.140625f, 0.146484375f,
                                   0.125f, 0.087890625f, 0.046875f, 0.013671875f};
  static constexpr float h01[8] = {0.0f, 0.04296875f, 0.15625f, 0.31640625f,
                                   0.5f, 0.68359375f, 0.84375f, 0.95703125f};
  static constexpr float h11[8] = {0.0f,    -0.013671875f, -0.046875f, -0.087890625f,
                                   -0.125f, -0.146484375f, -0.140625f, -0.095703125f};
  // Eight samples per segment and the end point: 5 points give 33.
  int32_t n = (count - 1) * 8 + 1;
  auto* out =
      static_cast<hob_vec2*>(hob_arena_alloc(ctx, sizeof(hob_vec2) * static_cast<size_t>(n)));
  auto tangent = [&](int32_t i) {
    // Tangents are y changes per segment: half the span across both neighbours inside, half the
    // only difference at the ends.
    if (i == 0) return (points[1].y - points[0].y) * 0.5f;
    if (i == count - 1) return (points[count - 1].y - points[count - 2].y) * 0.5f;
    return (points[i + 1].y - points[i - 1].y) * 0.5f;
  };
  int32_t o = 0;
  for (int32_t i = 0; i + 1 < count; ++i) {
    float y0 = points[i].y, y1 = points[i + 1].y;
    float m0 = tangent(i), m1 = tangent(i + 1);
    // A tangent that points against its segment is flattened to 0, so the curve does not set off
    // the wrong way from a point. A flat segment keeps its tangents.
    if (y1 > y0) {
      m0 = std::fmax(m0, 0.0f);
      m1 = std::fmax(m1, 0.0f);
    } else if (y1 < y0) {
      m0 = std::fmin(m0, 0.0f);
      m1 = std::fmin(m1, 0.0f);
    }
    float x0 = points[i].x, dx = points[i + 1].x - x0;
    for (int32_t k = 0; k < 8; ++k) {
      float t = static_cast<float>(k) * 0.125f;
      // x advances evenly and only y is curved, so the samples never go back in x when the input
      // does not.
      out[o++] = {x0 + dx * t, h00[k] * y0 + h10[k] * m0 + h01[k] * y1 + h11[k] * m1};
    }
  }
  // The tables stop at 7/8 because t = 1 is the next segment's first sample; the last point has no
  // next segment and is added here.
  out[o++] = points[count - 1];
  *out_points = out;
  *out_count = o;
}
