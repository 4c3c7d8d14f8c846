// Progress bars, metric cards, the sparkline, alerts, links, option groups and navigation items,
// read back through the draw list, the text tap and the laid-out nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hob/widgets/hob_floating.h"
#include "widget_fixture.h"

namespace {

class Display : public hob_test::WidgetTest {
 protected:
  void SetUp() override { hob_set_display(ctx, 800, 600, 1.0f); }

  // Centres of the quads of the last draw list whose half size is (hw, hh).
  std::vector<hob_vec2> Quads(float hw, float hh) {
    std::vector<hob_vec2> out;
    const hob_draw_list* dl = hob_get_draw_list(ctx);
    for (int32_t v = 0; v + 3 < dl->vertex_count; v += 4) {
      const hob_vertex& q = dl->vertices[v];
      if (std::fabs(q.hw - hw) < 0.01f && std::fabs(q.hh - hh) < 0.01f) {
        float x = 0, y = 0;
        for (int k = 0; k < 4; k++) {
          x += dl->vertices[v + k].x - dl->vertices[v + k].lx;
          y += dl->vertices[v + k].y - dl->vertices[v + k].ly;
        }
        out.push_back({x / 4, y / 4});
      }
    }
    return out;
  }
  int32_t NodesPaintedBy(hob_render_fn fn) {
    int32_t n = 0;
    for (int32_t i = 0; i < ctx->layout.node_count; i++) {
      if (ctx->layout.nodes[i].render_fn == fn) n++;
    }
    return n;
  }
  void Bar(float value, const hob_progress_opts* o) {
    Frame([&] {
      hob_box_desc d{};
      d.width = {HOB_SIZE_FIXED, 200};
      hob_column_begin(ctx, &d);
      hob_progress(ctx, value, o);
      hob_close(ctx);
    });
  }
};

TEST_F(Display, ProgressClampsTheBarButShowsThePercentAsPassed) {
  hob_progress_opts o{};
  o.show_percent = 1;
  struct Case {
    float value;
    const char* percent;
    size_t full_quads;  // track, plus the fill when it is full
  };
  const Case cases[] = {{1.5f, "150%", 2}, {1.0f, "100%", 2}, {0.5f, "50%", 1}, {0.0f, "0%", 1}};
  for (const Case& c : cases) {
    Bar(c.value, &o);
    Bar(c.value, &o);
    EXPECT_TRUE(Tapped(c.percent)) << c.value;
    EXPECT_EQ(Quads(100, 3).size(), c.full_quads) << c.value;
  }
  o.indeterminate = 1;
  Bar(0.5f, &o);
  EXPECT_FALSE(Tapped("50%"));
}

TEST_F(Display, MetricCardDrawsASparklineOnlyForTwoValuesOrMore) {
  const float series[] = {3, 1, 4, 1, 5};
  struct Case {
    int32_t count;
    int32_t sparklines;
  };
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{5, 1}}) {
    hob_stat_card_opts o{};
    o.series = series;
    o.series_count = c.count;
    o.change = 12.5f;
    Frame([&] { hob_stat_card(ctx, "Rows read", "1,204", &o); });
    EXPECT_EQ(NodesPaintedBy(hob_sparkline_paint), c.sparklines) << c.count;
    EXPECT_TRUE(Tapped("+12.5%"));
  }
  hob_stat_card_opts none{};
  Frame([&] { hob_stat_card(ctx, "Rows read", "1,204", &none); });
  EXPECT_FALSE(Tapped("\xEE\x86\x91"));  // no change, no trend icon
}

TEST_F(Display, MetricCardsShareARow) {
  const float series[] = {3, 1, 4, 1, 5};
  hob_stat_card_opts o{};
  o.series = series;
  o.series_count = 5;
  auto scene = [&] {
    Frame([&] {
      hob_box_desc col{};
      col.width = {HOB_SIZE_FIXED, 600};
      hob_column_begin(ctx, &col);
      hob_box_desc row{};
      row.gap = 16;
      row.width = {HOB_SIZE_GROW, 1};
      hob_row_begin(ctx, &row);
      hob_stat_card(ctx, "Rows read", "1,204", &o);
      hob_stat_card(ctx, "Latency", "38 ms", &o);
      hob_close(ctx);
      hob_close(ctx);
    });
  };
  scene();
  scene();
  float left = 1e9f, right = 0;
  for (const auto& t : taps) {
    if (t.text == "Rows read") left = t.rect.x;
    if (t.text == "Latency") right = t.rect.x;
  }
  EXPECT_LT(left, 100.0f);
  EXPECT_GT(right, 300.0f);
  EXPECT_LT(right, 600.0f);
}

