// 100,000 rows x 10 columns posted as a fetch of every row until the last row is in the tab:
// rows per second and the frame-loop turn time while streaming (p50, p99), against the
// command-line client printing the same query to /dev/null. SQLite always; PostgreSQL when
// VANTEL_TEST_PG_URL names a server.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/completion_apply.h"
#include "app/grid_bridge.h"
#include "app/requests.h"
#include "gui/gui.h"
#include "gui/gui_driver.h"

namespace {

using namespace vantel::app;
using Clock = std::chrono::steady_clock;

constexpr const char* kQuery =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
    "SELECT i, i + 1, i + 2, i + 3, i + 4, 'row ' || i, i * 2, i * 3, 'x', i % 7 FROM n";

struct streamingTab {
  driver d;
  std::string path;
  std::string sql = kQuery;
  conn* c = nullptr;

  explicit streamingTab(std::string where) : path(std::move(where)) {
    gui_init(nullptr, 0);
    d.app = gui_create_headless_app(0, 0);
    d.ui = hob_app_ui(d.app);
    installGridBridge(d);
    installCompletionApply(d);
    installRequestHooks(d);
    d.history.emplace();
    d.screens.path = [this] { return path; };
    d.screens.query = [this] { return sql; };
    d.screens.activeTab = [] { return 0; };
    d.screens.viewMode = [] { return 0; };
    d.screens.fetchAll = [] { return 1; };
    d.screens.connection = [](gui_connection_form* f) { *f = gui_connection_form{}; };
    c = &makeSlot(d, 0);
    d.shown = d.slots[0];
    setSlotStatus(d, *c, kStatusNew, "");
  }
  ~streamingTab() {
    closeAllSlots(d);
    hob_app_destroy(d.app);
    gui_destroy();
  }

  // Posts `code` and turns until it is applied; the turn times go to `turns`.
  bool post(int code, std::vector<double>* turns) {
    gui_conn_use(c->slot);
    d.hooks.dispatch(d, code, *c);
    while (c->runsRequest() || d.q.completions->size() > 0) {
      auto t0 = Clock::now();
      if (!turn(d)) return false;
      if (turns)
        turns->push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return c->snapshots[0][kViewData].Error.empty();
  }
};

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

void stream(benchmark::State& state, const std::string& where) {
  streamingTab t(where);
  if (!t.post(1, nullptr) || !t.post(3, nullptr)) {
    state.SkipWithError("the connection or the first run failed");
    return;
  }
  std::vector<double> turns;
  double rows = 0;
  for (auto _ : state) {
    if (!t.post(44, &turns)) {
      state.SkipWithError("the fetch failed");
      return;
    }
    rows += static_cast<double>(t.c->snapshots[0][kViewData].Rows.size());
  }
  state.counters["rows_per_s"] = benchmark::Counter(rows, benchmark::Counter::kIsRate);
  state.counters["turn_p50_ms"] = percentile(turns, 0.5);
  state.counters["turn_p99_ms"] = percentile(turns, 0.99);
}

std::filesystem::path sqliteFile() {
  static const std::filesystem::path file = [] {
    auto p = std::filesystem::temp_directory_path() /
             ("vantel-stream-" + std::to_string(::getpid()) + ".sqlite");
    std::string make = "sqlite3 '" + p.string() + "' 'CREATE TABLE IF NOT EXISTS k(a)'";
    (void)std::system(make.c_str());
    return p;
  }();
  return file;
}

void BM_StreamSQLite(benchmark::State& state) { stream(state, sqliteFile().string()); }

void BM_CliSQLite(benchmark::State& state) {
  std::string cmd = "sqlite3 '" + sqliteFile().string() + "' \"" + kQuery + "\" > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("sqlite3 failed");
  state.counters["rows_per_s"] = benchmark::Counter(
      100000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const char* pgURL() { return std::getenv("VANTEL_TEST_PG_URL"); }

std::string pgQuery() {
  return "SELECT i, i + 1, i + 2, i + 3, i + 4, 'row ' || i, i * 2, i * 3, 'x', i % 7 "
         "FROM generate_series(1, 100000) AS i";
}

void BM_StreamPostgres(benchmark::State& state) {
  if (!pgURL()) {
    state.SkipWithError("VANTEL_TEST_PG_URL is not set");
    return;
  }
  streamingTab t(pgURL());
  t.sql = pgQuery();
  if (!t.post(1, nullptr) || !t.post(3, nullptr)) {
    std::string why = t.c->snapshots[0][kViewData].Error;
    state.SkipWithError(("the connection or the first run failed: " + why).c_str());
    return;
  }
  std::vector<double> turns;
  double rows = 0;
  for (auto _ : state) {
    if (!t.post(44, &turns)) {
      state.SkipWithError("the fetch failed");
      return;
    }
    rows += static_cast<double>(t.c->snapshots[0][kViewData].Rows.size());
  }
  state.counters["rows_per_s"] = benchmark::Counter(rows, benchmark::Counter::kIsRate);
  state.counters["turn_p50_ms"] = percentile(turns, 0.5);
  state.counters["turn_p99_ms"] = percentile(turns, 0.99);
}

void BM_CliPostgres(benchmark::State& state) {
  if (!pgURL()) {
    state.SkipWithError("VANTEL_TEST_PG_URL is not set");
    return;
  }
  std::string cmd =
      "psql -q -X '" + std::string(pgURL()) + "' -c \"" + pgQuery() + "\" > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("psql failed");
  state.counters["rows_per_s"] = benchmark::Counter(
      100000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_StreamSQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CliSQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StreamPostgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CliPostgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
