// Screenshots of the data views through the headless application and its software renderer, in
// the dark and the light theme: a smooth line with area and annotations, stacked bars, a donut
// with its legend, a graph with a selection and a year heatmap. Each widget's rectangle must hold
// more than its background colour. Set VANTEL_VIEWS_SHOT_DIR to keep the PNGs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "hob/host/hob_app.h"
#include "hob/views/hob_chart.h"
#include "hob/widgets/hob_widgets.h"
#include "support/test_env.h"

namespace {

// Paints one page of five data views in a headless application and checks the pixels. A Scene
// holds the data behind the line, bar, graph and heatmap views, so it is created once and lives
// through the frame loop. Build lays out the whole page on each turn and hands back five widget
// ids. After the loop the test finds each widget's rectangle by its id and counts the colours
// inside it.
struct Scene {
  std::vector<float> line, area, a, b, c, year;
  hob_chart_annotation notes[3] = {};
  const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  hob_graph_node nodes[5] = {{"users", "12 columns", 1},
                             {"orders", "8 columns", 2},
                             {"order_items", nullptr, 3},
                             {"products", "6 columns", 5},
                             {"payments", nullptr, 4}};
  // Edges name nodes by index. Edge 0 to 4 runs beside the path 0, 1, 4, so it passes over a layer
  // and the picture also covers a bent edge.
  hob_graph_edge edges[5] = {{0, 1}, {1, 2}, {3, 2}, {1, 4}, {0, 4}};
  int32_t selected = 1;
  Scene() {
    for (int i = 0; i < 12; ++i) {
      line.push_back(40 + 25 * std::sin(static_cast<float>(i) * 0.7f) + static_cast<float>(i) * 3);
      area.push_back(20 + 10 * std::cos(static_cast<float>(i) * 0.5f));
    }
    for (int i = 0; i < 6; ++i) {
      a.push_back(static_cast<float>(10 + i * 3));
      b.push_back(static_cast<float>(8 + (i % 3) * 4));
      c.push_back(static_cast<float>(5 + (i * 7) % 6));
    }
    // The values run from -2 to 8, so the heatmap also gets zero and negative days; day 0 is -2
    // and day 1 is 37 % 11 - 2 = 2.
    for (int i = 0; i < 365; ++i) year.push_back(static_cast<float>((i * 37) % 11) - 2);
    // The first field selects the kind: 0 is a marker at x 3, 1 a reference line at value 70, and
    // 2 a point at x 8, value 75.
    notes[0] = {0, 3, 0, "deploy", "v2.4", 1, 0};
    notes[1] = {1, 0, 70, "target", nullptr, 0, 0};
    notes[2] = {2, 8, 75, "peak", nullptr, 0, 0};
  }

