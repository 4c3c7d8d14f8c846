// Server engines' throughput, and the cost of PostgreSQL's read-only transaction per read:
// 1,000,000 rows of 4 columns through Execute "query" (ten reads of 100,000 rows, the largest row
// limit) on PostgreSQL and MariaDB, against psql -At and mariadb -N -B reading the same rows with
// their output discarded; and the loopback relay's cost: the same PostgreSQL reads through a
// forwarding tunnel. Needs the servers of scripts/servers/up (VANTEL_TEST_PG_URL,
// VANTEL_TEST_MARIADB_URL); skipped without them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tests/net/test_hop.h"
#include "../support/bench_env.h"
#include "../support/run_quiet.h"
#include "../support/workspace_reads.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/driver.h"

namespace {

using namespace vantel;
using namespace vantel::db;

constexpr int kRows = 1'000'000;
constexpr int kWindow = 100'000;

using bench::Env;

std::string rowsSQL(bool pg, int from, int to) {
  if (pg) {
    return "SELECT g, g * 2, 'row ' || g, g / 3.0 FROM generate_series(" + std::to_string(from) +
           ", " + std::to_string(to) + ") g";
  }
  return "SELECT seq, seq * 2, CONCAT('row ', seq), seq / 3 FROM seq_" + std::to_string(from) +
         "_to_" + std::to_string(to);
}

int portOf(const std::string& url) {
  const size_t at = url.find('@');
  const size_t colon = url.find(':', at);
  return std::stoi(url.substr(colon + 1));
}

void executeRows(benchmark::State& state, const char* var, bool pg, bool tunnelled) {
  const char* url = Env(var);
  if (url == nullptr) {
    state.SkipWithError("test server not running");
    return;
  }
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = url;
  if (tunnelled) connect.Tunnel = std::make_shared<testing::ForwardTunnel>(portOf(url));
  if (!bench::ConnectOrSkip(state, w, connect)) return;
  EmitFunc emit = bench::DiscardRows();
  int64_t rows = 0;
  for (auto _ : state) {
    for (int from = 1; from <= kRows; from += kWindow) {
      Request q;
      q.Action = "query";
      q.Query = rowsSQL(pg, from, from + kWindow - 1);
      q.RowLimit = kWindow;
      Response r = w.Execute(Context::Background(), emit, q);
      if (!r.Error.empty()) state.SkipWithError(r.Error.c_str());
      rows += static_cast<int64_t>(r.Rows.size());
    }
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void BM_ExecutePostgres(benchmark::State& s) { executeRows(s, "VANTEL_TEST_PG_URL", true, false); }
void BM_ExecutePostgresRelay(benchmark::State& s) {
  executeRows(s, "VANTEL_TEST_PG_URL", true, true);
}
void BM_ExecuteMariaDB(benchmark::State& s) {
  executeRows(s, "VANTEL_TEST_MARIADB_URL", false, false);
}
void BM_ExecuteMariaDBRelay(benchmark::State& s) {
  executeRows(s, "VANTEL_TEST_MARIADB_URL", false, true);
}
BENCHMARK(BM_ExecutePostgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExecutePostgresRelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExecuteMariaDB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExecuteMariaDBRelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The driver alone: the same rows read straight from driverRows, without the streaming threads.
void driverRowsOnly(benchmark::State& state, const char* var, bool pg) {
  const char* url = Env(var);
  if (url == nullptr) {
    state.SkipWithError("test server not running");
    return;
  }
  connectTarget t;
  t.url = url;
  auto conn = driverFor(pg ? "postgres" : "mysql")->connect(Context::Background(), t);
  if (!conn) {
    state.SkipWithError(conn.error().message().c_str());
    return;
  }
  int64_t n = 0;
  for (auto _ : state) {
    auto rows = (*conn)->query(rowsSQL(pg, 1, kRows), {}, readOptions{});
    if (!rows) {
      state.SkipWithError(rows.error().message().c_str());
      return;
    }
    Row row;
    int64_t clipped = 0;
    while (auto more = (*rows)->next(row, clipped)) {
      if (!*more) break;
      ++n;
    }
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

// The cost of a reader's read-only transaction and of the session reset after it: the same
// reads on a reader connection (each inside BEGIN READ ONLY ... ROLLBACK and followed by the
// reset, all sent in one pipeline with the read on PostgreSQL; START TRANSACTION READ ONLY, then
// the connection reset and the reader's setting again on MariaDB), on a writer connection
// outside a transaction (the same wrapper, no reset) and on a catalog connection, whose reads
// take no wrapper of their own.
Result<std::unique_ptr<driverConn>> serverConn(bool pg, connRole role) {
  const char* url = Env(pg ? "VANTEL_TEST_PG_URL" : "VANTEL_TEST_MARIADB_URL");
  if (url == nullptr) return Fail("test server not running");
  connectTarget t;
  t.url = url;
  t.role = role;
  return driverFor(pg ? "postgres" : "mysql")->connect(Context::Background(), t);
}
Result<std::unique_ptr<driverConn>> postgresConn(connRole role) { return serverConn(true, role); }

// Reads every row of `sql`; the row count, or -1 on failure.
int64_t readAll(driverConn& conn, const std::string& sql) {
  auto rows = conn.query(sql, {}, readOptions{});
  if (!rows) return -1;
  Row row;
  int64_t clipped = 0, n = 0;
  for (;;) {
    auto more = (*rows)->next(row, clipped);
    if (!more) return -1;
    if (!*more) return n;
    ++n;
  }
}

// The median of 1,000 one-row reads, in microseconds.
void oneRowReads(benchmark::State& state, connRole role, bool pg = true) {
  auto conn = serverConn(pg, role);
  if (!conn) {
    state.SkipWithError(conn.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    std::vector<double> us;
    us.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
      const auto start = std::chrono::steady_clock::now();
      if (readAll(**conn, "SELECT 1") != 1) {
        state.SkipWithError("the one-row read failed");
        return;
      }
      us.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count());
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
  }
}

void streamRows(benchmark::State& state, connRole role) {
  auto conn = postgresConn(role);
  if (!conn) {
    state.SkipWithError(conn.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    if (readAll(**conn, rowsSQL(true, 1, kWindow)) != kWindow) {
      state.SkipWithError("the streaming read failed");
      return;
    }
  }
}

void BM_PostgresOneRowReadWrapped(benchmark::State& s) { oneRowReads(s, connRole::read); }
void BM_PostgresOneRowReadNoReset(benchmark::State& s) { oneRowReads(s, connRole::writer); }
void BM_PostgresOneRowReadBare(benchmark::State& s) { oneRowReads(s, connRole::catalog); }
void BM_MariaDBOneRowReadWrapped(benchmark::State& s) { oneRowReads(s, connRole::read, false); }
void BM_MariaDBOneRowReadNoReset(benchmark::State& s) { oneRowReads(s, connRole::writer, false); }
void BM_MariaDBOneRowReadBare(benchmark::State& s) { oneRowReads(s, connRole::catalog, false); }
void BM_PostgresStream100kWrapped(benchmark::State& s) { streamRows(s, connRole::read); }
void BM_PostgresStream100kBare(benchmark::State& s) { streamRows(s, connRole::catalog); }
BENCHMARK(BM_PostgresOneRowReadWrapped)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_PostgresOneRowReadNoReset)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_PostgresOneRowReadBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MariaDBOneRowReadWrapped)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MariaDBOneRowReadNoReset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MariaDBOneRowReadBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PostgresStream100kWrapped)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(BM_PostgresStream100kBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_DriverPostgres(benchmark::State& s) { driverRowsOnly(s, "VANTEL_TEST_PG_URL", true); }
void BM_DriverMariaDB(benchmark::State& s) { driverRowsOnly(s, "VANTEL_TEST_MARIADB_URL", false); }
BENCHMARK(BM_DriverPostgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_DriverMariaDB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void cliRows(benchmark::State& state, bool pg) {
  const char* raw = Env(pg ? "VANTEL_TEST_PG_URL" : "VANTEL_TEST_MARIADB_URL");
  if (raw == nullptr) {
    state.SkipWithError("test server not running");
    return;
  }
  Config c;
  c.Path = raw;
  auto loc = c.locator();
  const connectionURL& u = *loc->URL;
  for (auto _ : state) {
    const std::string sql = rowsSQL(pg, 1, kRows);
    const bool ok =
        pg ? vantel::bench::RunQuiet({"psql", "-At", "-h", u.Host, "-p", u.Port, "-U", u.User, "-d",
                                      u.Database, "-c", sql},
                                     {"PGPASSWORD=" + u.Password})
           : vantel::bench::RunQuiet({"mariadb", "--no-defaults", "-N", "-B", "-h", u.Host, "-P",
                                      u.Port, "-u", u.User, u.Database, "-e", sql},
                                     {"MYSQL_PWD=" + u.Password});
    if (!ok) state.SkipWithError("client program failed");
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_Psql(benchmark::State& s) { cliRows(s, true); }
void BM_MariaDBClient(benchmark::State& s) { cliRows(s, false); }
BENCHMARK(BM_Psql)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_MariaDBClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
