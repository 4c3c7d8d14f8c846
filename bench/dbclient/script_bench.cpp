// Run All of 10,000 INSERTs in one transaction (split, run and commit) against what a user would
// run instead on the same script: `sqlite3` reading it between BEGIN and COMMIT, and
// `psql -1 -f`. Figures are statements per second. The PostgreSQL pair needs the server of
// scripts/servers/up (VANTEL_TEST_PG_URL) and is skipped without it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/run_quiet.h"
#include "../support/workspace_reads.h"
#include "dbclient/core/workspace.h"
#include "dbclient/writes/script_run.h"

namespace {

using namespace vantel;
using namespace vantel::db;

// Shared by the script builder and the rate, so the two can't drift apart.
constexpr int kStatements = 10'000;

// One statement a line, such as INSERT INTO t VALUES (7, 'row 7'); for i = 7. The table name goes
// in unquoted, so it must be a plain identifier. No BEGIN or COMMIT is added; that is left to
// whoever runs the script.
std::string inserts(const std::string& table) {
  std::string out;
  for (int i = 0; i < kStatements; ++i) {
    out += "INSERT INTO " + table + " VALUES (" + std::to_string(i) + ", 'row " +
           std::to_string(i) + "');\n";
  }
  return out;
}

// The process id keeps two runs at once apart. Creating a folder that exists is no error, so each
// benchmark can call this again after another has removed it.
std::filesystem::path scratch() {
  auto dir = std::filesystem::temp_directory_path() /
             ("vantel-script-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

void write(const std::filesystem::path& file, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the text is handed over before
  // a child process opens the file.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void rate(benchmark::State& state) {
  // 5 iterations in 2 seconds show as 25,000 statements per second.
  state.counters["statements_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kStatements, benchmark::Counter::kIsRate);
}

// Connects, then turns on write mode with a second request. Callers take false as already reported
// and run nothing.
bool writingOn(benchmark::State& state, Workspace& w, const std::string& path) {
  Request connect;
  connect.Action = "connect";
  connect.Path = path;
  if (!bench::ConnectOrSkip(state, w, connect)) return false;
  Request on;
  on.Action = "write_mode";
  on.WriteMode = true;
  Response r = w.Execute(Context::Background(), nullptr, on);
  if (!r.Error.empty()) {
    state.SkipWithError(r.Error.c_str());
    return false;
  }
  return true;
}

// Runs the script once per iteration on a table emptied beforehand (outside the timing).
void runAll(benchmark::State& state, Workspace& w, const std::string& table) {
  const std::string script = inserts(table);
  const std::string dialect = w.Dialect();
  // Split once, ahead of the loop, since the clearing isn't measured.
  auto empty = SplitScript("DELETE FROM " + table, dialect, 0, 0);
  for (auto _ : state) {
    state.PauseTiming();
    ScriptResult cleared = runScript(w, Context::Background(), *empty, true, false);
    state.ResumeTiming();
    // Split anew in each iteration, with the clock running, because splitting is part of what Run
    // All costs.
    auto statements = SplitScript(script, dialect, 0, 0);
    if (!statements) {
      state.SkipWithError(statements.error().message().c_str());
      return;
    }
    ScriptResult r = runScript(w, Context::Background(), *statements, true, false);
    // Committed is tested first, so the last statement is looked at only after a committed run.
    if (!r.Committed || r.Statements.back().Status != "committed") {
      state.SkipWithError(r.Outcome.c_str());
      return;
    }
    (void)cleared;
  }
  rate(state);
}

void BM_RunAllSqlite(benchmark::State& state) {
  const auto dir = scratch();
  const auto file = dir / "run_all.db";
  std::filesystem::remove(file);
  // The shell makes the file and its table before the workspace connects. The CREATE has no IF NOT
  // EXISTS, which is why any older file is removed above.
  if (!bench::RunQuiet({"sqlite3", file.string(), "CREATE TABLE t (id INTEGER, v TEXT)"}, {})) {
    state.SkipWithError("sqlite3 is not installed");
    return;
  }
  Workspace w;
  if (!writingOn(state, w, file.string())) return;
  runAll(state, w, "t");
  (void)w.Close();
  std::filesystem::remove_all(dir);
}

void BM_Sqlite3Shell(benchmark::State& state) {
  const auto dir = scratch();
  const auto file = dir / "shell.db";
  std::filesystem::remove(file);
  // Without BEGIN and COMMIT the shell would commit each INSERT by itself, and the comparison
  // would measure 10,000 commits instead of one.
  write(dir / "script.sql", "BEGIN;\n" + inserts("t") + "COMMIT;\n");
  if (!bench::RunQuiet({"sqlite3", file.string(), "CREATE TABLE t (id INTEGER, v TEXT)"}, {})) {
    state.SkipWithError("sqlite3 is not installed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    (void)bench::RunQuiet({"sqlite3", file.string(), "DELETE FROM t"}, {});
    state.ResumeTiming();
    if (!bench::RunQuiet({"sqlite3", file.string(), ".read " + (dir / "script.sql").string()},
                         {})) {
      state.SkipWithError("sqlite3 failed");
      return;
    }
  }
  rate(state);
  std::filesystem::remove_all(dir);
}

const char* pgURL() {
  const char* v = std::getenv("VANTEL_TEST_PG_URL");
  // A variable set to nothing counts as unset.
  return v != nullptr && *v != '\0' ? v : nullptr;
}

// The process id lets several runs share one server without touching each other's rows.
const std::string kPgTable = "run_all_bench_" + std::to_string(::getpid());

// Also serves as the probe for the server: psql fails when it can't connect, and the callers then
// skip.
bool pgTable(const char* url) {
  return bench::RunQuiet({"psql", "-X", "-q", "-c",
                          "CREATE TABLE IF NOT EXISTS " + kPgTable + " (id int, v text)", url},
                         {});
}

void dropPgTable(const char* url) {
  (void)bench::RunQuiet({"psql", "-X", "-q", "-c", "DROP TABLE IF EXISTS " + kPgTable, url}, {});
}

void BM_RunAllPostgres(benchmark::State& state) {
  const char* url = pgURL();
  if (url == nullptr || !pgTable(url)) {
    state.SkipWithError("test server not running");
    return;
  }
  {
    // The block ends the workspace before the table is dropped, since a session still holding a
    // lock on it would make DROP TABLE wait.
    Workspace w;
    if (writingOn(state, w, url)) runAll(state, w, kPgTable);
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
  const auto file = dir / "script.sql";
  // No BEGIN or COMMIT here, unlike the sqlite3 script: psql's -1 wraps the whole file in one
  // transaction.
  write(file, inserts(kPgTable));
  for (auto _ : state) {
    state.PauseTiming();
    (void)bench::RunQuiet({"psql", "-X", "-q", "-c", "DELETE FROM " + kPgTable, url}, {});
    state.ResumeTiming();
    if (!bench::RunQuiet(
            {"psql", "-X", "-q", "-1", "-v", "ON_ERROR_STOP=1", "-f", file.string(), url}, {})) {
      state.SkipWithError("psql failed");
      // Leaves the loop rather than the function, so the table and the folder are still removed.
      break;
    }
  }
  rate(state);
  dropPgTable(url);
  std::filesystem::remove_all(dir);
}

// With no fixed count, the library may call a benchmark several times with growing iterations
// until it has run long enough, so each call sets up and clears away its own table and files.
BENCHMARK(BM_RunAllSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sqlite3Shell)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunAllPostgres)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsqlOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
