// Line, bar and donut charts and the annotation layer, driven through a real context: tick labels
// and texts through the text tap, bars through the draw list, hover through the pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "views_fixture.h"

namespace {

using hob_test::Shape;
using hob_test::ViewTest;

class Charts : public ViewTest {
 protected:
  // Two frames of one chart in a 400 x 300 box (the second knows last frame's rectangle).
  void Chart(const std::vector<hob_chart_series>& s, uint8_t bars,
             const hob_chart_opts* o = nullptr, float w = 400) {
    for (int i = 0; i < 2; ++i) {
      Frame([&] {
        Box(w, 300,
            [&] { hob_xy_chart(ctx, "chart", s.data(), static_cast<int32_t>(s.size()), o, bars); });
      });
    }
  }
  // The tick labels: texts drawn at the left of the plot, top to bottom.
  std::vector<std::string> Ticks() const {
    std::vector<std::string> out;
    for (const auto& t : taps) {
      if (t.rect.x < 60 && t.rect.y < 280) out.push_back(t.text);
    }
    return out;
  }
};

TEST_F(Charts, ValueScalesOfLinesAndBars) {
  const float a[] = {5, 9, 7}, b[] = {3, 7, 5};
  struct Case {
    const float* v;
    uint8_t bars;
    std::vector<std::string> ticks;  // bottom to top
  } cases[] = {
      {a, 0, {"5", "6", "7", "8", "9"}},
      {a, 1, {"0", "2.50", "5", "7.50", "10"}},
      {b, 0, {"0", "2", "4", "6", "8"}},
  };
  for (const auto& c : cases) {
    Chart({{"s", c.v, 3, 0}}, c.bars);
    EXPECT_EQ(Ticks(), c.ticks) << "bars " << int(c.bars);
  }
}

TEST_F(Charts, EightSeriesInASixtyPixelBandGiveTwoPixelBars) {
  const float v[] = {1, 2, 3, 4};
  std::vector<hob_chart_series> s;
  for (int i = 0; i < 8; ++i)
    s.push_back({"s", v, 4, 0xFF000000u | static_cast<uint32_t>(0x10 + i)});
  hob_chart_opts o = {};
  o.hide_legend = 1;
  Chart(s, 1, &o, 270);
  auto* st =
      static_cast<hob_chart_state*>(hob_state(ctx, hob_id(ctx, "chart"), sizeof(hob_chart_state)));
  float band = st->plot_width / 4;
  ASSERT_GT(band, 50);
  ASSERT_LT(band, 68);
  int bars = 0;
  for (const Shape& sh : hob_test::RoundedShapes(ctx)) {
    if ((sh.fill & 0xFFFFFF00u) != 0xFF000000u) continue;
    ++bars;
    EXPECT_FLOAT_EQ(sh.w, 2.0f);
  }
  EXPECT_EQ(bars, 32);
}

TEST_F(Charts, BarsOutsideAFixedRangeAreClippedToThePlot) {
  const float v[] = {50, 150};
  hob_chart_opts o = {};
  o.value_min = 0;
  o.value_max = 100;
  o.hide_legend = 1;
  Chart({{"s", v, 2, 0xFF00AA00u}}, 1, &o);
  uint32_t plot = hob_id(ctx, "chart") ^ 0x9107u;
  hob_rect node = Rect(plot);
  int seen = 0;
  for (const Shape& sh : hob_test::RoundedShapes(ctx)) {
    if (sh.fill != 0xFF00AA00u) continue;
    ++seen;
    EXPECT_GE(sh.clip.y, node.y - 0.01f);  // nothing drawn above the plot node
    EXPECT_LE(sh.clip.y + sh.clip.h, node.y + node.h + 0.01f);
  }
  EXPECT_EQ(seen, 2);
  EXPECT_TRUE(std::find(Ticks().begin(), Ticks().end(), "100") != Ticks().end());
}

TEST_F(Charts, ThirtyLabelsKeepApartAndNearTheirEndPoints) {
  const char* names[30];
  std::vector<std::string> store;
  for (int i = 0; i < 30; ++i)
    store.push_back(std::string(1, static_cast<char>('A' + (i % 26))) + std::to_string(i));
  for (int i = 0; i < 30; ++i) names[i] = store[static_cast<size_t>(i)].c_str();
  std::vector<float> v(30, 1.0f);
  for (int i = 0; i < 30; ++i) v[static_cast<size_t>(i)] = static_cast<float>(i % 7);
  hob_chart_opts o = {};
  o.x_labels = names;
  Chart({{"s", v.data(), 30, 0}}, 0, &o, 200);
  auto* st =
      static_cast<hob_chart_state*>(hob_state(ctx, hob_id(ctx, "chart"), sizeof(hob_chart_state)));
  hob_rect node = Rect(hob_id(ctx, "chart") ^ 0x9107u);
  float left = node.x + st->plot_offset, right = left + st->plot_width;
  std::vector<hob_test::TapItem> labels;
  for (const auto& t : taps) {
    for (const auto& s : store) {
      if (t.text == s) labels.push_back(t);
    }
  }
  ASSERT_GE(labels.size(), 3u);
  ASSERT_LT(labels.size(), 30u);  // some were skipped
  EXPECT_EQ(labels.front().text, "A0");
  EXPECT_GE(labels.front().rect.x, left - 4.001f);
  for (size_t i = 1; i < labels.size(); ++i) {
    EXPECT_GE(labels[i].rect.x, labels[i - 1].rect.x + labels[i - 1].rect.w + 8 - 0.001f);
  }
  EXPECT_LE(labels.back().rect.x + labels.back().rect.w, right + 4.001f);
}

TEST_F(Charts, HoverShowsTheCardOfTheNearestPoint) {
  const float v[] = {1, 5, 3};
  const char* x[] = {"Mon", "Tue", "Wed"};
  hob_chart_opts o = {};
  o.x_labels = x;
  Chart({{"Sales", v, 3, 0}}, 0, &o);
  hob_rect node = Rect(hob_id(ctx, "chart") ^ 0x9107u);
  Move(node.x + node.w * 0.55f, node.y + node.h * 0.5f);
  Chart({{"Sales", v, 3, 0}}, 0, &o);
  EXPECT_TRUE(Tapped("Sales"));  // the card's row
  int tues = 0;
  for (const auto& t : taps) tues += t.text == "Tue";
  EXPECT_EQ(tues, 2);  // the x label and the card's title
}

class Donut : public ViewTest {
 protected:
  void Pie(const float* v, const char* const* labels, int32_t n,
           const hob_chart_opts* o = nullptr) {
    for (int i = 0; i < 2; ++i) {
      Frame([&] { Box(500, 300, [&] { hob_pie_chart(ctx, "pie", v, labels, n, o); }); });
    }
  }
  float Largest(const std::string& text) const {
    float size = 0;
    for (const auto& t : taps) {
      if (t.text == text) size = std::fmax(size, t.size);
    }
    return size;
  }
};

TEST_F(Donut, TotalThenTheHoveredSlice) {
  const float v[] = {3, 1};
  const char* labels[] = {"A", "B"};
  Pie(v, labels, 2);
  EXPECT_GE(Largest("4"), 14.0f);  // the centre value
  EXPECT_TRUE(Tapped("Total"));
  hob_rect ring = Rect(hob_id(ctx, "pie") ^ 0xD0u);
  // B spans 270..360 degrees clockwise from twelve o'clock: up and to the left of the centre.
  float d = 0.38f * std::fmin(ring.w, ring.h);
  Move(ring.x + ring.w * 0.5f - d * 0.7071f, ring.y + ring.h * 0.5f - d * 0.7071f);
  Pie(v, labels, 2);
  EXPECT_GE(Largest("1"), 14.0f);
  EXPECT_FALSE(Tapped("Total"));
  int b = 0;
  for (const auto& t : taps) b += t.text == "B";
  EXPECT_EQ(b, 2);  // legend row and caption
}

TEST_F(Donut, PercentFormatShowsTheLargestSlice) {
  const float v[] = {50, 30, 20};
  const char* labels[] = {"A", "B", "C"};
  hob_chart_opts o = {};
  o.value_format = "%.0f%%";
  Pie(v, labels, 3, &o);
  EXPECT_GE(Largest("50%"), 14.0f);
  int a = 0;
  for (const auto& t : taps) a += t.text == "A";
  EXPECT_EQ(a, 2);
  EXPECT_FALSE(Tapped("Total"));
}

TEST_F(Donut, NoValuesShowAZeroTotal) {
  Pie(nullptr, nullptr, 0);
  EXPECT_TRUE(Tapped("0"));
  EXPECT_TRUE(Tapped("Total"));
}

TEST_F(Charts, GradientAreaDrawsInDitherMode) {
  const float v[] = {1, 4, 2, 5};
  hob_chart_opts o = {};
  o.gradient_area = 1;
  Chart({{"a", v, 4, 0}, {"b", v, 3, 0}}, 0, &o);
  const hob_draw_list* dl = hob_get_draw_list(ctx);
  int dither = 0;
  for (int32_t i = 0; i < dl->vertex_count; ++i) {
    dither += static_cast<int32_t>(dl->vertices[i].param_y) == HOB_SHADE_DITHER;
  }
  EXPECT_EQ(dither, 2 * (4 + 3));  // a band of two vertices per point for each series
  o.gradient_area = 0;
  o.area = 1;
  Chart({{"a", v, 4, 0}, {"b", v, 3, 0}}, 0, &o);
  dl = hob_get_draw_list(ctx);
  dither = 0;
  for (int32_t i = 0; i < dl->vertex_count; ++i) {
    dither += static_cast<int32_t>(dl->vertices[i].param_y) == HOB_SHADE_DITHER;
  }
  EXPECT_EQ(dither, 0);
}

TEST_F(Donut, ANarrowParentStacksTheRingOverTheLegend) {
  const float v[] = {3, 1};
  const char* labels[] = {"A", "B"};
  for (int i = 0; i < 3; ++i) {
    Frame([&] { Box(100, 400, [&] { hob_pie_chart(ctx, "pie", v, labels, 2, nullptr); }); });
  }
  hob_rect ring = Rect(hob_id(ctx, "pie") ^ 0xD0u);
  hob_rect chart = Rect(hob_id(ctx, "pie"));
  // The chart keeps its minimum width (the 132-px legend), and the ring takes that width.
  EXPECT_FLOAT_EQ(chart.w, 132);
  EXPECT_FLOAT_EQ(ring.w, 132);
  const auto* a = Find("A");
  ASSERT_TRUE(a);
  EXPECT_GE(a->rect.y, ring.y + ring.h);  // the legend sits below the ring
}

// Annotations drawn by a painter over a 400 x 200 plot with the x domain 0..400.
struct AnnotationCanvas {
  const hob_chart_annotation* items;
  int32_t count;
};

void PaintAnnotations(hob_ctx* ctx, hob_node* node, void* data) {
  auto* a = static_cast<AnnotationCanvas*>(data);
  hob_chart_annotations(ctx, a->items, a->count, {node->x, node->y, 400, 200}, 0, 400, 0, 100,
                        node->y);
}

class Annotations : public ViewTest {
 protected:
  void Draw(const hob_chart_annotation* items, int32_t n) {
    AnnotationCanvas c = {items, n};
    Frame([&] {
      int32_t i = hob_node_new_sized(ctx, {HOB_SIZE_FIXED, 400}, {HOB_SIZE_FIXED, 200});
      hob_node_at(ctx, i)->render_fn = PaintAnnotations;
      hob_node_at(ctx, i)->render_data = &c;
    });
  }
};

TEST_F(Annotations, CrowdedLabelsMoveToTheNextRow) {
  // 9 bytes x 0.6 x 11 = 59.4 px labels on markers 10 px apart.
  hob_chart_annotation a[2] = {};
  a[0] = {0, 100, 0, "AAAAAAAAA", nullptr, 0, 0};
  a[1] = {0, 110, 0, "BBBBBBBBB", nullptr, 0, 0};
  Draw(a, 2);
  const auto* first = Find("AAAAAAAAA");
  const auto* second = Find("BBBBBBBBB");
  ASSERT_TRUE(first && second);
  float g = 11 * 1.45f;
  EXPECT_NEAR(first->rect.x, 100.5f + 6, 0.01);
  EXPECT_NEAR(second->rect.x, 110.5f + 6, 0.01);
  EXPECT_NEAR(second->rect.y - first->rect.y, g + 2, 0.01);
}

TEST_F(Annotations, EdgesAndDomains) {
  hob_chart_annotation a[3] = {};
  a[0] = {0, 396, 0, "WIDELABEL", nullptr, 0, 0};  // near the right edge: goes left
  a[1] = {1, 0, 150, "off", nullptr, 0, 0};        // reference line outside the value domain
  a[2] = {2, 200, 150, "pt", nullptr, 0, 0};       // a point's y is not tested
  Draw(a, 3);
  const auto* wide = Find("WIDELABEL");
  ASSERT_TRUE(wide);
  EXPECT_LT(wide->rect.x + wide->rect.w, 396.5f);
  EXPECT_FALSE(Tapped("off"));
  EXPECT_TRUE(Tapped("pt"));
}

}  // namespace
