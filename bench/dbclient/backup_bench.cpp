// Backup throughput beside what a user would run instead: Backup of a PostgreSQL database (2 GB
// by default; VANTEL_BENCH_BACKUP_MB sets another size) against pg_dump -f alone, in MB/s with
// the peak memory of this process and of the dump program; and a SQL dump of 1,000,000 SQLite
// rows against sqlite3 .dump. The PostgreSQL part needs the server of scripts/servers/up
// (VANTEL_TEST_PG_URL) and is skipped without it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../support/bench_env.h"
#include "../support/run_quiet.h"
#include "../support/temp_folder.h"
#include "dbclient/core/client.h"
#include "dbclient/drivers/config.h"
#include "dbclient/transfer/backup.h"
#include "dbclient/transfer/sqlite_backup.h"

namespace {

using namespace vantel;
using namespace vantel::db;
namespace fs = std::filesystem;

using bench::Env;

// The files of one run, removed when the program ends.
fs::path scratch() { return bench::TempFolder("vantel-backup-bench"); }

// ru_maxrss is a high-water mark that doesn't fall again, so a reading covers everything the
// process did before it, earlier benchmarks included. For RUSAGE_CHILDREN it is the largest single
// child that has been waited for, not the sum of them. A reading of 204,800 kilobytes gives 200.
double peakMB(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The benchmark database on the test server, filled once to the size asked for.
std::string postgresDatabase(benchmark::State& state) {
  const char* url = Env("VANTEL_TEST_PG_URL");
  if (url == nullptr) {
    state.SkipWithError("test server not running");
    return {};
  }
  // The size becomes part of the database name, so asking for another size makes another database
  // and leaves the first one alone.
  const long mb = Env("VANTEL_BENCH_BACKUP_MB") ? std::atol(Env("VANTEL_BENCH_BACKUP_MB")) : 2048;
  const std::string base(url);
  const std::string db = "vantel_backup_bench_" + std::to_string(mb);
  const std::string dbURL = base.substr(0, base.rfind('/') + 1) + db;
  // Remembers the database prepared in this process, so the second PostgreSQL benchmark doesn't
  // run psql again.
  static std::string ready;
  if (ready == dbURL) return dbURL;
  // Sent alone and to the base URL, because PostgreSQL refuses CREATE DATABASE inside a
  // transaction and the new database can't be connected to yet.
  if (!bench::RunQuiet({"psql", "-X", "-q", base, "-c", "CREATE DATABASE " + db}, {})) {
    // Already there from an earlier run: used as it is.
    ready = dbURL;
    return dbURL;
  }
  // Rows of about 1 KB: a key, a number and two texts.
  const long rows = mb * 1024;
  // md5 gives 32 characters, so the texts hold 16 * 32 = 512 and 15 * 32 = 480 of them, 992 in
  // all; the key and the number bring a row to about 1 KB. The default 2048 makes 2048 * 1024 =
  // 2,097,152 rows.
  const std::string fill =
      "CREATE TABLE items (id bigint PRIMARY KEY, n numeric, a text, b text); INSERT INTO items "
      "SELECT g, g * 1.5, repeat(md5(g::text), 16), repeat(md5((g + 1)::text), 15) FROM "
      "generate_series(1, " +
      std::to_string(rows) + ") g;";
  if (!bench::RunQuiet({"psql", "-X", "-q", dbURL, "-c", fill}, {})) {
    state.SkipWithError("filling the benchmark database failed");
    return {};
  }
  ready = dbURL;
  return dbURL;
}

void BM_BackupPostgres(benchmark::State& state) {
  // Preparing the database and opening the client both come before the loop, so only the backups
  // are timed.
  const std::string url = postgresDatabase(state);
  if (url.empty()) return;
  Config c;
  c.Path = url;
  auto client = Client::Open(Context::Background(), c);
  if (!client) {
    state.SkipWithError(client.error().message().c_str());
    return;
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    BackupOptions o;
    o.OutputPath = (scratch() / "pg.sql").string();
    // Each iteration writes to the same path, so from the second one on the file already exists.
    o.Overwrite = true;
    auto r = Backup(Context::Background(), client->get(), o, nullptr);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      return;
    }
    bytes += r->Bytes;
  }
  // bytes adds up all iterations and kIsRate divides by the total time: two backups of 2e9 bytes
  // in 20 seconds give 200. A megabyte here is 1e6 bytes, unlike the 1024-based peak figures.
  state.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
  state.counters["peak_MB_self"] = peakMB(RUSAGE_SELF);
  state.counters["peak_MB_tool"] = peakMB(RUSAGE_CHILDREN);
  // Removed at once and not left for the program's end, since the file can be gigabytes in size.
  fs::remove(scratch() / "pg.sql");
}

void BM_PgDumpAlone(benchmark::State& state) {
  const std::string url = postgresDatabase(state);
  if (url.empty()) return;
  const fs::path out = scratch() / "pg_alone.sql";
  for (auto _ : state) {
    if (!bench::RunQuiet({"pg_dump", "--format=plain", "-f", out.string(), "--dbname=" + url},
                         {})) {
      state.SkipWithError("pg_dump failed");
      return;
    }
  }
  // pg_dump overwrites the file each time, so what is left is one dump; its size times the
  // iterations is the total written.
  const double size = static_cast<double>(fs::file_size(out));
  state.counters["MB_per_s"] = benchmark::Counter(
      size * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["peak_MB_tool"] = peakMB(RUSAGE_CHILDREN);
  fs::remove(out);
}

// The row rates are computed from this, but the SQL in sqliteFile spells out 1000000 itself;
// change the two together.
constexpr int kSQLiteRows = 1'000'000;

// The first caller builds the table and later callers find the file, so both SQLite benchmarks
// dump the same rows. Both call it before their loops, which keeps the build untimed.
fs::path sqliteFile() {
  const fs::path file = scratch() / "rows.db";
  if (fs::exists(file)) return file;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // The columns cover the kinds of value a dump writes in different ways: integers, reals, texts
  // whose apostrophe ("row 1 it's") must be doubled, and blobs. One INSERT fills the table, so
  // SQLite commits once and not per row.
  sqlite3_exec(db,
               "CREATE TABLE t (id INTEGER PRIMARY KEY, n INTEGER, r REAL, s TEXT, b BLOB);"
               "WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < 1000000) "
               "INSERT INTO t SELECT i, i * 7, i / 3.0, 'row ' || i || ' it''s', randomblob(16) "
               "FROM g;",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return file;
}

void BM_SQLiteSQLDump(benchmark::State& state) {
  Config c;
  c.Path = sqliteFile().string();
  auto client = Client::Open(Context::Background(), c);
  if (!client) {
    state.SkipWithError(client.error().message().c_str());
    return;
  }
  BackupOptions o;
  o.Overwrite = true;
  int64_t bytes = 0;
  for (auto _ : state) {
    auto r = backupSQLiteSQL(Context::Background(), **client, (scratch() / "dump.sql").string(),
                             nullptr, o);
    if (!r) {
      state.SkipWithError(r.error().message().c_str());
      return;
    }
    bytes += r->Bytes;
  }
  // kIsIterationInvariantRate multiplies by the iterations before dividing by time, so the rows of
  // a single dump are given here, while bytes below is already a sum.
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(kSQLiteRows),
                                                    benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void BM_SQLite3Dot(benchmark::State& state) {
  const std::string file = sqliteFile().string();
  for (auto _ : state) {
    if (!bench::RunQuiet({"sqlite3", file, ".dump"}, {})) {
      state.SkipWithError("sqlite3 .dump failed");
      return;
    }
  }
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(kSQLiteRows),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// Most of the work happens in the server and in child processes, which this process's CPU time
// leaves out, hence the wall clock. The fixed count keeps the library from repeating
// multi-gigabyte runs to find its own. Benchmarks run in the order registered, so this one reads
// its own peak memory before the SQLite ones add to it.
BENCHMARK(BM_BackupPostgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PgDumpAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SQLiteSQLDump)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SQLite3Dot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
