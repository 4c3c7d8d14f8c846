// File exports and backups as the driver runs them, against what a user would run instead.
//
// Export: a whole 1,000,000-row PostgreSQL table to CSV through the table export (rows fetched
// through a cursor in batches, temporary file, hard-link publish), beside
// `psql -c "\copy t TO 'f' CSV HEADER"` and the same rows read row by row (the query export).
// Counters: MB/s of output and this process's peak resident set.
// Backup: the same database through the backup entry point the backup action calls, beside
// `pg_dump` alone. Needs VANTEL_TEST_PG_URL.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/bench_env.h"
#include "../support/run_client.h"
#include "../support/temp_folder.h"
#include "base/context.h"
#include "base/process.h"
#include "dbclient/core/workspace.h"
#include "dbclient/transfer/backup.h"
#include "stores/file_export.h"
#include "support/peak_rss.h"

namespace {

using namespace vantel;
namespace fs = std::filesystem;

constexpr int kRows = 1'000'000;

const fs::path& Dir() { return bench::TempFolder("vantel-transfer-bench"); }

std::string URL() { return bench::ServerURL(); }

using bench::RunClient;

// The table, made once per run.
bool Prepared() {
  static const bool ok =
      RunClient({"psql", "-X", "-q", URL(), "-c",
                 "DROP TABLE IF EXISTS bench_export; CREATE TABLE bench_export (id "
                 "int PRIMARY KEY, name text, price numeric(8,2)); INSERT INTO "
                 "bench_export SELECT g, 'item ' || g, (g % 1000) + 0.25 FROM "
                 "generate_series(1, " +
                     std::to_string(kRows) + ") g;"});
  return ok;
}

db::Workspace* Open() {
  static db::Workspace* w = [] {
    auto* ws = new db::Workspace();
    db::Request q;
    q.Action = "connect";
    q.Path = URL();
    if (!ws->Execute(Context::Background(), nullptr, q).Error.empty())
      return (db::Workspace*)nullptr;
    return ws;
  }();
  return w;
}

void Report(benchmark::State& state, std::int64_t bytes) {
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MiB"] = bench::selfPeakMiB();
}

void BM_ExportTable(benchmark::State& state) {
  if (URL().empty() || !Prepared() || !Open()) return state.SkipWithError("no PostgreSQL server");
  std::int64_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    store::fileExport job;
    job.mode = 3;
    job.format = "csv";
    job.table = "\"public\".\"bench_export\"";
    job.path = (Dir() / ("export-" + std::to_string(n++) + ".csv")).string();
    auto r = job.save(Context::Background(), *Open());
    if (!r) return state.SkipWithError(r.error().message().c_str());
    bytes = static_cast<std::int64_t>(fs::file_size(job.path));
    fs::remove(job.path);
  }
  Report(state, bytes);
}
BENCHMARK(BM_ExportTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same rows through the query export, whose read of a user's statement goes row by row: what
// the table export cost before it fetched in batches.
void BM_ExportQueryRowByRow(benchmark::State& state) {
  if (URL().empty() || !Prepared() || !Open()) return state.SkipWithError("no PostgreSQL server");
  std::int64_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    store::fileExport job;
    job.mode = 1;
    job.format = "csv";
    job.query = "SELECT * FROM \"public\".\"bench_export\" ORDER BY \"id\" ASC";
    job.path = (Dir() / ("query-" + std::to_string(n++) + ".csv")).string();
    auto r = job.save(Context::Background(), *Open());
    if (!r) return state.SkipWithError(r.error().message().c_str());
    bytes = static_cast<std::int64_t>(fs::file_size(job.path));
    fs::remove(job.path);
  }
  Report(state, bytes);
}
BENCHMARK(BM_ExportQueryRowByRow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PsqlCopy(benchmark::State& state) {
  if (URL().empty() || !Prepared()) return state.SkipWithError("no PostgreSQL server");
  const std::string out = (Dir() / "copy.csv").string();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    if (!RunClient(
            {"psql", "-X", "-q", URL(), "-c", "\\copy bench_export TO '" + out + "' CSV HEADER"}))
      return state.SkipWithError("psql failed");
    bytes = static_cast<std::int64_t>(fs::file_size(out));
    fs::remove(out);
  }
  Report(state, bytes);
}
BENCHMARK(BM_PsqlCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BackupAction(benchmark::State& state) {
  if (URL().empty() || !Prepared() || !Open()) return state.SkipWithError("no PostgreSQL server");
  std::int64_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    db::BackupOptions options;
    options.OutputPath = (Dir() / ("backup-" + std::to_string(n++) + ".sql")).string();
    auto r = db::Backup(Context::Background(), Open()->client().get(), options,
                        [](const db::BackupProgress&) {});
    if (!r) return state.SkipWithError(r.error().message().c_str());
    bytes = static_cast<std::int64_t>(fs::file_size(options.OutputPath));
    fs::remove(options.OutputPath);
  }
  Report(state, bytes);
}
BENCHMARK(BM_BackupAction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PgDump(benchmark::State& state) {
  if (URL().empty() || !Prepared()) return state.SkipWithError("no PostgreSQL server");
  const std::string out = (Dir() / "dump.sql").string();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    if (!RunClient({"pg_dump", "--no-owner", "--no-privileges", "-f", out, URL()}))
      return state.SkipWithError("pg_dump failed");
    bytes = static_cast<std::int64_t>(fs::file_size(out));
    fs::remove(out);
  }
  Report(state, bytes);
}
BENCHMARK(BM_PgDump)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