TEST_F(Display, SparklineEndsInADotOnTheLastPoint) {
  static const float values[] = {10, 30, 20};
  hob_sparkline_data d{values, 3, 0xFF3366CCu};
  Frame([&] {
    hob_overlay_canvas(ctx, "spark", {100, 100, 104, 46}, hob_sparkline_paint, &d, sizeof d);
  });
  std::vector<hob_vec2> dots = Quads(3, 3);
  ASSERT_EQ(dots.size(), 1u);
  // Last point: x = 100 + 2 + 2 x 100 / 2, y = 100 + 3 + (1 - 10 / 20) x 40.
  EXPECT_NEAR(dots[0].x, 202.0f, 0.01f);
  EXPECT_NEAR(dots[0].y, 123.0f, 0.01f);
  hob_sparkline_data one{values, 1, 0xFF3366CCu};
  Frame([&] {
    hob_overlay_canvas(ctx, "spark", {100, 100, 104, 46}, hob_sparkline_paint, &one, sizeof one);
  });
  EXPECT_TRUE(Quads(3, 3).empty());
}

TEST_F(Display, AlertIconsByKindAndDismissReturnsZeroInThatFrame) {
  struct Case {
    int32_t kind;
    const char* icon;
  };
  const Case cases[] = {{0, "\xEE\x83\xB9"}, {1, "\xEE\x83\xB9"}, {2, "\xEE\x88\xA6"},
                        {3, "\xEE\x86\x93"}, {4, "\xEE\x81\xB7"}, {7, "\xEE\x83\xB9"}};
  for (const Case& c : cases) {
    hob_alert_opts o{};
    o.kind = c.kind;
    Frame([&] { EXPECT_EQ(hob_alert(ctx, "Connection lost", &o), 1); });
    EXPECT_TRUE(Tapped(c.icon)) << c.kind;
  }
  hob_alert_opts o{};
  o.kind = 7;
  o.dismissible = 1;
  o.body = "Reconnecting in 5 s";
  int32_t shown = 0;
  auto scene = [&] { Frame([&] { shown = hob_alert(ctx, "Connection lost", &o); }); };
  scene();
  hob_push_id(ctx, "Connection lost");
  hob_push_id(ctx, "Dismiss");
  uint32_t button = hob_id(ctx, "\xEE\x86\xB2");
  hob_pop_id(ctx);
  hob_pop_id(ctx);
  Move(Rect(button));
  scene();
  Down();
  Up();
  scene();
  EXPECT_EQ(shown, 0);
  scene();
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(Tapped("Connection lost"));
}

TEST_F(Display, LinkAndInteractiveCardReportClicks) {
  int32_t link = 0, card = 0;
  auto scene = [&] {
    Frame([&] {
      link = hob_link(ctx, "Open docs");
      hob_card_opts o{};
      o.name = "conn-card";
      o.interactive = 1;
      card = hob_card(ctx, &o);
      hob_label(ctx, "Local database");
      hob_card_end(ctx);
      hob_card_opts flat{};
      flat.flat = 1;
      EXPECT_EQ(hob_card(ctx, &flat), 0);
      hob_card_end(ctx);
    });
  };
  scene();
  Move(Rect(hob_id(ctx, "Open docs") ^ 0x11AC0009u));
  scene();
  Down();
  Up();
  scene();
  EXPECT_EQ(link, 1);
  EXPECT_EQ(card, 0);
  Move(Rect(hob_id(ctx, "conn-card")));
  scene();
  Down();
  Up();
  scene();
  EXPECT_EQ(card, 1);
  EXPECT_EQ(link, 0);
}

