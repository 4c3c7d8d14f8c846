// What a tool call costs beyond its read: fitting a 10,000-row read and an oversized 200-row
// result for the model (time and allocator calls), and run_query through Call against the same
// SQLite query through Execute alone.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sqlagent/toolbox.h"
#include "support/alloc_count.h"
#include "support/workspace_reads.h"

namespace vantel::agent {
namespace {

// A file of 10,000 rows: a short id and name, and a 600-byte text, in a fresh temporary folder.
const std::filesystem::path& benchFile() {
  static const std::filesystem::path file = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("vantel_tool_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    static const std::filesystem::path made = dir;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    const std::filesystem::path f = dir / "rows.db";
    sqlite3* db = nullptr;
    sqlite3_open(f.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE r (id INTEGER PRIMARY KEY, name TEXT, body TEXT);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
                 " INSERT INTO r SELECT i, 'name ' || i, printf('%.600c', 'b') FROM n;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return f;
  }();
  return file;
}

struct bench {
  db::Workspace w;
  Toolbox box;
  bool ready = false;

  explicit bench(benchmark::State& state) {
    db::Request connect;
    connect.Action = "connect";
    connect.Path = benchFile().string();
    ready = vantel::bench::ConnectOrSkip(state, w, connect);
    box.w = &w;
    box.access = kAccessResults;
    box.limit = 1 << 30;
    box.privacy = ParsePrivacy("*email*", "");
  }

  db::Response read(const std::string& sql) {
    db::Request r;
    r.Action = "query";
    r.Query = sql;
    r.Tool = true;
    return w.Execute(Context::Background(), nullptr, r);
  }
};

void fitBench(benchmark::State& state, const std::string& sql) {
  bench b(state);
  if (!b.ready) return;
  const db::Response response = b.read(sql);
  const int64_t before = vantel::bench::Allocations();
  for (auto _ : state) {
    Step step;
    benchmark::DoNotOptimize(b.box.fit(b.box.clean(response), step));
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(vantel::bench::Allocations() - before),
                         benchmark::Counter::kAvgIterations);
}

// 10,000 short rows: cut to 200 before any JSON is written, and sent whole.
void BM_FitLargeRead(benchmark::State& state) { fitBench(state, "SELECT id, name FROM r"); }
BENCHMARK(BM_FitLargeRead)->Unit(benchmark::kMicrosecond);

// 200 rows of 600-byte text: clipped cells and fewer rows.
void BM_FitOversized(benchmark::State& state) {
  fitBench(state, "SELECT id, name, body FROM r LIMIT 200");
}
BENCHMARK(BM_FitOversized)->Unit(benchmark::kMicrosecond);

constexpr const char* kQuery = "SELECT id, name FROM r WHERE id <= 200";

void BM_ExecuteAlone(benchmark::State& state) {
  bench b(state);
  if (!b.ready) return;
  for (auto _ : state) benchmark::DoNotOptimize(b.read(kQuery));
}
BENCHMARK(BM_ExecuteAlone)->Unit(benchmark::kMicrosecond);

void BM_CallRunQuery(benchmark::State& state) {
  bench b(state);
  if (!b.ready) return;
  const std::string args = std::string(R"({"sql":")") + kQuery + "\"}";
  for (auto _ : state) {
    b.box.calls = 0;
    benchmark::DoNotOptimize(b.box.Call(Context::Background(), "run_query", args));
  }
}
BENCHMARK(BM_CallRunQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantel::agent

BENCHMARK_MAIN();
