// The calendar heatmap: dates and weekdays, cropping to the weeks that fit, the tooltip title,
// the legend in a narrowing box, steps and clicks.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "views_fixture.h"

namespace {

using hob_test::Shape;
using hob_test::ViewTest;

TEST(HeatmapDates, CivilDaysBothWays) {
  struct Case {
    hob_civil_date date;
    int32_t days, weekday;  // 0 Monday
  } cases[] = {
      {{1970, 1, 1}, 0, 3},      {{2024, 1, 1}, 19723, 0}, {{2026, 1, 1}, 20454, 3},
      {{2024, 2, 29}, 19782, 3}, {{1969, 12, 31}, -1, 2},  {{2000, 3, 1}, 11017, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hob_days_from_civil(c.date), c.days) << c.date.year << "-" << c.date.month;
    hob_civil_date back = hob_civil_from_days(c.days);
    EXPECT_EQ(back.year, c.date.year);
    EXPECT_EQ(back.month, c.date.month);
    EXPECT_EQ(back.day, c.date.day);
    EXPECT_EQ(((c.days + 3) % 7 + 7) % 7, c.weekday);
  }
}

class Heatmap : public ViewTest {
 protected:
  hob_civil_date first = {2026, 1, 1};
  std::vector<float> values;
  hob_heatmap_opts opts = {};
  int32_t clicked = -1;
  float width = 800;

  void Run(int n = 1) {
    for (int i = 0; i < n; ++i) {
      Frame([&] {
        Box(width, 300, [&] {
          clicked = hob_calendar_heatmap(ctx, "heat", &first, values.data(),
                                         static_cast<int32_t>(values.size()), &opts);
        });
      });
    }
  }
  hob_rect HeatRect() { return Rect(hob_id(ctx, "heat")); }
  // Pointer on the square of week column j, row r.
  void Hover(int32_t j, int32_t r) {
    hob_rect b = HeatRect();
    Move(b.x + 32 + j * 14 + 5, b.y + 20 + r * 14 + 5);
  }
  // Legend squares: 11 px shapes on the footer row.
  int LegendSquares() {
    hob_rect b = HeatRect();
    int n = 0;
    for (const Shape& s : hob_test::RoundedShapes(ctx)) {
      if (std::fabs(s.w - 11) < 0.01f && std::fabs(s.cy - (b.y + 130 + 5.5f)) < 0.01f) ++n;
    }
    return n;
  }
  std::string Title() const {
    for (const auto& t : taps) {
      if (t.text.find(", 20") != std::string::npos) return t.text;
    }
    return "";
  }
};

TEST_F(Heatmap, TooltipTitleNamesTheDay) {
  values.assign(30, 1.0f);
  values[4] = 3;
  Run(2);
  Hover(1, 0);  // 2026-01-01 is a Thursday (row 3), so Monday the 5th starts column 1
  Run();
  EXPECT_EQ(Title(), "Mon, Jan 5, 2026");
  EXPECT_TRUE(Tapped("Value"));
  EXPECT_TRUE(Tapped("3"));
  Down();
  Run();
  Up();
  Run();
  EXPECT_EQ(clicked, 4);
  Hover(0, 1);  // before the first day: nothing
  Run();
  EXPECT_EQ(Title(), "");
}

TEST_F(Heatmap, ANarrowBoxShowsTheLastWeeksFromAMonday) {
  first = {2025, 1, 1};
  values.resize(365);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 5);
  width = 300;
  Run(2);
  EXPECT_LE(HeatRect().w, 300.0f);
  // 19 weeks = 133 days ending with the last value: the first shown day is Monday, Aug 25.
  Hover(0, 0);
  Run();
  EXPECT_EQ(Title(), "Mon, Aug 25, 2025");
  Down();
  Run();
  Up();
  Run();
  EXPECT_EQ(clicked, 0);  // counted from the first shown day
  Hover(18, 2);           // the last value, Wednesday Dec 31
  Run();
  EXPECT_EQ(Title(), "Wed, Dec 31, 2025");
  Hover(19, 0);
  Run();
  EXPECT_EQ(Title(), "");
}

TEST_F(Heatmap, ANarrowingBoxDropsTheWordsBeforeTheSquares) {
  first = {2024, 1, 1};
  values.assign(365, 2.0f);
  struct Case {
    float width;
    bool words;
    int squares;
  } cases[] = {{400, true, 5}, {130, false, 5}, {70, false, 0}};
  for (const auto& c : cases) {
    width = c.width;
    Run(3);
    EXPECT_EQ(Tapped("Less") && Tapped("More"), c.words) << c.width;
    EXPECT_EQ(LegendSquares(), c.squares) << c.width;
  }
}

TEST_F(Heatmap, TotalNeedsALabelAndRoom) {
  first = {2024, 1, 1};
  values.assign(365, 1.5f);
  values[3] = -4;  // not counted
  opts.label = "runs";
  Run(2);
  EXPECT_TRUE(Tapped("546 runs"));
  EXPECT_TRUE(Tapped("Less"));
}

TEST_F(Heatmap, EmptySeriesDrawsTheFrameAndNeverClicks) {
  values.clear();
  Run(2);
  hob_rect b = HeatRect();
  Move(b.x + 40, b.y + 25);
  Down();
  Run();
  Up();
  Run();
  EXPECT_EQ(clicked, -1);
}

TEST_F(Heatmap, SquaresTakeFiveStepsOfTheHeatColour) {
  first = {2024, 1, 1};  // a Monday: day i sits in column i / 7, row i % 7
  values = {0, 1, 2, 3, 4, -1, 0.5f};
  opts.color = 0xFF0000FFu;
  Run(2);
  hob_rect b = HeatRect();
  std::vector<uint32_t> fills(7, 0);
  for (const Shape& s : hob_test::RoundedShapes(ctx)) {
    if (std::fabs(s.w - 11) > 0.01f || std::fabs(s.cx - (b.x + 32 + 5.5f)) > 0.01f) continue;
    int row = static_cast<int>(std::lround((s.cy - b.y - 20 - 5.5f) / 14));
    if (row >= 0 && row < 7) fills[static_cast<size_t>(row)] = s.fill;
  }
  EXPECT_EQ(fills[4], 0xFF0000FFu);  // the maximum: step 4 is the heat colour itself
  EXPECT_EQ(fills[0], fills[5]);     // zero and negative: the empty colour
  EXPECT_EQ(fills[1], fills[6]);     // 1 and 0.5 of 4: step 1
  std::set<uint32_t> distinct(fills.begin(), fills.begin() + 5);
  EXPECT_EQ(distinct.size(), 5u);  // steps 0, 1, 2, 3, 4
}

}  // namespace
