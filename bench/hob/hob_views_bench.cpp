// Data views: one frame of a 100,000 x 20 grid against a 1,000 x 20 one (ns per frame, vertices,
// nodes and toolkit allocator calls per frame), and 2,000 row dividers through their painter
// against the same lines drawn with hob_draw_rect.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "hob/core/hob.h"
#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/views/hob_grid.h"

namespace {

// Measures drawing cost for a large grid and for row dividers. The grid benchmark runs its context
// on counting allocator callbacks that share this counter, warms the scene up, then reports the
// difference over the timed frames. GridScene keeps the data and cursor state that must outlive a
// frame and emits only the cells the grid asks for. The two divider benchmarks draw the same boxes
// from Lines, one through the painter and one through plain rectangles, so their per-line figures
// can be compared directly.
int64_t g_calls = 0;

void* CountAlloc(size_t size, void*) {
  g_calls++;
  return std::malloc(size);
}
void* CountRealloc(void* p, size_t size, void*, size_t) {
  g_calls++;
  return std::realloc(p, size);
}
void CountFree(void* p, void*) {
  // Freeing null is legal and does nothing, so it is not counted as a call.
  if (p) g_calls++;
  std::free(p);
}

// The columns point into the strings in names, so a scene has to stay where it was built; a copy
// would still point at the first one's titles.
struct GridScene {
  std::vector<std::string> names;
  std::vector<hob_grid_column> cols;
  std::vector<std::string> texts;
  std::vector<uint8_t> selected;
  int32_t cursor = 10, column = 2, first_col = 0, end_col = 0;
  hob_grid_sort sort{1, 0};

  explicit GridScene(int32_t rows) : texts(64), selected(static_cast<size_t>(rows), 0) {
    // All names are added before the first c_str() is taken. Growing the vector moves its strings,
    // and short ones keep their characters inside the object, so earlier pointers would dangle.
    for (int32_t c = 0; c < 20; c++) names.push_back("column_" + std::to_string(c));
    for (int32_t c = 0; c < 20; c++) {
      hob_grid_column col{};
      col.title = names[static_cast<size_t>(c)].c_str();
      col.width = 120.0f;
      col.sortable = 1;
      col.align = c % 3 == 0 ? 2u : 0u;
      cols.push_back(col);
    }
    for (size_t i = 0; i < texts.size(); i++) texts[i] = "value " + std::to_string(i * 7919);
  }

  hob_grid_scroll at{0.0f, 0.0f};
  float step = 0.0f;  // rows scrolled per frame