  void Build(hob_ctx* ctx, uint32_t* ids) {
    hob_box_desc root = {};
    root.name = "root";
    root.width = {HOB_SIZE_GROW, 1};
    root.height = {HOB_SIZE_GROW, 1};
    root.padding = 16;
    root.gap = 16;
    root.background = HOB_TOKEN(HOB_COL_BACKGROUND);
    hob_column_begin(ctx, &root);
    hob_box_desc row = {};
    row.gap = 16;
    row.width = {HOB_SIZE_GROW, 1};
    hob_row_begin(ctx, &row);
    hob_chart_series ls[2] = {{"Latency", line.data(), 12, 0}, {"Baseline", area.data(), 12, 0}};
    hob_chart_opts lo = {};
    lo.smooth = 1;
    lo.area = 1;
    lo.x_labels = months;
    lo.annotations = notes;
    lo.annotation_count = 3;
    lo.height = 200;
    ids[0] = hob_line_chart(ctx, "line", ls, 2, &lo);
    hob_chart_series bs[3] = {
        {"Reads", a.data(), 6, 0}, {"Writes", b.data(), 6, 0}, {"Deletes", c.data(), 6, 0}};
    hob_chart_opts bo = {};
    bo.stacked = 1;
    bo.height = 200;
    ids[1] = hob_bar_chart(ctx, "bars", bs, 3, &bo);
    hob_close(ctx);
    hob_row_begin(ctx, &row);
    const float pie[4] = {42, 27, 18, 13};
    const char* labels[4] = {"Index scan", "Seq scan", "Bitmap", "Other"};
    hob_chart_opts po = {};
    po.height = 170;
    hob_pie_chart(ctx, "donut", pie, labels, 4, &po);
    // The line and bar charts return their id, but this one is read from the context. It must be
    // read before the next widget is built, or it would name that widget.
    ids[2] = hob_last_id(ctx);
    hob_graph_opts go = {};
    go.height = 200;
    go.selected = &selected;
    hob_graph(ctx, "graph", nodes, 5, edges, 5, &go);
    ids[3] = hob_last_id(ctx);
    hob_close(ctx);
    hob_civil_date first = {2025, 1, 1};
    hob_heatmap_opts ho = {};
    ho.label = "queries";
    hob_calendar_heatmap(ctx, "heat", &first, year.data(), 365, &ho);
    ids[4] = hob_last_id(ctx);
    hob_close(ctx);
  }
};

class ChartsScreenshot : public ::testing::TestWithParam<int> {};

TEST_P(ChartsScreenshot, EveryViewPaints) {
  int dark = GetParam();
  vantel::testing::TempDir dir;
  const char* keep = getenv("VANTEL_VIEWS_SHOT_DIR");
  // The file name differs by theme, so the second run does not overwrite the first one's picture
  // in a kept directory.
  std::string path = (keep ? std::string(keep) : dir.path().string()) +
                     (dark ? "/charts-dark.png" : "/charts-light.png");
  setenv("HOB_SCREENSHOT", path.c_str(), 1);
  setenv("HOB_SCREENSHOT_FRAMES", "6", 1);
  hob_app_config cfg = {};
  cfg.headless = 1;
  cfg.width = 1100;
  cfg.height = 720;
  cfg.dark = dark;
  cfg.accent = HOB_ACCENT_BLUE;
  hob_app* app = hob_app_create(&cfg);
  ASSERT_NE(app, nullptr);
  hob_ctx* ctx = hob_app_ui(app);
  hob_get_theme(ctx)->motion = 0;
  Scene scene;
  uint32_t ids[5] = {};
  testing::internal::CaptureStderr();
  int turns = 0;
  // The frame call comes before Build, and its zero result ends the loop. The cap of 20 turns
  // keeps the test from hanging if that never happens; the status check below then tells whether
  // the picture was saved.
  while (hob_app_frame(app) && turns < 20) {
    hob_get_theme(ctx)->motion = 0;
    scene.Build(ctx, ids);
    ++turns;
  }
  testing::internal::GetCapturedStderr();
  // The variables belong to the whole process, so they are removed before another test can pick
  // them up.
  unsetenv("HOB_SCREENSHOT");
  unsetenv("HOB_SCREENSHOT_FRAMES");
  EXPECT_EQ(hob_app_screenshot_status(app), HOB_SCREENSHOT_SAVED);
  // Four bytes per pixel. The size must match cfg.width and cfg.height, and so must the row length
  // of 1100 in the index below.
  std::vector<uint8_t> px(1100u * 720u * 4u);
  ASSERT_EQ(hob_app_read_pixels(app, px.data(), 1100, 720), 1);
  for (uint32_t id : ids) {
    hob_prev_rect r = hob_rect_of(ctx, id);
    ASSERT_TRUE(r.known);
    std::set<uint32_t> colours;
    // Every second pixel in both directions is enough to tell a painted widget from a blank one.
    // The fourth byte is left out, so only differences in colour count.
    for (int y = static_cast<int>(r.rect.y); y < static_cast<int>(r.rect.y + r.rect.h); y += 2) {
      for (int x = static_cast<int>(r.rect.x); x < static_cast<int>(r.rect.x + r.rect.w); x += 2) {
        const uint8_t* p = &px[(static_cast<size_t>(y) * 1100 + static_cast<size_t>(x)) * 4];
        colours.insert((uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]);
      }
    }
    // A blank widget would give a single colour. The id in the message tells which of the five
    // failed.
    EXPECT_GT(colours.size(), 8u) << "id " << id;
  }
  hob_app_destroy(app);
}

// The parameter is the dark flag: 1 runs the dark theme, 0 the light one.
INSTANTIATE_TEST_SUITE_P(ChartThemes, ChartsScreenshot, ::testing::Values(1, 0));

}  // namespace
