// Grid edits: planning 256 cell edits and 100 new rows of one page (it runs on the UI thread, in
// a frame of 16.7 ms; allocator calls per plan), and committing 256 UPDATEs with ApplyEdits
// against `psql -1 -f` on the same statements. The PostgreSQL pair needs the server of
// scripts/servers/up (VANTEL_TEST_PG_URL) and is skipped without it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/alloc_count.h"
#include "../support/run_quiet.h"
#include "../support/workspace_reads.h"
#include "dbclient/core/workspace.h"
#include "dbclient/writes/apply_edits.h"
#include "dbclient/writes/edit_plan.h"

namespace {

using namespace vantel;
using namespace vantel::db;

// Planning is timed on a SQLite page that the sqlite3 shell builds beforehand in a scratch folder.
// The two PostgreSQL benchmarks get the same start from pgTable and the same statements from
// updates: one sends them through a workspace that is already connected, the other has psql read
// them from a file. Each of the two drops the table at its end, so neither depends on the other
// having run. Setup and cleanup stay outside the measured loops.
constexpr int kUpdates = 256;

// The process id keeps two runs at the same time apart. Both users delete the whole folder when
// they finish, so each call has to be ready to create it again.
std::filesystem::path scratch() {
  auto dir =
      std::filesystem::temp_directory_path() / ("vantel-edits-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

void BM_PlanEdits(benchmark::State& state) {
  const auto dir = scratch();
  const auto file = dir / "plan.db";
  std::filesystem::remove(file);
  // One transaction around the 200 inserts means one commit instead of 200.
  std::string rows =
      "BEGIN; CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, qty INT, data BLOB);";
  for (int i = 1; i <= 200; ++i) {
    rows += "INSERT INTO t VALUES (" + std::to_string(i) + ", 'name " + std::to_string(i) + "', " +
            std::to_string(i) + ", X'0102');";
  }
  rows += "COMMIT;";
  if (!bench::RunQuiet({"sqlite3", file.string(), rows}, {})) {
    state.SkipWithError("sqlite3 is not installed");
    return;
  }
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = file.string();
  if (!bench::ConnectOrSkip(state, w, connect)) return;
  Request browse;
  browse.Action = "browse";
  browse.Table = "t";
  const Response page = w.Execute(Context::Background(), nullptr, browse);
  if (!page.Error.empty() || page.Rows.size() != 200) {
    state.SkipWithError("the page did not load");
    return;
  }
  // 156 edits of existing rows plus 100 of new ones make 256. Even i writes text with a literal
  // backslash to column 1 (name), odd i writes a number to column 2 (qty): i = 3 gives "21". The
  // highest index, 155, lies inside the 200 rows checked above.
  std::vector<CellEdit> edits;
  for (int i = 0; i < 156; ++i) {
    edits.push_back(i % 2 == 0 ? CellEdit{i, 1, false, "value \\x41 " + std::to_string(i)}
                               : CellEdit{i, 2, false, std::to_string(i * 7)});
  }
  // New rows are numbered downwards from -1, because 0 is already the first row of the page: k = 0
  // gives -1 and k = 99 gives -100, matching the 100 passed to PlanEdits.
  for (int k = 0; k < 100; ++k) edits.push_back({-(k + 1), 1, false, "new " + std::to_string(k)});
  int64_t allocations = 0;
  for (auto _ : state) {
    // Reading the counter right around PlanEdits leaves out the allocations of the rest of the
    // loop.
    const int64_t before = bench::Allocations();
    auto plan = PlanEdits(w, page, edits, 100, {});
    allocations += bench::Allocations() - before;
    if (!plan) {
      state.SkipWithError(plan.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(plan->Statements.data());
  }
  state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations) /
                                                     static_cast<double>(state.iterations()));
  (void)w.Close();
  std::filesystem::remove_all(dir);
}

const char* pgURL() {
  // A variable that is set but empty counts as not set.
  const char* v = std::getenv("VANTEL_TEST_PG_URL");
  return v != nullptr && *v != '\0' ? v : nullptr;
}

const std::string kPgTable = "edits_bench_" + std::to_string(::getpid());

bool pgTable(const char* url) {
  // TRUNCATE and the refill give ids 1 to 256 with 'start', even if the table already exists.
  return bench::RunQuiet(
      {"psql", "-X", "-q", "-c",
       "CREATE TABLE IF NOT EXISTS " + kPgTable + " (id int PRIMARY KEY, v text); TRUNCATE " +
           kPgTable + "; INSERT INTO " + kPgTable + " SELECT g, 'start' FROM generate_series(1, " +
           std::to_string(kUpdates) + ") g",
       url},
      {});
}

void dropPgTable(const char* url) {
  (void)bench::RunQuiet({"psql", "-X", "-q", "-c", "DROP TABLE IF EXISTS " + kPgTable, url}, {});
}

// 256 UPDATEs, one row each, writing `value`.
EditPlan updates(const std::string& value) {
  // Statements and Labels run in parallel, one entry per row id. The value is placed between
  // single quotes as it is, so it must not contain one.
  EditPlan plan;
  for (int i = 1; i <= kUpdates; ++i) {
    plan.Statements.push_back("UPDATE " + kPgTable + " SET v = '" + value +
                              "' WHERE id = " + std::to_string(i) + ";");
    plan.Labels.push_back("row id = " + std::to_string(i));
  }
  plan.Rows = kUpdates;
  plan.Cells = kUpdates;
  return plan;
}

void BM_ApplyEditsPostgres(benchmark::State& state) {
  const char* url = pgURL();
  if (url == nullptr || !pgTable(url)) {
    state.SkipWithError("test server not running");
    return;
  }
  {
    // The workspace is closed and destroyed within this block, before the table is dropped, since
    // DROP TABLE needs an exclusive lock on it.
    Workspace w;
    Request connect;
    connect.Action = "connect";
    connect.Path = url;
    Request on;
    on.Action = "write_mode";
    on.WriteMode = true;
    if (bench::ConnectOrSkip(state, w, connect) &&
        w.Execute(Context::Background(), nullptr, on).Error.empty()) {
      // The plan is reused. From the second iteration on, v already holds 'edited', but PostgreSQL
      // still writes a new row version for each such UPDATE.
      const EditPlan plan = updates("edited");
      for (auto _ : state) {
        Response r = ApplyEdits(w, Context::Background(), plan);
        if (!r.Committed) {
          state.SkipWithError(r.Error.c_str());
          break;
        }
      }
    }
    (void)w.Close();
  }
  dropPgTable(url);
}

void BM_PsqlOneTransaction(benchmark::State& state) {
  const char* url = pgURL();
  if (url == nullptr || !pgTable(url)) {
    state.SkipWithError("test server not running");
    return;
  }
  const auto dir = scratch();
  const auto file = dir / "updates.sql";
  {
    // The end of this block flushes and closes the file before psql opens it.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& s : updates("edited").Statements) out << s << '\n';
  }
  for (auto _ : state) {
    // Without ON_ERROR_STOP psql would carry on after a failing statement and could still report
    // success. Starting psql and connecting are part of this time.
    if (!bench::RunQuiet(
            {"psql", "-X", "-q", "-1", "-v", "ON_ERROR_STOP=1", "-f", file.string(), url}, {})) {
      state.SkipWithError("psql failed");
      break;
    }
  }
  dropPgTable(url);
  std::filesystem::remove_all(dir);
}

BENCHMARK(BM_PlanEdits)->Unit(benchmark::kMicrosecond);
// The work happens in the server or in a child process, so wall time is measured rather than this
// process's CPU time.
BENCHMARK(BM_ApplyEditsPostgres)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsqlOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
