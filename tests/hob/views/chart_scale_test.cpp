// Chart arithmetic: nice axes, fixed ranges, value labels, caller formats, series colours and
// smoothing.
#include <gtest/gtest.h>

#include <string>

#include "views_fixture.h"

namespace {

using hob_test::ViewTest;

// Feeds tables of inputs to the chart arithmetic and compares the results, so a new case is mostly
// one more row. The axis tests need no context and get their answers through out-pointers. The
// label, colour and smoothing tests use the fixture's context, and those that format or smooth do
// so inside an open frame and read the returned text or points before it ends.
struct AxisCase {
  float min, max, lo, hi, step;
};

TEST(ChartAxis, NiceRanges) {
  // A range without extent is opened to one unit, 3..3 giving 3..4, so the step is never zero.
  // Otherwise both ends move out to multiples of the step: -12..40 with step 10 becomes -20..40.
  const AxisCase cases[] = {
      {0, 95, 0, 100, 25}, {3, 3, 3, 4, 0.25f},    {-12, 40, -20, 40, 10},
      {5, 5, 5, 6, 0.25f}, {0, 0.9f, 0, 1, 0.25f},
  };
  for (const auto& c : cases) {
    float lo, hi, step;
    hob_axis_nice(c.min, c.max, &lo, &hi, &step);
    EXPECT_FLOAT_EQ(lo, c.lo) << c.min << ".." << c.max;
    EXPECT_FLOAT_EQ(hi, c.hi) << c.min << ".." << c.max;
    EXPECT_FLOAT_EQ(step, c.step) << c.min << ".." << c.max;
  }
}

TEST(ChartAxis, FixedRangeStepsAndFallBack) {
  const float v[] = {1, 2};
  hob_chart_series s = {"s", v, 2, 0};
  // The limits decide here, not the data 1..2. A fixed end may still move: 0..7 with step 2 ends
  // at 8, while 10..40 already fits step 10.
  struct Case {
    float fmin, fmax, lo, hi, step;
  } cases[] = {{0, 100, 0, 100, 25}, {0, 7, 0, 8, 2}, {10, 40, 10, 40, 10}};
  for (const auto& c : cases) {
    float lo, hi, step;
    ASSERT_TRUE(hob_chart_value_scale(&s, 1, 0, 0, c.fmin, c.fmax, &lo, &hi, &step));
    EXPECT_FLOAT_EQ(lo, c.lo);
    EXPECT_FLOAT_EQ(hi, c.hi);
    EXPECT_FLOAT_EQ(step, c.step) << c.fmin << ".." << c.fmax;
  }
  hob_chart_series empty = {"e", nullptr, 0, 0};
  float lo, hi, step;
  // Limits 0 and 0 mean no fixed range, so the scale depends on the values; with none there is no
  // scale and the call returns false.
  EXPECT_FALSE(hob_chart_value_scale(&empty, 1, 0, 0, 0, 0, &lo, &hi, &step));
}

TEST(ChartAxis, StackedRangeCoversTheTotals) {
  const float a[] = {4, 6}, b[] = {5, 5};
  hob_chart_series s[2] = {{"a", a, 2, 0}, {"b", b, 2, 0}};
  float lo, hi, step;
  // The stacks add up to 4 + 5 = 9 and 6 + 5 = 11, so the top must reach 11 although no single
  // value exceeds 6.
  ASSERT_TRUE(hob_chart_value_scale(s, 2, 1, 1, 0, 0, &lo, &hi, &step));
  EXPECT_FLOAT_EQ(lo, 0);
  EXPECT_GE(hi, 11);
}

class ChartLabels : public ViewTest {};

TEST_F(ChartLabels, AutomaticAndCallerFormats) {
  struct Case {
    const char* format;
    float value;
    const char* want;
  } cases[] = {
      {nullptr, 12345, "12k"},
      {nullptr, 1500, "1.5k"},
      {nullptr, -2500000, "-2.5M"},
      {nullptr, 7.25f, "7.25"},
      {nullptr, 12.5f, "12.5"},
      {nullptr, 7, "7"},
      {nullptr, -1500, "-1.5k"},
      {nullptr, 3e9f, "3.0B"},
      {"$%.0f", 1234, "$1,234"},
      {"$%.0f", 999, "$999"},
      {"%.2f \xE2\x82\xAC", 1234.5f, "1,234.50 \xE2\x82\xAC"},
      {"%.0f", 1234, "1234"},
      {"%.0fk", 0, "0"},
      {"%.0f%%", 50, "50%"},
      {"$%.2f", 1234567.5f, "$1,234,567.50"},
      // Formats that are not one e, f or g conversion fall back to the automatic labels.
      {"%s", 1500, "1.5k"},
      {"%d", 7, "7"},
      {"%f %f", 12.5f, "12.5"},
      {"%n", 7.25f, "7.25"},
      {"%*f", 7, "7"},
      {"abc", 1500, "1.5k"},
      {"%1000000000f", 7, "7"},
      {"%.5000f", 7, "7"},
      {"%12.3f", 7, "       7.000"},
  };
  hob_begin_frame(ctx, 1.0f / 60.0f);
  for (const auto& c : cases) {
    const char* got = hob_format_value(ctx, c.format, c.value);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, c.want) << (c.format ? c.format : "(auto)") << " " << c.value;
  }
  hob_end_frame(ctx);
}

