// Reads ahead on a PostgreSQL server (VANTEL_TEST_PG_URL, in a database of the benchmark's
// own): a 1,000-row Run on the tab's session while its background twin reads 24 tables ahead,
// against the same Run with nothing read ahead and against psql running the statement; and a
// table view opened from what was read ahead, against a cold read of it.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbclient/core/workspace.h"

namespace {

using vantel::Context;
using vantel::db::Request;
using vantel::db::Workspace;

constexpr int kTables = 24;
constexpr const char* kRun = "SELECT g, md5(g::text) FROM generate_series(1, 1000) g";

bool exec(const std::string& url, const std::string& sql) {
  PGconn* pg = PQconnectdb(url.c_str());
  bool ok = PQstatus(pg) == CONNECTION_OK;
  if (ok) {
    PQsetNoticeProcessor(
        pg, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(pg, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
  }
  PQfinish(pg);
  return ok;
}

std::string withDatabase(const std::string& url, const std::string& db) {
  std::size_t slash = url.find('/', url.find("://") + 3);
  return url.substr(0, slash + 1) + db;
}

// A database of 24 tables of 1,000 rows, made once for the run and dropped at exit.
struct server {
  std::string base, db, url;
  server() {
    const char* u = std::getenv("VANTEL_TEST_PG_URL");
    if (!u) return;
    base = u;
    db = "vantel_prefetch_bench_" + std::to_string(::getpid());
    exec(base, "DROP DATABASE IF EXISTS " + db);
    if (!exec(base, "CREATE DATABASE " + db)) return;
    std::string sql;
    for (int i = 0; i < kTables; ++i)
      sql += "CREATE TABLE t" + std::to_string(i) +
             " AS SELECT g AS id, md5(g::text) AS v FROM generate_series(1, 1000) g;";
    if (exec(withDatabase(base, db), sql)) url = withDatabase(base, db);
  }
  ~server() {
    if (!db.empty()) exec(base, "DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
  }
};

server& pg() {
  static server s;
  return s;
}

struct tab {
  Workspace w;
  std::vector<std::string> tables;
  bool ok = false;
  tab() {
    Request c;
    c.Action = "connect";
    c.Path = pg().url;
    ok = w.Execute(Context::Background(), nullptr, c).Error.empty();
    tables = w.tables();
  }
  ~tab() { (void)w.Close(); }
};

// Reads "schema" and "browse" of every table on a twin until told to stop, again and again.
void prefetchLoop(Workspace& w, const std::vector<std::string>& tables, std::atomic<bool>& stop) {
  std::unique_ptr<Workspace> twin = w.Background();
  while (!stop) {
    std::size_t i = 0;
    auto next = [&]() -> std::pair<Request, bool> {
      if (stop || i >= 2 * tables.size()) return {Request{}, false};
      Request r;
      r.Action = i % 2 == 0 ? "schema" : "browse";
      r.Table = tables[i / 2 % tables.size()];
      r.Refresh = true;
      ++i;
      return {r, true};
    };
    (void)twin->Prefetch(Context::Background(), next, [](const Request&, const auto&) {});
  }
}

void report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

// Arg 0: nothing read ahead; 1: the twin reads 24 tables ahead the whole time.
void BM_RunDuringPrefetch(benchmark::State& state) {
  if (pg().url.empty()) return state.SkipWithError("VANTEL_TEST_PG_URL is not set");
  tab t;
  if (!t.ok) return state.SkipWithError("connect failed");
  std::atomic<bool> stop{false};
  std::thread reader;
  if (state.range(0) != 0) reader = std::thread([&] { prefetchLoop(t.w, t.tables, stop); });
  Request run;
  run.Action = "query";
  run.Query = kRun;
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto r = t.w.Execute(Context::Background(), nullptr, run);
    us.push_back(since(start));
    if (r.Rows.size() != 1000) state.SkipWithError(r.Error.c_str());
  }
  stop = true;
  if (reader.joinable()) reader.join();
  report(state, us);
}
BENCHMARK(BM_RunDuringPrefetch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What a user would run instead: psql with the same statement, a new process and connection
// each time.
void BM_PsqlRun(benchmark::State& state) {
  if (pg().url.empty()) return state.SkipWithError("VANTEL_TEST_PG_URL is not set");
  std::string cmd = "psql -X -q -o /dev/null -d '" + pg().url + "' -c \"" + kRun + "\"";
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("psql failed");
    us.push_back(since(start));
  }
  report(state, us);
}
BENCHMARK(BM_PsqlRun)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Arg 0: a cold read of a table's first page; 1: the same page read ahead on the twin first.
void BM_OpenTableView(benchmark::State& state) {
  if (pg().url.empty()) return state.SkipWithError("VANTEL_TEST_PG_URL is not set");
  tab t;
  if (!t.ok) return state.SkipWithError("connect failed");
  std::unique_ptr<Workspace> twin = t.w.Background();
  Request browse;
  browse.Action = "browse";
  std::vector<double> us;
  std::size_t n = 0;
  for (auto _ : state) {
    browse.Table = t.tables[n++ % t.tables.size()];
    state.PauseTiming();
    Request fresh = browse;
    fresh.Refresh = true;
    if (state.range(0) != 0) {
      bool given = false;
      (void)twin->Prefetch(
          Context::Background(),
          [&]() -> std::pair<Request, bool> {
            if (given) return {Request{}, false};
            given = true;
            return {fresh, true};
          },
          [](const Request&, const auto&) {});
    }
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    auto r = t.w.Execute(Context::Background(), nullptr, state.range(0) != 0 ? browse : fresh);
    us.push_back(since(start));
    benchmark::DoNotOptimize(r);
  }
  report(state, us);
}
BENCHMARK(BM_OpenTableView)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
