// The CSV import and the restore as the dialogs run them, against what a user would run instead.
//
// Import: a 1,000,000-row CSV (id,name,price) into a SQLite table and, when VANTEL_TEST_PG_URL
// names a server, a PostgreSQL table, at 5000 rows per batch in one transaction, while the UI
// thread polls the import's progress at 60 Hz; beside it the same file through sqlite3's
// `.import` and psql's `\copy`. Counters: rows per second.
//
// Restore: a 200 MB psql script restored through the job with its progress polled at 60 Hz,
// beside `psql -f` of the same file alone.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/bench_env.h"
#include "../support/run_client.h"
#include "../support/temp_folder.h"
#include "app/transfer/csv_import.h"
#include "app/transfer/restore_job.h"
#include "base/context.h"
#include "base/process.h"
#include "dbclient/core/workspace.h"
#include "dbclient/transfer/import_run.h"
#include "dbclient/transfer/restore.h"

namespace {

using namespace vantel;
using namespace vantel::app;

constexpr int kRows = 1'000'000;
// The files of one run (the CSV file, the SQLite database, the 200 MB script), removed at exit.
const std::filesystem::path& Dir() { return bench::TempFolder("vantel-import-bench"); }

std::string CSVFile() {
  const auto file = Dir() / "items.csv";
  if (!std::filesystem::exists(file)) {
    std::ofstream out(file, std::ios::binary);
    out << "id,name,price\n";
    for (int i = 1; i <= kRows; ++i) out << i << ",item " << i << "," << (i % 1000) << ".25\n";
  }
  return file.string();
}

using bench::RunClient;

std::string Target(bool pg) {
  if (!pg) return (Dir() / "shop.db").string();
  return bench::ServerURL();
}

void Reset(bool pg) {
  const std::string t = Target(pg);
  const char* sql =
      "DROP TABLE IF EXISTS items; CREATE TABLE items (id integer, name text, price real);";
  if (pg) {
    (void)RunClient({"psql", "-X", "-q", t, "-c", sql});
  } else {
    (void)RunClient({"sqlite3", t, sql});
  }
}

std::unique_ptr<db::Workspace> Open(bool pg) {
  auto w = std::make_unique<db::Workspace>();
  db::Request c;
  c.Action = "connect";
  c.Path = Target(pg);
  (void)w->Execute(Context::Background(), nullptr, c);
  db::Request on;
  on.Action = "write_mode";
  on.WriteMode = true;
  (void)w->Execute(Context::Background(), nullptr, on);
  return w;
}

// Runs `work` on a worker while this thread calls `poll` at 60 Hz, as the frame loop does.
template <typename Work, typename Poll>
void RunPolled(Work work, Poll poll) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  while (!done.load()) {
    poll();
    std::this_thread::sleep_for(std::chrono::microseconds(16'667));
  }
  worker.join();
}

// False, with the benchmark skipped, when the PostgreSQL run has no server.
bool HasTarget(benchmark::State& state, bool pg) {
  if (!pg || !Target(true).empty()) return true;
  state.SkipWithError("VANTEL_TEST_PG_URL is not set");
  return false;
}

void CountRows(benchmark::State& state) {
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Import(benchmark::State& state) {
  const bool pg = state.range(0) == 1;
  if (!HasTarget(state, pg)) return;
  const std::string file = CSVFile();
  for (auto _ : state) {
    state.PauseTiming();
    Reset(pg);
    auto w = Open(pg);
    csvImport s;
    s.table = pg ? "\"public\".\"items\"" : "items";
    s.plan.Table = s.table;
    s.plan.Path = file;
    s.plan.Fields = 3;
    s.plan.Source = {0, 1, 2};
    s.plan.Columns = {"id", "name", "price"};
    s.plan.Batch = 5000;
    s.progress = std::make_shared<db::ImportProgress>();
    s.started = RealClock()->Steady();
    state.ResumeTiming();
    Status st;
    RunPolled([&] { st = db::ImportCSV(Context::Background(), *w, s.progress.get(), s.plan); },
              [&] { s.progressToC(RealClock()->Steady()); });
    if (!st) state.SkipWithError(st.error().message().c_str());
  }
  CountRows(state);
}
BENCHMARK(BM_Import)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// sqlite3 .import and psql \copy of the same file.
void BM_Shell(benchmark::State& state) {
  const bool pg = state.range(0) == 1;
  if (!HasTarget(state, pg)) return;
  const std::string file = CSVFile();
  for (auto _ : state) {
    state.PauseTiming();
    Reset(pg);
    state.ResumeTiming();
    const bool ok =
        pg ? RunClient({"psql", "-X", "-q", Target(true), "-c",
                        "\\copy items FROM '" + file + "' WITH (FORMAT csv, HEADER true)"})
           : RunClient({"sqlite3", Target(false), ".import --csv --skip 1 " + file + " items"});
    if (!ok) state.SkipWithError("the shell failed");
  }
  CountRows(state);
}
BENCHMARK(BM_Shell)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// About 200 MB of INSERT statements into one table.
std::string RestoreFile() {
  const auto file = Dir() / "restore.sql";
  if (!std::filesystem::exists(file)) {
    std::ofstream out(file, std::ios::binary);
    out << "DROP TABLE IF EXISTS restored_bench;\nCREATE TABLE restored_bench (id int, pad "
           "text);\n";
    const std::string pad(180, 'x');
    for (int i = 0; out.tellp() < 200'000'000; ++i) {
      out << "INSERT INTO restored_bench VALUES (" << i << ", '" << pad << "');\n";
    }
  }
  return file.string();
}

void BM_Restore(benchmark::State& state) {
  const bool job = state.range(0) == 0;
  if (!HasTarget(state, true)) return;
  const std::string url = Target(true);
  const std::string file = RestoreFile();
  for (auto _ : state) {
    if (!job) {
      if (!RunClient({"psql", "-X", "-q", "--single-transaction", "-v", "ON_ERROR_STOP=1", "-f",
                      file, url})) {
        state.SkipWithError("psql failed");
      }
      continue;
    }
    state.PauseTiming();
    auto w = Open(true);
    auto inspected = db::InspectRestore(w->client().get(), file);
    if (!inspected) {
      state.SkipWithError(inspected.error().message().c_str());
      return;
    }
    restoreJob r;
    r.file = *inspected;
    r.started = RealClock()->Steady();
    state.ResumeTiming();
    RunPolled([&] { r.run(Context::Background(), *w); },
              [&] { r.progressToC(RealClock()->Steady()); });
    if (r.err) state.SkipWithError(r.err->message().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_Restore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
