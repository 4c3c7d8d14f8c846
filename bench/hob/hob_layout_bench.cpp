// Layout cost per node at 1,000, 10,000 and 100,000 nodes (half of them text), which should grow
// linearly; and a whole frame (build, layout, render pass) for the same trees.
#include <benchmark/benchmark.h>

#include <chrono>

#include "../../tests/hob/fixed_metric.h"
#include "hob/core/hob.h"
#include "hob/core/hob_internal.h"

namespace {

const char* const kWords = "alpha beta gamma delta epsilon zeta eta theta iota kappa";

// Rows of ten children under a root column: five fixed boxes and five wrapping texts a row.
void BuildTree(hob_ctx* ctx, int64_t nodes) {
  int32_t root = hob_node_new(ctx);
  hob_node_at(ctx, root)->width = {HOB_SIZE_GROW, 1};
  hob_push_parent(ctx, root);
  int64_t made = 1;
  uint32_t id = 1;
  while (made < nodes) {
    int32_t row = hob_node_new_id(ctx, id++);
    hob_node* r = hob_node_at(ctx, row);
    r->direction = HOB_DIR_ROW;
    r->gap = 4;
    r->width = {HOB_SIZE_GROW, 1};
    hob_push_parent(ctx, row);
    made++;
    for (int k = 0; k < 10 && made < nodes; k++, made++) {
      if (k % 2 == 0) {
        int32_t b = hob_node_new_id(ctx, id++);
        hob_node_at(ctx, b)->width = {HOB_SIZE_FIXED, 24};
        hob_node_at(ctx, b)->height = {HOB_SIZE_FIXED, 16};
        hob_node_at(ctx, b)->background = 0xFF808080u;
      } else {
        int32_t t = hob_text(ctx, kWords, -1, 0, 13.0f, 0xFF000000u, 1);
        hob_node_at(ctx, t)->width = {HOB_SIZE_GROW, 1};
      }
    }
    hob_close(ctx);
  }
  hob_close(ctx);
}

hob_ctx* MakeContext() {
  hob_ctx* ctx = hob_ctx_create(0, 0);
  UseFixedMetric(ctx);
  hob_set_display(ctx, 1600, 1000, 1);
  return ctx;
}

// hob_layout_solve alone, timed by hand so building the tree stays out of the figure.
void BM_LayoutSolve(benchmark::State& state) {
  hob_ctx* ctx = MakeContext();
  for (auto _ : state) {
    hob_begin_frame(ctx, 0.016f);
    BuildTree(ctx, state.range(0));
    auto t0 = std::chrono::steady_clock::now();
    hob_layout_solve(ctx);
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    hob_end_frame(ctx);
  }
  // Seconds per node, shown with an SI prefix (n = nanoseconds).
  state.counters["per_node"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  hob_ctx_destroy(ctx);
}

// A whole frame: building the nodes, layout, render pass and draw list.
void BM_Frame(benchmark::State& state) {
  hob_ctx* ctx = MakeContext();
  for (auto _ : state) {
    hob_begin_frame(ctx, 0.016f);
    BuildTree(ctx, state.range(0));
    hob_end_frame(ctx);
  }
  state.counters["per_node"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  hob_ctx_destroy(ctx);
}

}  // namespace

BENCHMARK(BM_LayoutSolve)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
