// Restore throughput beside what a user would run instead: a plain PostgreSQL dump (200 MB by
// default; VANTEL_BENCH_RESTORE_MB sets another size) restored through psql by Restore against
// `psql -f` alone, and a SQLite file (1 GB by default; VANTEL_BENCH_RESTORE_SQLITE_MB) copied in
// through the backup API against `cp`, in MB/s. The PostgreSQL part needs the server of
// scripts/servers/up (VANTEL_TEST_PG_URL) and is skipped without it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../support/bench_env.h"
#include "../support/run_quiet.h"
#include "../support/temp_folder.h"
#include "dbclient/core/client.h"
#include "dbclient/drivers/config.h"
#include "dbclient/transfer/restore.h"

namespace {

using namespace vantel;
using namespace vantel::db;
namespace fs = std::filesystem;

using bench::Env;

// Size in whole megabytes, or the fallback when Env gives null. atol reads the leading digits
// only, so the variable must hold a plain number such as 50.
long sizeMB(const char* name, long fallback) { return Env(name) ? std::atol(Env(name)) : fallback; }

// The files of one run, removed when the program ends.
fs::path scratch() { return bench::TempFolder("vantel-restore-bench"); }

std::string withDatabase(const std::string& url, const std::string& db) {
  return url.substr(0, url.rfind('/') + 1) + db;
}

// A plain dump of about the size asked for, made once from a database filled for it.
fs::path postgresDump(benchmark::State& state, const std::string& base) {
  const fs::path dump = scratch() / "pg.sql";
  // The file's presence is the only test, so both PostgreSQL benchmarks read one dump, and the
  // size variable matters only when it is first made.
  if (fs::exists(dump)) return dump;
  const long mb = sizeMB("VANTEL_BENCH_RESTORE_MB", 200);
  const std::string db = "vantel_restore_bench_src";
  (void)bench::RunQuiet({"psql", "-X", "-q", base, "-c", "DROP DATABASE IF EXISTS " + db}, {});
  // About 1 KB a row, hence mb * 1024 rows: md5 gives 32 characters, so a has 512 and b 480, and
  // the numbers and separators bring the line to roughly 1,000 bytes. 200 MB means 204,800 rows.
  const std::string fill =
      "CREATE TABLE items (id bigint PRIMARY KEY, n numeric, a text, b text); INSERT INTO items "
      "SELECT g, g * 1.5, repeat(md5(g::text), 16), repeat(md5((g + 1)::text), 15) FROM "
      "generate_series(1, " +
      std::to_string(mb * 1024) + ") g;";
  // The chain stops at the first step that fails. Creating and filling are separate psql calls
  // because the second has to connect to the database the first one makes.
  if (!bench::RunQuiet({"psql", "-X", "-q", base, "-c", "CREATE DATABASE " + db}, {}) ||
      !bench::RunQuiet({"psql", "-X", "-q", withDatabase(base, db), "-c", fill}, {}) ||
      !bench::RunQuiet(
          {"pg_dump", "--format=plain", "-f", dump.string(), "--dbname=" + withDatabase(base, db)},
          {})) {
    state.SkipWithError("making the benchmark dump failed");
    // An empty path tells the caller that the skip is already recorded and it need only return.
    return {};
  }
  (void)bench::RunQuiet({"psql", "-X", "-q", base, "-c", "DROP DATABASE " + db}, {});
  return dump;
}

// A fresh target database (dropped and made again), its URL.
std::string freshDatabase(const std::string& base) {
  // Drop and create go in two psql calls: several statements in one -c string run as one
  // transaction, and PostgreSQL refuses both commands inside one. Their results are ignored, so a
  // failure here first shows when the caller uses the URL.
  const std::string db = "vantel_restore_bench_dst";
  (void)bench::RunQuiet({"psql", "-X", "-q", base, "-c", "DROP DATABASE IF EXISTS " + db}, {});
  (void)bench::RunQuiet({"psql", "-X", "-q", base, "-c", "CREATE DATABASE " + db}, {});
  return withDatabase(base, db);
}

void BM_RestorePsql(benchmark::State& state) {
  const char* url = Env("VANTEL_TEST_PG_URL");
  if (url == nullptr) {
    state.SkipWithError("test server not running");
    return;
  }
  const fs::path dump = postgresDump(state, url);
  if (dump.empty()) return;
  int64_t bytes = 0;
  for (auto _ : state) {
    // The clock stands still while the target is made, the client opened and the dump inspected,
    // so the rate covers the Restore call alone.
    state.PauseTiming();
    Config c;
    c.Path = freshDatabase(url);
    auto client = Client::Open(Context::Background(), c);
    if (!client) {
      state.SkipWithError(client.error().message().c_str());
      return;
    }
    auto review = InspectRestore(client->get(), dump.string());
    if (!review) {
      state.SkipWithError(review.error().message().c_str());
      return;
    }
    state.ResumeTiming();
    auto r = Restore(Context::Background(), client->get(), nullptr, *review);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      return;
    }
    bytes += review->Size;
  }
  // kIsRate divides the value by the measured time. Megabytes are decimal here: 200,000,000 bytes
  // in 4 seconds show as 50.
  state.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void BM_PsqlFileAlone(benchmark::State& state) {
  const char* url = Env("VANTEL_TEST_PG_URL");
  if (url == nullptr) {
    state.SkipWithError("test server not running");
    return;
  }
  const fs::path dump = postgresDump(state, url);
  if (dump.empty()) return;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string target = freshDatabase(url);
    state.ResumeTiming();
    // Without ON_ERROR_STOP psql carries on after a failed statement and still exits with 0, so a
    // broken restore would count as a good one. -X keeps the user's psqlrc out of the run.
    if (!bench::RunQuiet({"psql", "-X", "-q", "--single-transaction", "--set=ON_ERROR_STOP=1", "-f",
                          dump.string(), target},
                         {})) {
      state.SkipWithError("psql failed");
      return;
    }
  }
  // Each iteration restores the same dump, so the bytes are its file size times the iterations.
  state.counters["MB_per_s"] = benchmark::Counter(
      static_cast<double>(fs::file_size(dump)) * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}

// A SQLite file of about the size asked for, made once.
fs::path sqliteSource() {
  const fs::path file = scratch() / "big.db";
  if (fs::exists(file)) return file;
  const long mb = sizeMB("VANTEL_BENCH_RESTORE_SQLITE_MB", 1024);
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // A 4,000-byte blob nearly fills a 4 KB page, hence 256 rows to the megabyte: 1024 MB gives
  // 262,144 rows. The journal and syncing are off only to make the filling quicker; a half-made
  // file has no value to protect.
  const std::string fill =
      "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE t (id INTEGER PRIMARY KEY, "
      "b BLOB); WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < " +
      std::to_string(mb * 256) + ") INSERT INTO t SELECT i, randomblob(4000) FROM g;";
  sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return file;
}

// A new target for each iteration. The old file is removed first, or CREATE TABLE would find its
// table already there. The table also makes SQLite write the file, which stays empty as long as a
// database is only opened.
fs::path sqliteTarget() {
  const fs::path file = scratch() / "target.db";
  fs::remove(file);
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE old (x);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return file;
}

void BM_RestoreSQLiteFile(benchmark::State& state) {
  const fs::path source = sqliteSource();
  int64_t bytes = 0;
  // Same shape as the PostgreSQL restore: target, client and inspection are untimed, and only
  // Restore is measured.
  for (auto _ : state) {
    state.PauseTiming();
    Config c;
    c.Path = sqliteTarget().string();
    auto client = Client::Open(Context::Background(), c);
    if (!client) {
      state.SkipWithError(client.error().message().c_str());
      return;
    }
    auto review = InspectRestore(client->get(), source.string());
    if (!review) {
      state.SkipWithError(review.error().message().c_str());
      return;
    }
    state.ResumeTiming();
    auto r = Restore(Context::Background(), client->get(), nullptr, *review);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      return;
    }
    bytes += review->Size;
  }
  state.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void BM_CpAlone(benchmark::State& state) {
  // Made before the loop, so a first call that has to build the file doesn't add that to the
  // copy's time.
  const fs::path source = sqliteSource();
  // In the same folder as the source, and overwritten by cp on each further iteration.
  const fs::path target = scratch() / "cp.db";
  for (auto _ : state) {
    if (!bench::RunQuiet({"cp", source.string(), target.string()}, {})) {
      state.SkipWithError("cp failed");
      return;
    }
  }
  state.counters["MB_per_s"] = benchmark::Counter(
      static_cast<double>(fs::file_size(source)) * static_cast<double>(state.iterations()) / 1e6,
      benchmark::Counter::kIsRate);
}

// Real time matters because the work happens largely in the server or in child processes: the
// default CPU clock counts only this thread, and the rates would come out far too high. One
// iteration keeps the library from repeating such long runs to reach its minimum time.
BENCHMARK(BM_RestorePsql)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PsqlFileAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RestoreSQLiteFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CpAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
