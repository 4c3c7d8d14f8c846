// Round trip of a columns request (code 4) on an idle SQLite tab: the worker start, its thread,
// Execute, the completion on the queue and its application, against Execute of the same
// Request called directly. The difference is the worker's own cost.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/loop/requests.h"
#include "gui/gui.h"

namespace {

namespace fs = std::filesystem;
using vantel::app::driver;

// Times one schema request on a SQLite tab in two ways: through a worker and the completion queue,
// and by a direct call to the workspace. Both benchmarks build their own idleTab and send its
// prepared request, so they differ in the path taken and not in the work asked for. Each collects
// its samples in a vector that report() turns into percentiles.
struct idleTab {
  driver d;
  vantel::app::conn* c = nullptr;
  fs::path dir;
  vantel::db::Request columns;

  idleTab() {
    // The clock's tick count sets the folder name apart from those of earlier fixtures.
    dir = fs::temp_directory_path() /
          ("vantel-bench-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    fs::path file = dir / "shop.db";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, price REAL, note);",
                 nullptr, nullptr, nullptr);
    // Closed before the workspace opens the same file, so the tab's connection finds the table in
    // place and no second handle open here.
    sqlite3_close(db);
    gui_init(nullptr, 0);
    d.app = gui_create_headless_app(0, 0);
    d.ui = hob_app_ui(d.app);
    c = &vantel::app::makeSlot(d, 0);
    // Set by hand because the connect below goes straight to the workspace and not through a tab
    // request.
    vantel::app::setSlotStatus(d, *c, vantel::app::kStatusOpen, "");
    d.shown = d.slots[0];
    vantel::app::installRequestHooks(d);
    vantel::db::Request connect;
    connect.Action = "connect";
    connect.Path = file.string();
    (void)c->w->Execute(vantel::Context::Background(), nullptr, connect);
    columns.Action = "schema";
    columns.Table = "items";
  }
  ~idleTab() {
    vantel::app::closeAllSlots(d);
    d.closes->Wait();
    hob_app_destroy(d.app);
    gui_destroy();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void report(benchmark::State& state, std::vector<double>& us) {
  // Without samples there is no element to index, so no counters are set.
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  // The index rounds down: 200 samples give 198, the second largest, and a single sample gives 0.
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_WorkerRoundTrip(benchmark::State& state) {
  idleTab t;
  t.columns.Refresh = state.range(0) != 0;  // 1: read the catalog each time, 0: cached answer
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto r = std::make_shared<vantel::app::request>();
    r->action = 4;
    // Raises the tab's run counter and gives the request the same number, so each iteration is a
    // run of its own.
    r->run = ++t.c->runID;
    r->req = t.columns;
    vantel::app::startWorker(t.d, *t.c, r);
    auto done = t.d.q.completions->Recv(vantel::Context::Background());
    // The sample ends once the completion is received; finishRequest and the wait below count only
    // in the benchmark's own time.
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count());
    if (done) vantel::app::finishRequest(t.d, *done);
    // Waits for the tab's worker before the next iteration starts another on the same tab.
    t.c->done->Wait();
  }
  report(state, us);
}
BENCHMARK(BM_WorkerRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DirectExecute(benchmark::State& state) {
  idleTab t;
  t.columns.Refresh = state.range(0) != 0;  // 1: read the catalog each time, 0: cached answer
  std::vector<double> us;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto resp = t.c->w->Execute(vantel::Context::Background(), nullptr, t.columns);
    benchmark::DoNotOptimize(resp);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  report(state, us);
}
BENCHMARK(BM_DirectExecute)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
