// Per-id state look-up at 10,000 and 100,000 live ids, against std::unordered_map.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>

#include "hob/core/hob.h"
#include "hob/core/hob_internal.h"

namespace {

// Compares per-id look-up in the toolkit with std::unordered_map over the same shuffled ids. Each
// benchmark inserts every id before its loop, so the timed part touches only ids that are already
// present. There are two pairs: one finds the entry, stamps it and returns its storage, the other
// only probes. The toolkit loops run inside a single open frame, so work done at frame end is not
// timed.
std::vector<uint32_t> Ids(int64_t n) {
  std::vector<uint32_t> ids(static_cast<size_t>(n));
  // The multiplier is odd, so distinct values of i give distinct inputs modulo 2^32; unsigned
  // overflow simply wraps.
  for (size_t i = 0; i < ids.size(); ++i)
    ids[i] = hob_id_finish(static_cast<uint32_t>(i) * 2654435761u + 7u);
  // Look-ups then do not follow insertion order by index, and the fixed seed gives every benchmark
  // the same order for the same n.
  std::shuffle(ids.begin(), ids.end(), std::mt19937(42));
  return ids;
}

// hob_state: find, stamp and return the storage (what every widget does per frame).
void BM_HobState(benchmark::State& state) {
  std::vector<uint32_t> ids = Ids(state.range(0));
  hob_ctx* ctx = hob_ctx_create(1, 0);
  hob_begin_frame(ctx, 0.016f);
  for (uint32_t id : ids) (void)hob_state(ctx, id, 16);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hob_state(ctx, ids[i], 16));
    // A compare and reset keeps a division out of the timed path, which a modulo would add.
    if (++i == ids.size()) i = 0;
  }
  hob_end_frame(ctx);
  hob_ctx_destroy(ctx);
  state.SetItemsProcessed(state.iterations());
}

// hob_state_find: the index probe alone.
void BM_HobStateFind(benchmark::State& state) {
  std::vector<uint32_t> ids = Ids(state.range(0));
  hob_ctx* ctx = hob_ctx_create(1, 0);
  hob_begin_frame(ctx, 0.016f);
  for (uint32_t id : ids) (void)hob_state(ctx, id, 16);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hob_state_find(ctx, ids[i]));
    if (++i == ids.size()) i = 0;
  }
  hob_end_frame(ctx);
  hob_ctx_destroy(ctx);
  state.SetItemsProcessed(state.iterations());
}

// The same work with the standard map: find, stamp the entry, return its storage.
struct MapEntry {
  uint64_t last_seen;
  void* storage;
};

void BM_UnorderedMap(benchmark::State& state) {
  std::vector<uint32_t> ids = Ids(state.range(0));
  std::unordered_map<uint32_t, MapEntry> map;
  // The 16 bytes match the size given to hob_state. The map holds raw pointers, so the loop after
  // the timing has to free them.
  for (uint32_t id : ids) map[id] = {0, std::calloc(1, 16)};
  size_t i = 0;
  uint64_t frame = 1;
  for (auto _ : state) {
    auto it = map.find(ids[i]);
    // The iterator is used without a check against end(), which holds only because every id in the
    // list was inserted above.
    it->second.last_seen = frame;
    benchmark::DoNotOptimize(it->second.storage);
    if (++i == ids.size()) i = 0;
  }
  for (auto& kv : map) std::free(kv.second.storage);
  state.SetItemsProcessed(state.iterations());
}

// The standard map's probe alone.
void BM_UnorderedMapFind(benchmark::State& state) {
  std::vector<uint32_t> ids = Ids(state.range(0));
  std::unordered_map<uint32_t, MapEntry> map;
  for (uint32_t id : ids) map[id] = {0, nullptr};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(ids[i]));
    if (++i == ids.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_HobState)->Arg(10000)->Arg(100000);
BENCHMARK(BM_HobStateFind)->Arg(10000)->Arg(100000);
BENCHMARK(BM_UnorderedMap)->Arg(10000)->Arg(100000);
BENCHMARK(BM_UnorderedMapFind)->Arg(10000)->Arg(100000);
BENCHMARK_MAIN();
