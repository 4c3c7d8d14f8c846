// Find in loaded results: the exact pass of gui_find_update over 100,000 rows x 10 columns, in
// MB/s of cell text, with the longest of the calls it takes (one a frame), against `grep -F -i -c`
// counting the same query over the same texts written one cell per line to a file.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/conn_record.h"
#include "gui/gui.h"

namespace {

constexpr int kRows = 100000, kCols = 10;
constexpr const char* kQuery = "needle";  // in one cell of every 1,000 rows

struct Texts {
  std::string blob;
  std::vector<int32_t> offsets;
  int64_t bytes = 0;  // cell text without the terminators
};

const Texts& Cells() {
  static const Texts t = [] {
    Texts out;
    out.offsets.reserve(static_cast<size_t>(kRows) * kCols);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        out.offsets.push_back(static_cast<int32_t>(out.blob.size()));
        std::string cell = "row " + std::to_string(r) + " column " + std::to_string(c) +
                           (r % 1000 == 0 && c == 3 ? " NeedLe" : " value text");
        out.bytes += static_cast<int64_t>(cell.size());
        out.blob += cell;
        out.blob.push_back('\0');
      }
    return out;
  }();
  return t;
}

struct Layer {
  hob_app* app = nullptr;
  Layer() {
    app = gui_create_headless_app(0, 0);
    gui_init("bench.db", 0);
    const Texts& t = Cells();
    gui_data_reset(kCols, 0);
    for (int c = 0; c < kCols; ++c) gui_column_set(c, ("c" + std::to_string(c)).c_str(), "", "");
    gui_rows_append(kRows);
    std::vector<int32_t> kinds(t.offsets.size(), 4), zero(t.offsets.size(), 0);
    gui_cells_set(0, kRows * kCols, t.blob.data(), static_cast<int64_t>(t.blob.size()),
                  t.offsets.data(), kinds.data(), zero.data(), zero.data());
  }
  ~Layer() {
    gui_destroy();
    hob_app_destroy(app);
  }
};

void BM_FindUpdateExact(benchmark::State& state) {
  Layer layer;
  gui_results* r = &g_gui.target->results;
  gui_copy_text(r->find.text, sizeof(r->find.text), kQuery);
  r->find.open = 0;  // matches only: the row filter is not timed
  int matches = 0;
  double longest = 0;  // the longest call, as the UI thread spends it in one frame
  int calls = 0;
  for (auto _ : state) {
    r->store.changed = 1;
    // A large result's pass runs a slice a call (a frame's); the whole pass is timed.
    do {
      const auto start = std::chrono::steady_clock::now();
      gui_find_update();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
      ++calls;
    } while (gui_find_running());
    matches = r->find.matches;
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = matches;
  state.counters["frame_max_ms"] = longest;
  state.counters["frames"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
  state.counters["MB/s"] = benchmark::Counter(
      static_cast<double>(Cells().bytes) * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}

void BM_GrepFixedIgnoreCase(benchmark::State& state) {
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("find_bench_" + std::to_string(getpid()) + ".txt");
  {
    FILE* f = fopen(file.c_str(), "wb");
    const Texts& t = Cells();
    for (int32_t o : t.offsets) fprintf(f, "%s\n", t.blob.c_str() + o);
    fclose(f);
  }
  std::string cmd = std::string("grep -F -i -c ") + kQuery + " '" + file.string() + "' > /dev/null";
  for (auto _ : state) {
    int rc = std::system(cmd.c_str());
    benchmark::DoNotOptimize(rc);
  }
  std::filesystem::remove(file);
  state.counters["MB/s"] = benchmark::Counter(
      static_cast<double>(Cells().bytes) * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FindUpdateExact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrepFixedIgnoreCase)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
