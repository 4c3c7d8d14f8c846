// Typing in the middle of a 1 MiB script of 10,000 statements: the scanner's incremental update
// per keystroke against a full rescan, with the bytes each one reads.
#include <benchmark/benchmark.h>

#include <string>

#include "gui/gui.h"

namespace {

constexpr int kStatements = 10000;

// 10,000 statements of 105 bytes each (about 1 MiB), with a quoted ";" and a comment in each.
std::string Script() {
  std::string s;
  for (int i = 0; i < kStatements; ++i) {
    std::string line = "select id, name, 'a;b' as note from t" + std::to_string(i % 97) +
                       " where id > " + std::to_string(i) + "; -- row ";
    line.resize(104, 'x');
    s += line + "\n";
  }
  return s;
}

// One keystroke: a letter typed in the middle, then taken away again, alternately.
void Keystroke(std::string& text, size_t at, bool insert, int* head, int* tail) {
  size_t old = text.size();
  if (insert)
    text.insert(at, 1, 'x');
  else
    text.erase(at, 1);
  *head = static_cast<int>(at);
  *tail = static_cast<int>(old - at - (insert ? 0 : 1));
}

void Run(benchmark::State& state, bool incremental) {
  std::string text = Script();
  size_t mid = text.size() / 2;
  gui_scan_state s{};
  gui_scan_update(&s, 1, 1, text.c_str(), static_cast<int>(text.size()), -1, 0);
  bool insert = true;
  int serial = 1;
  uint64_t before = gui_scan_bytes_scanned();
  for (auto _ : state) {
    int head = 0, tail = 0, start = -1, end = -1;
    Keystroke(text, mid, insert, &head, &tail);
    insert = !insert;
    if (incremental)
      gui_scan_update(&s, 1, 1, text.c_str(), static_cast<int>(text.size()), head, tail);
    else
      gui_scan_update(&s, ++serial, 1, text.c_str(), static_cast<int>(text.size()), -1, 0);
    gui_scan_statement_at(&s, text.c_str(), static_cast<int>(mid), &start, &end);
    benchmark::DoNotOptimize(start);
  }
  double keys = static_cast<double>(state.iterations());
  state.counters["bytes_per_key"] =
      static_cast<double>(gui_scan_bytes_scanned() - before) / (keys > 0 ? keys : 1);
  state.counters["statements"] = s.count;
  state.counters["script_bytes"] = static_cast<double>(text.size());
  gui_scan_free(&s);
}

void BM_TypingIncremental(benchmark::State& state) { Run(state, true); }
void BM_TypingFullRescan(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_TypingIncremental)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypingFullRescan)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