  void Frame(hob_ctx* ctx, int32_t rows) {
    hob_begin_frame(ctx, 1.0f / 60.0f);
    hob_grid_opts o{};
    if (step > 0.0f) {
      // Moves on by step rows and wraps 100 rows before the end, so the 800-unit view, about 29
      // rows, stays inside the content. At 100,000 rows and step 7 each frame adds 196 and wraps
      // at 2,797,200. rows must be above 100 when step is set, since fmod by zero gives NaN.
      at.y = std::fmod(at.y + step * 28.0f, static_cast<float>(rows - 100) * 28.0f);
      o.scroll = &at;
      o.restore_scroll = 1;
    }
    o.width = {HOB_SIZE_FIXED, 1500.0f};
    o.height = {HOB_SIZE_FIXED, 800.0f};
    o.row_height = 28.0f;
    o.selected = selected.data();
    o.sort = &sort;
    o.striped = 1;
    o.cursor_row = &cursor;
    o.cursor_column = &column;
    o.first_column = &first_col;
    o.end_column = &end_col;
    int32_t first = 0, end = 0;
    // Has to come before the loops, which take their row and column ranges from the variables
    // passed in here and through the options.
    hob_grid_begin(ctx, "results", cols.data(), 20, rows, &first, &end, &o);
    for (int32_t r = first; r < end; r++) {
      hob_grid_row(ctx, r);
      for (int32_t c = first_col; c < end_col; c++) {
        // The 64 texts are reused across all cells: row 3, column 5 gives 65 % 64 = 1, which is
        // "value 7919".
        hob_grid_text_cell(ctx, texts[static_cast<size_t>(r * 20 + c) % texts.size()].c_str());
      }
    }
    hob_grid_end(ctx);
    hob_end_frame(ctx);
  }
};

// range(0) rows; range(1) rows scrolled per frame (0: a still view).
void BM_GridFrame(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  hob_allocator a{CountAlloc, CountRealloc, CountFree, nullptr};
  hob_ctx* ctx = hob_ctx_create_ex(1, HOB_ACCENT_BLUE, &a);
  hob_set_display(ctx, 1600.0f, 900.0f, 1.0f);
  hob_load_embedded_fonts(ctx);
  GridScene scene(rows);
  for (int i = 0; i < 120; i++) scene.Frame(ctx, rows);  // fonts, atlas, state and arena warm
  // Set only after the warm-up, so those 120 frames are all still ones.
  scene.step = static_cast<float>(state.range(1));
  // The counter is never reset, and it already includes set-up and warm-up, so only the difference
  // from here counts.
  int64_t calls_before = g_calls;
  int64_t frames = 0;
  for (auto _ : state) {
    scene.Frame(ctx, rows);
    frames++;
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(g_calls - calls_before) / static_cast<double>(frames);
  state.counters["vertices"] = hob_get_draw_list(ctx)->vertex_count;
  state.counters["nodes"] = ctx->layout.node_count;
  hob_ctx_destroy(ctx);
}

constexpr int kLines = 2000;

// Boxes whose dividers all fall inside the 1600 by 900 display: y runs from 0 to 798 in steps of
// 2, with five boxes at each position, and the lowest line sits at 825.
struct Lines {
  std::vector<hob_node> nodes;
  Lines() : nodes(kLines) {
    for (int i = 0; i < kLines; i++) {
      nodes[static_cast<size_t>(i)].x = 0.0f;
      nodes[static_cast<size_t>(i)].y = static_cast<float>(i % 400) * 2.0f;
      nodes[static_cast<size_t>(i)].w = 1200.0f;
      nodes[static_cast<size_t>(i)].h = 28.0f;
    }
  }
};

void BM_RowDividerPaint(benchmark::State& state) {
  hob_ctx* ctx = hob_ctx_create(1, HOB_ACCENT_BLUE);
  hob_set_display(ctx, 1600.0f, 900.0f, 1.0f);
  Lines lines;
  uint32_t color = HOB_TOKEN(HOB_COL_BORDER_2);
  for (auto _ : state) {
    // Beginning and finishing the list are timed too, so their cost is spread over the 2,000
    // lines.
    hob_draw_list_begin(ctx);
    for (hob_node& n : lines.nodes) hob_row_divider_paint(ctx, &n, &color);
    benchmark::DoNotOptimize(ctx->layout.vertices);
    hob_draw_list_finish(ctx);
  }
  // Multiplied by the iterations, divided by the time and inverted, this gives seconds per line:
  // 20 microseconds per iteration would show as 10 ns.
  state.counters["per_line"] = benchmark::Counter(
      kLines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  hob_ctx_destroy(ctx);
}

void BM_RowDividerDrawRect(benchmark::State& state) {
  hob_ctx* ctx = hob_ctx_create(1, HOB_ACCENT_BLUE);
  hob_set_display(ctx, 1600.0f, 900.0f, 1.0f);
  Lines lines;
  uint32_t color = HOB_TOKEN(HOB_COL_BORDER_2);
  for (auto _ : state) {
    hob_draw_list_begin(ctx);
    for (hob_node& n : lines.nodes) {
      // The line is the bottom unit of the box: y 10 and height 28 put it at 37.
      hob_draw_rect(ctx, {n.x, n.y + n.h - 1.0f, n.w, 1.0f}, nullptr, color);
    }
    benchmark::DoNotOptimize(ctx->layout.vertices);
    hob_draw_list_finish(ctx);
  }
  state.counters["per_line"] = benchmark::Counter(
      kLines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  hob_ctx_destroy(ctx);
}

}  // namespace

BENCHMARK(BM_GridFrame)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({100000, 7})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowDividerPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowDividerDrawRect)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
