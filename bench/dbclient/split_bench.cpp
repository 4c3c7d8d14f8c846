// Script splitting at the size limits: splitStatements over a 32 MiB script of 100,000
// statements against sqlite3_complete scanning the same text, and the splitter's working memory
// for a 32 MiB and a 1 MiB script (it should follow the longest statement, not the script).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "dbclient/writes/script_split.h"

namespace {

// Live and peak heap bytes, counted by the replaced global allocation functions below.
std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};

void noteAlloc(void* p) {
  if (p == nullptr) return;
  const long long now = gLive += static_cast<long long>(malloc_usable_size(p));
  long long peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

// One statement of exactly 335 bytes: a string with a semicolon, a comment, a quoted name.
std::string statement(int i) {
  std::string s =
      "INSERT INTO \"items\" (id, name, note) VALUES (" + std::to_string(i) + ", 'semi;colon', '";
  const std::string tail = "'); -- done; next\n";
  s.append(335 - s.size() - tail.size(), 'x');
  return s + tail;
}

std::string script(int statements) {
  std::string out;
  out.reserve(static_cast<size_t>(statements) * 335);
  for (int i = 0; i < statements; ++i) out += statement(i);
  return out;
}

const std::string& bigScript() {
  static const std::string s = script(100'000);  // 33,500,000 bytes, under 32 MiB
  return s;
}

void BM_SplitStatements32MiB(benchmark::State& state) {
  const std::string& text = bigScript();
  for (auto _ : state) {
    auto spans = vantel::db::splitStatements(text, "sqlite");
    if (!spans || spans->spans.size() != 100'000) state.SkipWithError("split failed");
    benchmark::DoNotOptimize(spans);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SplitStatements32MiB)->Unit(benchmark::kMillisecond);

// The whole Run All preparation: split, then classify every statement.
void BM_SplitScript32MiB(benchmark::State& state) {
  const std::string& text = bigScript();
  for (auto _ : state) {
    auto statements = vantel::db::SplitScript(text, "sqlite", 0, 0);
    if (!statements || statements->size() != 100'000) state.SkipWithError("split failed");
    benchmark::DoNotOptimize(statements);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SplitScript32MiB)->Unit(benchmark::kMillisecond);

void BM_SQLiteComplete32MiB(benchmark::State& state) {
  const std::string& text = bigScript();
  for (auto _ : state) benchmark::DoNotOptimize(sqlite3_complete(text.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SQLiteComplete32MiB)->Unit(benchmark::kMillisecond);

// Working memory of one split: peak heap during the call minus the heap the returned spans
// hold (what remains is the token window plus the span list's last reallocation), and the most
// tokens the window held at once.
void measureSplit(benchmark::State& state, const std::string& text) {
  long long working = 0;
  size_t window = 0;
  for (auto _ : state) {
    const long long before = gLive.load();
    gPeak = before;
    std::optional<vantel::Result<std::vector<vantel::db::span>>> spans;
    {
      vantel::db::sqlLexer lexer(text, vantel::db::sqlDialect::sqlite);
      vantel::db::tokenSource source(lexer);
      spans = vantel::db::splitTokens(text, vantel::db::sqlDialect::sqlite, source);
      window = source.peak();
    }
    const long long held = gLive.load() - before;  // the returned spans alone
    working = gPeak.load() - before - held;
    benchmark::DoNotOptimize(spans);
  }
  state.counters["script_bytes"] = static_cast<double>(text.size());
  state.counters["working_bytes"] = static_cast<double>(working);
  state.counters["window_tokens"] = static_cast<double>(window);
}

// Scripts of equal statements: 100,000 (32 MiB) and 3,130 (1 MiB).
void BM_SplitMemory(benchmark::State& state) {
  measureSplit(state, script(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SplitMemory)->Arg(100'000)->Arg(3'130)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 1 MiB script whose first statement has about `range(0)` tokens: the window follows it.
void BM_SplitMemoryLongest(benchmark::State& state) {
  std::string text = "SELECT 1";
  for (int i = 1; i < state.range(0) / 2; ++i) text += ",1";
  text += ";\n";
  while (text.size() + 335 <= 1'048'576) text += statement(static_cast<int>(text.size()));
  measureSplit(state, text);
}
BENCHMARK(BM_SplitMemoryLongest)
    ->Arg(1'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Counting replacements of the global allocation functions (malloc underneath, so the sizes can
// be read back with malloc_usable_size).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  noteAlloc(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  gLive -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

BENCHMARK_MAIN();
