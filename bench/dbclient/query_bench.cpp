// Streaming throughput of `query` on SQLite: 1,000,000 rows of 8 columns read through a
// session (ten reads of 100,000 rows, the largest row limit), the same reads through a
// workspace's Execute "query" (events passed on and rows collected into the response), and the
// sqlite3 shell reading the same table with its output discarded; peak memory of each; the
// delay from the first row read to the first "rows" event; and a table page browsed afresh
// against one answered from the dataset cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "../support/peak_rss.h"
#include "../support/temp_folder.h"
#include "../support/workspace_reads.h"
#include "dbclient/core/client.h"
#include "dbclient/core/result_stream.h"
#include "dbclient/core/session.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/sqlite/sqlite_driver.h"

extern char** environ;

namespace {

using namespace vantel;
using namespace vantel::db;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 1'000'000;
constexpr int kWindow = 100'000;

const std::filesystem::path& benchFile() {
  static const std::filesystem::path file = [] {
    auto f = bench::TempFolder("vantel-query-bench") / "rows.db";
    sqlite3* db = nullptr;
    sqlite3_open(f.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER, b REAL, c TEXT, d TEXT, "
                 "e INTEGER, f REAL, g TEXT);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)"
                 " INSERT INTO t SELECT i, i * 7, i / 3.0, 'name ' || i, printf('%08x', i), "
                 "i % 1000, i * 0.25, 'note text ' || (i % 97) FROM n;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return f;
  }();
  return file;
}

using bench::selfPeakMiB;

double peakRSSMiB(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Arg 0 drops each batch once seen; arg 1 keeps every row of a read until the read ends, as an
// answer that holds its rows must.
void BM_QueryMillionRows(benchmark::State& state) {
  const bool keep = state.range(0) != 0;
  Config config;
  config.Path = benchFile().string();
  auto client = *Client::Open(Context::Background(), config);
  auto session = *client->openSession(Context::Background(), false);
  int64_t rows = 0;
  for (auto _ : state) {
    for (int from = 0; from < kRows; from += kWindow) {
      Statement st;
      st.SQL = "SELECT * FROM t WHERE id > " + std::to_string(from) +
               " AND id <= " + std::to_string(from + kWindow);
      st.Limit = kWindow;
      st.MaxBytes = int64_t{1} << 40;  // only the 128 MiB held cap, as for a streamed run
      std::vector<Row> kept;
      auto sum = session->query(
          Context::Background(), false, Duration::zero(),
          [&](const Context&, Event& e) {
            benchmark::DoNotOptimize(e.Rows.data());
            if (keep) std::move(e.Rows.begin(), e.Rows.end(), std::back_inserter(kept));
            return Ok();
          },
          st);
      if (!sum) state.SkipWithError(sum.error().message().c_str());
      rows += sum ? sum->Rows : 0;
    }
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = selfPeakMiB();
}
BENCHMARK(BM_QueryMillionRows)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_ExecuteMillionRows(benchmark::State& state) {
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = benchFile().string();
  if (!bench::ConnectOrSkip(state, w, connect)) return;
  EmitFunc emit = bench::DiscardRows();
  int64_t rows = 0;
  for (auto _ : state) {
    for (int from = 0; from < kRows; from += kWindow) {
      Request q;
      q.Action = "query";
      q.Query = "SELECT * FROM t WHERE id > " + std::to_string(from) +
                " AND id <= " + std::to_string(from + kWindow);
      q.RowLimit = kWindow;
      Response r = w.Execute(Context::Background(), emit, q);
      if (!r.Error.empty()) state.SkipWithError(r.Error.c_str());
      rows += static_cast<int64_t>(r.Rows.size());
    }
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = selfPeakMiB();
}
BENCHMARK(BM_ExecuteMillionRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One 200-row page of the table (the second arg: page 0, or page 2,000 behind an offset of
// 400,000 rows), read afresh (first arg 1) or from the dataset cache (first arg 0).
void BM_BrowsePage(benchmark::State& state) {
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = benchFile().string();
  if (auto r = w.Execute(Context::Background(), nullptr, connect); !r.Error.empty()) {
    state.SkipWithError(r.Error.c_str());
    return;
  }
  Request page;
  page.Action = "browse";
  page.Table = "t";
  page.Page = static_cast<int>(state.range(1));
  page.Refresh = state.range(0) != 0;
  (void)w.Execute(Context::Background(), nullptr, page);
  for (auto _ : state) {
    Response r = w.Execute(Context::Background(), nullptr, page);
    if (r.Rows.size() != 200) state.SkipWithError("short page");
    benchmark::DoNotOptimize(r.Rows.data());
  }
}
BENCHMARK(BM_BrowsePage)
    ->Args({1, 0})
    ->Args({1, 2'000})
    ->Args({0, 2'000})
    ->Unit(benchmark::kMicrosecond);

void BM_SqliteShell(benchmark::State& state) {
  const std::string file = benchFile().string();
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string a0 = "sqlite3", a1 = "-batch", a3 = "SELECT * FROM t";
    char* argv[] = {a0.data(), a1.data(), const_cast<char*>(file.c_str()), a3.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError("sqlite3 is not installed");
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = peakRSSMiB(RUSAGE_CHILDREN);
}
BENCHMARK(BM_SqliteShell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Rows that note when the first one was read.
class timedRows final : public driverRows {
 public:
  timedRows(std::unique_ptr<driverRows> inner, std::atomic<int64_t>& first)
      : inner_(std::move(inner)), first_(first) {}
  const std::vector<Column>& columns() const override { return inner_->columns(); }
  Result<bool> next(Row& row, int64_t& clipped) override {
    auto r = inner_->next(row, clipped);
    if (!seen_) {
      seen_ = true;
      first_.store(Clock::now().time_since_epoch().count());
    }
    return r;
  }

 private:
  std::unique_ptr<driverRows> inner_;
  std::atomic<int64_t>& first_;
  bool seen_ = false;
};

void BM_FirstRowsEventDelay(benchmark::State& state) {
  auto conn = *sqliteDriver().connect(Context::Background(),
                                      connectTarget{benchFile().string(), "", connRole::read, {}});
  double totalUs = 0;
  for (auto _ : state) {
    std::atomic<int64_t> first{0};
    int64_t firstEvent = 0;
    auto rows = *conn->query("SELECT * FROM t LIMIT 1000", {}, readOptions{});
    auto timed = std::make_unique<timedRows>(std::move(rows), first);
    auto sum = streamRows(
        Context::Background(), *conn, std::move(timed), streamLimits{},
        [&](const Context&, const Event& e) {
          if (e.Kind == "rows" && firstEvent == 0) {
            firstEvent = Clock::now().time_since_epoch().count();
          }
          return Ok();
        },
        15);
    benchmark::DoNotOptimize(sum);
    totalUs += static_cast<double>(firstEvent - first.load()) / 1000.0;
  }
  state.counters["first_rows_delay_us"] = totalUs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstRowsEventDelay)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
