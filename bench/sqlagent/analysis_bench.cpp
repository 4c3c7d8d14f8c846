// What the analysis tools cost: profile_column over 1,000,000 SQLite rows against the sqlite3
// command running the same two statements, and the join search over 5,000 declared keys (time
// and allocator calls) against reading those keys.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../support/temp_folder.h"
#include "dbclient/catalog/references.h"
#include "sqlagent/toolbox.h"
#include "support/alloc_count.h"
#include "support/run_quiet.h"
#include "support/workspace_reads.h"

namespace vantel::agent {
namespace {

const std::filesystem::path& benchDir() { return bench::TempFolder("vantel_analysis_bench"); }

std::filesystem::path makeFile(const std::string& name, const std::string& sql) {
  const std::filesystem::path f = benchDir() / name;
  sqlite3* db = nullptr;
  sqlite3_open(f.c_str(), &db);
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return f;
}

// 1,000,000 rows with seven statuses: the largest table still profiled whole.
const std::filesystem::path& rowsFile() {
  static const std::filesystem::path f =
      makeFile("rows.db",
               "CREATE TABLE r (id INTEGER PRIMARY KEY, status TEXT);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)"
               " INSERT INTO r SELECT i, 'status ' || (i % 7) FROM n;");
  return f;
}

// 1,000 tables, each with five keys to the next five: 5,000 keys.
const std::filesystem::path& keysFile() {
  static const std::filesystem::path f = [] {
    std::string sql;
    for (int t = 999; t >= 0; --t) {
      sql += "CREATE TABLE k" + std::to_string(t) + " (id INTEGER PRIMARY KEY";
      for (int j = 1; j <= 5; ++j) {
        sql += ", r" + std::to_string(j) + " INTEGER REFERENCES k" +
               std::to_string((t + j) % 1000) + "(id)";
      }
      sql += ");";
    }
    return makeFile("keys.db", sql);
  }();
  return f;
}

struct bench {
  db::Workspace w;
  Toolbox box;
  bool ready = false;

  bench(benchmark::State& state, const std::filesystem::path& file) {
    db::Request connect;
    connect.Action = "connect";
    connect.Path = file.string();
    ready = vantel::bench::ConnectOrSkip(state, w, connect);
    box.w = &w;
    box.access = kAccessResults;
    box.limit = 1 << 30;
  }
};

void BM_ProfileColumn(benchmark::State& state) {
  bench b(state, rowsFile());
  if (!b.ready) return;
  for (auto _ : state) {
    Step step;
    step.OK = true;  // as the dispatcher starts every step
    benchmark::DoNotOptimize(b.box.profileColumn(Context::Background(), "r", "status", step));
    if (!step.OK) state.SkipWithError(step.Summary.c_str());
  }
}
BENCHMARK(BM_ProfileColumn)->Unit(benchmark::kMillisecond);

// The same two statements through the sqlite3 command, its start included.
void BM_Sqlite3Profile(benchmark::State& state) {
  const std::string file = rowsFile().string();
  const std::string sql =
      "SELECT COUNT(*), COUNT(\"status\"), COUNT(DISTINCT \"status\"), MIN(\"status\"), "
      "MAX(\"status\") FROM \"r\"; SELECT \"status\" AS value, COUNT(*) AS row_count FROM \"r\" "
      "GROUP BY \"status\" ORDER BY COUNT(*) DESC LIMIT 10;";
  for (auto _ : state) {
    if (!vantel::bench::RunQuiet({"sqlite3", file, sql}, {})) {
      state.SkipWithError("sqlite3 did not run");
      return;
    }
  }
}
BENCHMARK(BM_Sqlite3Profile)->Unit(benchmark::kMillisecond);

void BM_ReadForeignKeys(benchmark::State& state) {
  bench b(state, keysFile());
  if (!b.ready) return;
  for (auto _ : state) {
    const db::Response keys = db::DeclaredForeignKeys(b.w, Context::Background());
    if (keys.Rows.size() != 5000) state.SkipWithError("expected 5,000 keys");
  }
}
BENCHMARK(BM_ReadForeignKeys)->Unit(benchmark::kMillisecond);

// A search that finds no path, so it walks every table within five keys.
void BM_ShortestJoin(benchmark::State& state) {
  bench b(state, keysFile());
  if (!b.ready) return;
  const db::Response keys = db::DeclaredForeignKeys(b.w, Context::Background());
  const db::Response catalog = b.box.catalog(Context::Background());
  const int64_t before = vantel::bench::Allocations();
  for (auto _ : state) {
    Step step;
    benchmark::DoNotOptimize(
        b.box.shortestJoin({"main", "k0"}, {"main", "k500"}, catalog, keys, step));
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(vantel::bench::Allocations() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ShortestJoin)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantel::agent

BENCHMARK_MAIN();
