// The engine plug-in host against the SQLite test engine: a ping's round trip, and rows/s of
// 100,000 rows x 8 columns streamed through the host, and through the plug-in driver as the
// database core reads it, beside the built-in SQLite driver and a plain sqlite3 read of the
// same file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "dbclient/drivers/driver.h"
#include "driverrpc/plugin_conn.h"
#include "driverrpc/plugin_driver.h"

namespace {

using namespace vantel;
// Must match the literal 100000 in the INSERT of DataDir, since the host and driver benchmarks
// check their row counts against it.
constexpr int kRows = 100'000;

// A SQLite file with kRows rows of 8 columns (4 integers, 2 texts, 2 reals), made once in a
// temporary folder that goes with the program.
struct DataDir {
  std::filesystem::path dir;
  std::string file;
  DataDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantel-bench-XXXXXX").string();
    // mkdtemp writes the generated name over the six X's in place, which is why it gets tmpl's own
    // writable buffer.
    dir = mkdtemp(tmpl.data());
    file = (dir / "rows.sqlite").string();
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // The recursion emits x = 1 to 100000, so x = 3 gives 3, 21, 3, -3, 'name 3', '00000003', 1.0
    // and 4.5. No column is ever NULL.
    sqlite3_exec(db,
                 "CREATE TABLE t (a INTEGER, b INTEGER, c INTEGER, d INTEGER, e TEXT, f TEXT, "
                 "g REAL, h REAL);"
                 "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000)"
                 " INSERT INTO t SELECT x, x * 7, x % 13, -x, 'name ' || x, printf('%08d', x),"
                 " x / 3.0, x * 1.5 FROM n;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ~DataDir() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const std::string& DataFile() {
  // Built on the first call and shared by every benchmark after that. Each one calls this before
  // its timed loop, so creating the rows is not measured.
  static const DataDir data;
  return data.file;
}

// Returns a connection that is already open on the data file. It takes no benchmark state to
// report an error through, so a failed start or open ends the program.
std::unique_ptr<rpc::PluginConn> Connect() {
  rpc::PluginSpec spec;
  spec.argv = {VANTEL_TEST_ENGINE};
  spec.env = rpc::DefaultPluginEnv();
  auto conn = rpc::PluginConn::Start(spec);
  if (!conn) std::abort();
  rpc::ConnectConfig config;
  config.URL = DataFile();
  if (!(*conn)->Open(Context::Background(), config)) std::abort();
  return std::move(*conn);
}

void BM_PingRoundTrip(benchmark::State& state) {
  auto conn = Connect();
  const Context bg;
  for (auto _ : state) {
    if (!conn->Ping(bg)) state.SkipWithError("ping failed");
  }
}
// Wall time is measured because the thread's CPU time would leave out the wait for the engine's
// answer.
BENCHMARK(BM_PingRoundTrip)->UseRealTime();

void BM_HostRows100kx8(benchmark::State& state) {
  auto conn = Connect();
  const Context bg;
  std::int64_t total = 0;
  for (auto _ : state) {
    rpc::QueryHandler h;
    std::int64_t bytes = 0;
    // Rows arrive in batches, and the handler adds up the length of column e to touch each row. It
    // holds bytes by reference, so both are made anew for each query.
    h.on_rows = [&](std::vector<std::vector<rpc::Cell>> rows) {
      for (auto& r : rows) bytes += static_cast<std::int64_t>(r[4].Data.size());
      return Ok();
    };
    auto out = conn->Query(bg, "SELECT * FROM t", {}, 0, h);
    if (!out || out->rows != kRows) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(bytes);
    total += kRows;
  }
  // kIsRate divides the total by the measured time: 10 runs in 2 s are 1,000,000 rows / 2 s =
  // 500,000 rows/s.
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HostRows100kx8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads every row of the table on a driver connection the way a session's producer does.
std::int64_t ReadAll(db::driverConn& conn, benchmark::State& state) {
  auto rows = conn.query("SELECT * FROM t", {}, db::readOptions{});
  if (!rows) {
    state.SkipWithError("query failed");
    return 0;
  }
  db::Row row;
  std::int64_t clipped = 0, n = 0, bytes = 0;
  for (;;) {
    // There are three outcomes: an error, false at the end of the rows, or true with row filled
    // in. The same row object is passed in each time.
    auto more = (*rows)->next(row, clipped);
    if (!more) {
      state.SkipWithError("next failed");
      return 0;
    }
    if (!*more) break;
    bytes += static_cast<std::int64_t>(row[4].Data.size());
    ++n;
  }
  benchmark::DoNotOptimize(bytes);
  if (n != kRows) state.SkipWithError("row count");
  return n;
}

// Connects once, outside the timing, and reads the whole table per iteration. The total adds the
// rows ReadAll returns, so a failed read counts as 0.
void DriverRows(benchmark::State& state, db::engineDriver& driver, const db::connectTarget& to) {
  auto conn = driver.connect(Context::Background(), to);
  if (!conn) {
    state.SkipWithError("connect failed");
    return;
  }
  std::int64_t total = 0;
  for (auto _ : state) total += ReadAll(**conn, state);
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

void BM_PluginDriverRows100kx8(benchmark::State& state) {
  rpc::PluginSpec spec;
  spec.argv = {VANTEL_TEST_ENGINE};
  spec.env = rpc::DefaultPluginEnv();
  auto driver = rpc::MakePluginDriver("sqlite", spec);
  db::connectTarget to;
  to.url = "vtest://localhost" + DataFile();
  DriverRows(state, *driver, to);
}
BENCHMARK(BM_PluginDriverRows100kx8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SQLiteDriverRows100kx8(benchmark::State& state) {
  db::connectTarget to;
  to.path = DataFile();
  DriverRows(state, *db::driverFor("sqlite"), to);
}
BENCHMARK(BM_SQLiteDriverRows100kx8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectSQLiteRows100kx8(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(DataFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::int64_t total = 0;
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM t", -1, &st, nullptr);
    std::int64_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < 8; ++i) {
        // SQLite converts the integers and reals to text here, and its pointer lasts only until
        // the next step, hence the copy. A NULL cell would give a null pointer, which std::string
        // cannot take, but the table has none.
        std::string cell(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                         static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
        bytes += static_cast<std::int64_t>(cell.size());
      }
    }
    // The statement has to be finalized before sqlite3_close, which refuses to close a connection
    // with open statements.
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(bytes);
    total += kRows;
  }
  sqlite3_close(db);
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectSQLiteRows100kx8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
