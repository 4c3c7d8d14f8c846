// gui_arena_copy of 100,000 texts of 1..64 bytes against malloc + memcpy, with the number of heap
// allocations each makes per run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/conn_record.h"

namespace {

constexpr int kTexts = 100000;

// Built on the first call, which both benchmarks make before their timed loop, so they copy the
// same texts and neither pays for making them.
const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    t.reserve(kTexts);
    // Lengths cycle through 1 to 64: i = 63 gives 64 letters 'l', and i = 64 starts again with a
    // single 'm'.
    for (int i = 0; i < kTexts; ++i) t.emplace_back(static_cast<size_t>(1 + i % 64), 'a' + i % 26);
    return t;
  }();
  return texts;
}

void BM_ArenaCopy(benchmark::State& state) {
  const auto& texts = Texts();
  gui_arena a{};
  double blocks = 0;
  for (auto _ : state) {
    for (const std::string& t : texts) benchmark::DoNotOptimize(gui_arena_copy(&a, t.c_str()));
    // The blocks must be counted before the arena is freed. Every run copies the same texts, so
    // the last count stands for each run.
    size_t n = 0;
    for (gui_arena_block* b = a.head; b; b = b->next) ++n;
    blocks = static_cast<double>(n);
    gui_arena_free(&a);  // each run starts from an empty arena, as a new result does
  }
  state.counters["allocs_per_run"] = blocks;
  // The inverted rate is in seconds per text: 1,000,000 texts in 0.002 s give 2e-9, printed as 2n.
  state.counters["ns_per_text"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kTexts,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MallocCopy(benchmark::State& state) {
  const auto& texts = Texts();
  std::vector<char*> copies(kTexts);
  for (auto _ : state) {
    for (int i = 0; i < kTexts; ++i) {
      // One byte more for the terminator, which c_str() supplies to the memcpy.
      size_t n = texts[static_cast<size_t>(i)].size() + 1;
      copies[static_cast<size_t>(i)] = static_cast<char*>(std::malloc(n));
      std::memcpy(copies[static_cast<size_t>(i)], texts[static_cast<size_t>(i)].c_str(), n);
      benchmark::DoNotOptimize(copies[static_cast<size_t>(i)]);
    }
    // Freed only after the last copy, so all the texts are live at once, as in the arena, and
    // malloc cannot hand the same chunk out again within a run.
    for (char* p : copies) std::free(p);
  }
  state.counters["allocs_per_run"] = kTexts;
  state.counters["ns_per_text"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kTexts,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_ArenaCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MallocCopy)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
