// Rounded rectangles: ns per hob_draw_rect for 50,000 of them, against a plain copy of the same
// vertex and index bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "hob/core/hob.h"
#include "hob/core/hob_internal.h"

namespace {

// Times two loops that share this count: one emits 50,000 rounded rectangles into a draw list
// between begin and finish, the other copies arrays sized for the same geometry with memcpy. Both
// report per_rect through the same kind of counter, so the two results read side by side.
constexpr int kRects = 50000;

void BM_DrawRoundedRect(benchmark::State& state) {
  hob_ctx* ctx = hob_ctx_create(0, 0);
  const float radii[4] = {6, 6, 6, 6};
  for (auto _ : state) {
    hob_draw_list_begin(ctx);
    for (int i = 0; i < kRects; i++) {
      // A grid of 200 columns 4 apart and 250 rows 2 apart: i = 401 gives x = 4, y = 4. The 30 x
      // 20 boxes overlap their neighbours.
      float x = static_cast<float>(i % 200) * 4.0f, y = static_cast<float>(i / 200) * 2.0f;
      hob_draw_rect(ctx, {x, y, 30, 20}, radii, 0xFF336699u);
    }
    benchmark::DoNotOptimize(ctx->layout.vertices);
    hob_draw_list_finish(ctx);
  }
  // The rate multiplies kRects by the iterations and divides by the time; kInvert turns that into
  // seconds per rectangle. An iteration of 5 ms would show as 100 ns.
  state.counters["per_rect"] = benchmark::Counter(
      kRects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  hob_ctx_destroy(ctx);
}

// The floor: copying what those rectangles write (4 vertices and 6 indices each).
void BM_PlainCopy(benchmark::State& state) {
  std::vector<hob_vertex> src(kRects * 4), dst(kRects * 4);
  std::vector<uint32_t> isrc(kRects * 6), idst(kRects * 6);
  for (size_t i = 0; i < isrc.size(); i++) isrc[i] = static_cast<uint32_t>(i);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * sizeof(hob_vertex));
    std::memcpy(idst.data(), isrc.data(), isrc.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(dst.data());
    benchmark::DoNotOptimize(idst.data());
  }
  state.counters["per_rect"] = benchmark::Counter(
      kRects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_DrawRoundedRect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
