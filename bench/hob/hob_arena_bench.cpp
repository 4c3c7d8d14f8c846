// Frame-arena allocations against malloc/free: a frame's worth of small blocks, then a reset.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "hob/core/hob.h"

namespace {

constexpr int kPerFrame = 4096;

size_t SizeOf(int i) { return 16 + static_cast<size_t>(i % 13) * 24; }  // 16..304 bytes

void BM_Arena(benchmark::State& state) {
  hob_ctx* ctx = hob_ctx_create(1, 0);
  for (auto _ : state) {
    hob_begin_frame(ctx, 0.016f);
    for (int i = 0; i < kPerFrame; ++i) benchmark::DoNotOptimize(hob_arena_alloc(ctx, SizeOf(i)));
    hob_end_frame(ctx);
  }
  hob_ctx_destroy(ctx);
  state.SetItemsProcessed(state.iterations() * kPerFrame);
}

void BM_MallocFree(benchmark::State& state) {
  static void* blocks[kPerFrame];
  for (auto _ : state) {
    for (int i = 0; i < kPerFrame; ++i) {
      blocks[i] = std::calloc(1, SizeOf(i));  // the arena's blocks are zeroed too
      benchmark::DoNotOptimize(blocks[i]);
    }
    for (int i = 0; i < kPerFrame; ++i) std::free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kPerFrame);
}

}  // namespace

BENCHMARK(BM_Arena);
BENCHMARK(BM_MallocFree);
BENCHMARK_MAIN();