TEST_F(ChartLabels, SeriesColours) {
  hob_chart_series s = {};
  // With colour 0 the series index picks the token. Index 0 gives 29 and index 7 gives 30, not 36,
  // so the palette wraps round.
  EXPECT_EQ(hob_series_color(ctx, &s, 7), hob_theme_color(ctx, 30));
  EXPECT_EQ(hob_series_color(ctx, &s, 0), hob_theme_color(ctx, 29));
  s.color = 0x001DC524u;  // token 36: outside the theme's colours
  EXPECT_EQ(hob_series_color(ctx, &s, 0), 0u);
  s.color = HOB_TOKEN(17);
  EXPECT_EQ(hob_series_color(ctx, &s, 0), hob_theme_color(ctx, 17));
  s.color = 0xFF123456u;
  EXPECT_EQ(hob_series_color(ctx, &s, 3), 0xFF123456u);
}

TEST_F(ChartLabels, SmoothingKeepsSpansMonotone) {
  hob_begin_frame(ctx, 1.0f / 60.0f);
  const hob_vec2 two[] = {{0, 0}, {8, 8}};
  hob_vec2* out;
  int32_t n;
  hob_smooth_curve(ctx, two, 2, &out, &n);
  // Each span gives 8 sub-points and the last point closes the curve: 1 x 8 + 1 = 9 here, 2 x 8 +
  // 1 = 17 for three points.
  ASSERT_EQ(n, 9);
  EXPECT_FLOAT_EQ(out[1].x, 1);
  // End tangents are half the rise (4): y(1/8) = h10 x 4 + h01 x 8 + h11 x 4.
  EXPECT_NEAR(out[1].y, 0.095703125f * 4 + 0.04296875f * 8 - 0.013671875f * 4, 1e-5);
  const hob_vec2 flat[] = {{0, 3}, {1, 3}, {2, 3}};
  hob_smooth_curve(ctx, flat, 3, &out, &n);
  ASSERT_EQ(n, 17);
  for (int32_t i = 0; i < n; ++i) EXPECT_FLOAT_EQ(out[i].y, 3);
  // A peak: no sub-point of the rising span overshoots its end.
  const hob_vec2 peak[] = {{0, 0}, {1, 10}, {2, 10}, {3, 0}};
  hob_smooth_curve(ctx, peak, 4, &out, &n);
  for (int32_t i = 0; i < 8; ++i) EXPECT_LE(out[i].y, 10.0001f);
  hob_end_frame(ctx);
}

}  // namespace
