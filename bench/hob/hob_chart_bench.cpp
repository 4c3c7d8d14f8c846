// Data views: the layered layout of 128 nodes with 512 long edges (many bend points) against the
// 16.7 ms frame, and whole frames with a line chart, a donut and a heatmap, counting allocator
// calls per frame (expected 0 once warm).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "hob/core/hob.h"
#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/views/hob_chart.h"

namespace {

// Times two kinds of data view on a context with no app around it. LongEdges builds a graph whose
// edges skip many layers, and the layout benchmark builds and frees its layout within each frame.
// The chart benchmark routes the context's allocations through Counter, runs frames until they are
// warm, and then reports how many allocator calls the timed frames still make.
struct Graph {
  std::vector<std::string> titles;
  std::vector<hob_graph_node> nodes;
  std::vector<hob_graph_edge> edges;
};

// A chain through 128 nodes (128 layers) and 512 edges spanning 8 to 100 layers.
Graph LongEdges() {
  Graph g;
  // The fixed seed gives the same graph on each run, so timings can be compared.
  std::mt19937 rng(7);
  // All titles are in place before the nodes take pointers to them; a later push could move the
  // strings and leave those pointers dangling. Returning g is fine because a move keeps the
  // vector's buffer, but a copied Graph would still point into the first one's titles.
  for (int i = 0; i < 128; ++i) g.titles.push_back("table_" + std::to_string(i));
  for (int i = 0; i < 128; ++i)
    g.nodes.push_back({g.titles[static_cast<size_t>(i)].c_str(), nullptr, i % 9});
  for (uint32_t i = 0; i + 1 < 128; ++i) g.edges.push_back({i, i + 1});
  // 127 chain edges plus 512 long ones. The span is 8 + 0..92, and an edge past the last node is
  // drawn again: 100 + 30 is rejected, 100 + 20 is kept.
  while (g.edges.size() < 512 + 127) {
    uint32_t a = rng() % 120, span = 8 + rng() % 93;
    if (a + span < 128) g.edges.push_back({a, a + span});
  }
  return g;
}

void BM_GraphLayout(benchmark::State& state) {
  Graph g = LongEdges();
  hob_ctx* ctx = hob_ctx_create(1, 0);
  hob_load_embedded_fonts(ctx);
  int64_t bends = 0;
  for (auto _ : state) {
    hob_begin_frame(ctx, 0.016f);
    hob_graph_layout* l = hob_graph_layout_build(ctx, g.nodes.data(), 128, g.edges.data(),
                                                 static_cast<int32_t>(g.edges.size()), 0);
    bends = l->bend_count;
    hob_graph_layout_free(ctx, l);
    hob_end_frame(ctx);
  }
  state.counters["bend_points"] = static_cast<double>(bends);
  state.counters["frame_budget_ms"] = 16.7;
  hob_ctx_destroy(ctx);
}

// The user pointer u is the Counter itself, so it must outlive the context that allocates through
// it. Freeing null is not counted.
struct Counter {
  int64_t calls = 0;
  static void* Alloc(size_t n, void* u) {
    static_cast<Counter*>(u)->calls++;
    return hob_default_malloc(n, nullptr);
  }
  static void* Realloc(void* p, size_t n, void* u, size_t old) {
    static_cast<Counter*>(u)->calls++;
    return hob_default_realloc(p, n, nullptr, old);
  }
  static void Free(void* p, void* u) {
    if (p) static_cast<Counter*>(u)->calls++;
    hob_default_free(p, nullptr);
  }
};

void BM_ChartFrame(benchmark::State& state) {
  Counter counter;
  hob_allocator a = {Counter::Alloc, Counter::Realloc, Counter::Free, &counter};
  hob_ctx* ctx = hob_ctx_create_ex(1, HOB_ACCENT_BLUE, &a);
  hob_load_embedded_fonts(ctx);
  hob_set_display(ctx, 1280, 800, 1);
  std::vector<float> line(90), year(365);
  for (size_t i = 0; i < line.size(); ++i) line[i] = 50 + 30 * static_cast<float>(i % 11);
  for (size_t i = 0; i < year.size(); ++i) year[i] = static_cast<float>((i * 7) % 13);
  // The second series starts 10 values in and is 10 shorter, so it ends on the last element of
  // line.
  hob_chart_series s[2] = {{"Reads", line.data(), 90, 0}, {"Writes", line.data() + 10, 80, 0}};
  const float pie[4] = {40, 25, 20, 15};
  const char* labels[4] = {"Seq scan", "Index", "Bitmap", "Other"};
  hob_civil_date first = {2025, 1, 1};
  hob_chart_opts o = {};
  o.smooth = 1;
  o.area = 1;
  auto frame = [&] {
    hob_begin_frame(ctx, 0.016f);
    hob_line_chart(ctx, "line", s, 2, &o);
    hob_pie_chart(ctx, "pie", pie, labels, 4, nullptr);
    hob_calendar_heatmap(ctx, "heat", &first, year.data(), 365, nullptr);
    hob_end_frame(ctx);
  };
  for (int i = 0; i < 120; ++i) frame();  // warm: arenas, glyphs, state entries
  int64_t before = counter.calls, frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  // The count taken after warming up is subtracted, so only the timed frames are included.
  state.counters["allocator_calls_per_frame"] =
      frames ? static_cast<double>(counter.calls - before) / static_cast<double>(frames) : 0.0;
  hob_ctx_destroy(ctx);
}

}  // namespace

BENCHMARK(BM_GraphLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