class Choice : public hob_test::WidgetTest {
 protected:
  void SetUp() override { hob_set_display(ctx, 800, 600, 1.0f); }
  int32_t Segmented() {
    int32_t changed = 0;
    static const char* const labels[] = {"Table", "JSON", "Chart"};
    Frame([&] { changed = hob_segmented(ctx, "view", labels, 3, &selected, nullptr); });
    return changed;
  }
  uint32_t Option(int32_t i) {
    hob_push_id(ctx, "view");
    hob_pop_id(ctx);
    unsigned char b[4] = {static_cast<unsigned char>(i), 0, 0, 0};
    return hob_id_finish(hob_fnv1a(hob_id(ctx, "view") ^ 0x811C9DC5u, b, 4));
  }
  int32_t selected = 0;
};

TEST_F(Choice, ClickingAnOptionReturnsTrueOnce) {
  Segmented();
  Move(Rect(Option(2)));
  Segmented();
  Down();
  Up();
  EXPECT_EQ(Segmented(), 1);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(Segmented(), 0);
}

// The selection marker starts where its option is once the option has a width: a first layout
// that gives it none (a window not yet sized) makes it neither grow in nor ask for frames.
TEST_F(Choice, TheMarkerStartsAtItsOptionOnceTheOptionHasAWidth) {
  ctx->theme.motion = 1.0f;
  hob_set_display(ctx, 0, 0, 1.0f);
  for (int i = 0; i < 4; ++i) Segmented();
  hob_set_display(ctx, 800, 600, 1.0f);
  for (int i = 0; i < 3; ++i) Segmented();  // the layout takes the new size
  EXPECT_FALSE(ctx->redraw);
}

TEST_F(Choice, OutOfRangeIndexesAreWrittenBack) {
  struct Case {
    int32_t in, out;
  };
  for (Case c : {Case{-1, 0}, Case{3, 2}, Case{99, 2}, Case{1, 1}}) {
    selected = c.in;
    EXPECT_EQ(Segmented(), c.in != c.out);
    EXPECT_EQ(selected, c.out);
  }
}

TEST_F(Choice, OptionsPast128AreNotShown) {
  std::vector<std::string> names;
  for (int i = 0; i < 130; i++) names.push_back("o" + std::to_string(i));
  std::vector<const char*> labels;
  for (const auto& n : names) labels.push_back(n.c_str());
  selected = 129;
  hob_choice_opts o{};
  o.style = 1;
  o.fixed = 1;
  Frame([&] { hob_choice_tabs(ctx, "many", labels.data(), 130, &selected, &o); });
  EXPECT_EQ(selected, 127);
  EXPECT_TRUE(Tapped("o127"));
  EXPECT_FALSE(Tapped("o128"));
}

TEST_F(Choice, ArrowKeysStopAtTheEnds) {
  Segmented();
  struct Case {
    int32_t from, key, to;
  };
  for (Case c : {Case{2, HOB_KEY_RIGHT, 2}, Case{0, HOB_KEY_LEFT, 0}, Case{0, HOB_KEY_RIGHT, 1},
                 Case{2, HOB_KEY_LEFT, 1}}) {
    selected = c.from;
    hob_set_focus(ctx, Option(c.from));
    Segmented();
    Key(c.key);
    Segmented();
    EXPECT_EQ(selected, c.to) << c.from << " " << c.key;
  }
}

TEST_F(Choice, NavItemsReportClicksAndShareOneHighlight) {
  int32_t which = 0;
  int32_t clicked[2] = {0, 0};
  auto scene = [&] {
    Frame([&] {
      hob_column_begin(ctx, nullptr);
      hob_nav_opts a{};
      a.selected = which == 0;
      hob_nav_opts b{};
      b.selected = which == 1;
      b.badge = "3";
      clicked[0] = hob_nav_item(ctx, "Connections", &a);
      clicked[1] = hob_nav_item(ctx, "History", &b);
      hob_close(ctx);
    });
  };
  scene();
  scene();
  scene();
  Move(Rect(hob_id(ctx, "History") ^ HOB_NAV_SALT));
  scene();
  Down();
  Up();
  scene();
  EXPECT_EQ(clicked[1], 1);
  EXPECT_EQ(clicked[0], 0);
}

}  // namespace
