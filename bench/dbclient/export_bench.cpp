// Export throughput: 1,000,000 rows × 8 columns of a SQLite table exported to CSV and to XLSX
// (rows per second, peak memory) beside `sqlite3 -csv` writing the same table, and a
// PostgreSQL table of the same shape exported to CSV beside psql's `\copy ... CSV`. Every
// output goes to /dev/null, so only reading and encoding are timed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../support/peak_rss.h"
#include "../support/run_quiet.h"
#include "../support/temp_folder.h"
#include "../support/workspace_reads.h"
#include "dbclient/core/workspace.h"
#include "dbclient/transfer/export.h"

namespace {

using namespace vantel;
using namespace vantel::db;

// exportTable does the work for the three workspace exports: it connects, then streams a whole
// table into one sink per iteration. The sqlite3 and psql benchmarks run a client program over the
// same data instead. Both tables are built on first use and kept for later benchmarks of the run,
// before any timed loop starts. All rates are computed from this constant, so the tables must hold
// exactly this many rows.
constexpr int kRows = 1'000'000;
// The limit in the recursion has to match kRows, or exportTable reports a short export. Row 3, for
// example, is 3, 21, 1.0, 'name 3', '00000003', 3, 0.75, 'note text 3'.
constexpr const char* kFill =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)"
    " INSERT INTO t SELECT i, i * 7, i / 3.0, 'name ' || i, printf('%08x', i), i % 1000, "
    "i * 0.25, 'note text ' || (i % 97) FROM n;";

// The static initializer runs once, on the first call. Callers fetch the path before their loop,
// so filling the table is never timed.
const std::filesystem::path& benchFile() {
  static const std::filesystem::path file = [] {
    auto f = bench::TempFolder("vantel-export-bench") / "rows.db";
    sqlite3* db = nullptr;
    sqlite3_open(f.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER, b REAL, c TEXT, d TEXT, "
                 "e INTEGER, f REAL, g TEXT);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, kFill, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return f;
  }();
  return file;
}

using bench::selfPeakMiB;

// The path may be a SQLite file or a server URL. The table name must arrive already quoted where
// the database needs it, as BM_ExportPostgresCSV does.
void exportTable(benchmark::State& state, const std::string& path, const std::string& table,
                 const char* format) {
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = path;
  if (!bench::ConnectOrSkip(state, w, connect)) return;
  const int fd = ::open("/dev/null", O_WRONLY);
  FdSink sink(fd);
  for (auto _ : state) {
    // A new progress object per iteration keeps the byte count to one export; the MiB counter ends
    // up with the last iteration's value.
    ExportProgress progress;
    auto r = ExportTable(w, Context::Background(), sink, table, "", "", false, format, &progress);
    // A wrong row count is as much a failure as an error, because the rate below assumes kRows and
    // does not look at the result.
    if (!r || r->Rows != kRows) {
      state.SkipWithError(r ? "short export" : r.error().message().c_str());
      break;
    }
    state.counters["MiB"] = static_cast<double>(progress.Bytes.load()) / (1 << 20);
  }
  ::close(fd);
  // The library multiplies this value by the iterations and divides by the time: 3 iterations in 6
  // s show 500,000 rows/s.
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MiB"] = selfPeakMiB();
}

void BM_ExportSQLiteCSV(benchmark::State& state) {
  exportTable(state, benchFile().string(), "t", "csv");
}
void BM_ExportSQLiteXLSX(benchmark::State& state) {
  exportTable(state, benchFile().string(), "t", "xlsx");
}

// What a user would run instead: the sqlite3 shell writing the table as CSV.
void BM_Sqlite3CSV(benchmark::State& state) {
  const std::string file = benchFile().string();
  for (auto _ : state) {
    if (!bench::RunQuiet({"sqlite3", "-csv", "-header", file, "SELECT * FROM t"}, {})) {
      state.SkipWithError("sqlite3 failed");
      break;
    }
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

const char* pgURL() {
  const char* v = std::getenv("VANTEL_TEST_PG_URL");
  return v != nullptr && *v != '\0' ? v : nullptr;
}

// Makes the PostgreSQL table once per process.
bool pgTable() {
  // The outcome is remembered, including a failure, so the table is not tried again in this
  // process. Callers must test pgURL() first, because a null pointer cannot become one of the
  // argument strings.
  static const bool made = [] {
    // The expressions mirror kFill in PostgreSQL's dialect: lpad(to_hex(255), 8, '0') gives
    // 000000ff, as printf('%08x', 255) does in SQLite.
    const std::string sql =
        "SET client_min_messages = warning; DROP TABLE IF EXISTS vantel_export_bench; CREATE TABLE "
        "vantel_export_bench (id int "
        "PRIMARY KEY, a bigint, b float8, c text, d text, e int, f float8, g text); INSERT INTO "
        "vantel_export_bench SELECT i, i * 7, i / 3.0, 'name ' || i, lpad(to_hex(i), 8, '0'), "
        "i % 1000, i * 0.25, 'note text ' || (i % 97) FROM generate_series(1, 1000000) i;";
    return bench::RunQuiet({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", pgURL(), "-c", sql},
                           {});
  }();
  return made;
}

void BM_ExportPostgresCSV(benchmark::State& state) {
  if (pgURL() == nullptr || !pgTable()) {
    state.SkipWithError("test server not running");
    return;
  }
  exportTable(state, pgURL(), "\"public\".\"vantel_export_bench\"", "csv");
}

void BM_PsqlCopyCSV(benchmark::State& state) {
  if (pgURL() == nullptr || !pgTable()) {
    state.SkipWithError("test server not running");
    return;
  }
  for (auto _ : state) {
    // psql accepts a backslash command in -c only when it stands alone there, so no SET or other
    // statement can be added to this string. The query form of \copy is what allows an ORDER BY.
    if (!bench::RunQuiet({"psql", "-X", "-q", "-d", pgURL(), "-c",
                          "\\copy (SELECT * FROM vantel_export_bench ORDER BY id) TO STDOUT CSV "
                          "HEADER"},
                         {})) {
      state.SkipWithError("psql failed");
      break;
    }
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

// Iteration counts are fixed, so the library does not pick them from the run time. Wall time is
// needed to compare with programs that work in another process.
BENCHMARK(BM_ExportSQLiteCSV)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Sqlite3CSV)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExportSQLiteXLSX)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportPostgresCSV)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PsqlCopyCSV)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
