// Two editor-side round trips through dispatch, the worker and the completion application:
// - a database switch of a PostgreSQL tab until the new catalog is shown, against a fresh
//   connect of a new tab to the same database (VANTEL_TEST_PG_URL; skipped without it);
// - SQL completion at "SELECT * FROM ord" on a 1,000-table SQLite catalog, from the post to
//   the filled popup, with its p50 and p99.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/loop/completion_apply.h"
#include "app/connect/database_switch.h"
#include "app/results/grid_bridge.h"
#include "app/results/prefetch.h"
#include "app/loop/requests.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"

namespace {

namespace fs = std::filesystem;
using namespace vantel;
using Clock = std::chrono::steady_clock;

struct bench_driver {
  app::driver d;
  fs::path dir;
  bench_driver() {
    dir = fs::temp_directory_path() /
          ("vantel-bench-" + std::to_string(Clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    gui_init(nullptr, 0);
    d.app = gui_create_headless_app(0, 0);
    d.ui = hob_app_ui(d.app);
    app::installGridBridge(d);
    app::installCompletionApply(d);
    app::installRequestHooks(d);
    d.history.emplace();
    // A bare path: the connection form is not structured.
    d.screens.connection = [](gui_connection_form* f) { *f = gui_connection_form{}; };
    d.screens.activeTab = [] { return 0; };
    d.screens.viewMode = [] { return 0; };
  }
  ~bench_driver() {
    app::closeAllSlots(d);
    d.closes->Wait();
    hob_app_destroy(d.app);
    gui_destroy();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  app::conn& tab(int slot) {
    if (slot > 0) (void)gui_conn_new();
    app::conn& c = app::makeSlot(d, slot);
    app::setSlotStatus(d, c, app::kStatusNew, "");
    d.shown = d.slots[static_cast<size_t>(slot)];
    return c;
  }
  // Applies completions of c until nothing of it runs or waits. Between them it does what the
  // frame loop does for the tab: the tab's events (a connect's "loading" notes too) and the
  // prefetch records are taken, so the worker never waits for room on a queue nobody reads.
  // The short wait stands in for the frame loop's periodic wake-up while a request runs.
  void settle(app::conn& c) {
    while (c.cancel || c.pending) {
      gui_conn_use(c.slot);
      d.hooks.slotStep(d, c);
      gui_conn_use(-1);
      while (auto r = d.q.prefetch->TryRecv()) app::applyPrefetch(d, *r);
      auto wait = WithTimeout(Context::Background(), std::chrono::milliseconds(1));
      if (auto got = d.q.completions->Recv(wait.ctx)) app::applyCompletion(d, std::move(*got));
    }
  }
  bool connect(app::conn& c, const std::string& path) {
    d.screens.path = [path] { return path; };
    gui_conn_use(c.slot);
    d.hooks.dispatch(d, GUI_ACTION_OPEN_CONNECTION, c);
    settle(c);
    return gui_conn_status(c.slot) == app::kStatusOpen;
  }
};

void report(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

std::string pgURL(const std::string& database) {
  const char* env = std::getenv("VANTEL_TEST_PG_URL");
  if (!env || !*env) return "";
  std::string url = env;
  size_t slash = url.rfind('/');
  return url.substr(0, slash + 1) + database;
}

bool ensureDatabases() {
  std::string url = pgURL("postgres");
  if (url.empty()) return false;
  PGconn* pg = PQconnectdb(url.c_str());
  bool ok = PQstatus(pg) == CONNECTION_OK;
  for (const char* name : {"a", "b"}) {
    std::string probe = std::string("SELECT 1 FROM pg_database WHERE datname = '") + name + "'";
    PGresult* r = PQexec(pg, probe.c_str());
    bool exists = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
    PQclear(r);
    if (!exists) PQclear(PQexec(pg, (std::string("CREATE DATABASE ") + name).c_str()));
  }
  PQfinish(pg);
  return ok;
}

// The switch, back and forth between a and b, until the new catalog is in the screens.
void BM_SwitchDatabase(benchmark::State& state) {
  if (!ensureDatabases()) return state.SkipWithError("VANTEL_TEST_PG_URL is not set");
  bench_driver b;
  app::conn& c = b.tab(0);
  if (!b.connect(c, pgURL("a"))) return state.SkipWithError("the first connect failed");
  std::vector<double> ms;
  bool toB = true;
  for (auto _ : state) {
    const char* target = toB ? "b" : "a";
    auto start = Clock::now();
    gui_conn_use(c.slot);
    app::switchDatabaseTo(b.d, c, target);
    b.settle(c);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (c.database != target || gui_conn_status(c.slot) != app::kStatusOpen)
      return state.SkipWithError("a switch did not reach the other database");
    toB = !toB;
  }
  report(state, ms);
}
BENCHMARK(BM_SwitchDatabase)->Unit(benchmark::kMillisecond)->Iterations(40);

// What a user would do instead: a new tab opened on the other database.
void BM_FreshConnect(benchmark::State& state) {
  if (!ensureDatabases()) return state.SkipWithError("VANTEL_TEST_PG_URL is not set");
  std::vector<double> ms;
  bool toB = true;
  for (auto _ : state) {
    bench_driver b;
    app::conn& c = b.tab(0);
    auto start = Clock::now();
    if (!b.connect(c, pgURL(toB ? "b" : "a"))) return state.SkipWithError("connect failed");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    toB = !toB;
  }
  report(state, ms);
}
BENCHMARK(BM_FreshConnect)->Unit(benchmark::kMillisecond)->Iterations(40);

// Ctrl+Space after "SELECT * FROM ord" on a 1,000-table catalog: post to filled popup.
void BM_CompleteOnLargeCatalog(benchmark::State& state) {
  bench_driver b;
  fs::path file = b.dir / "shop.sqlite";
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  std::string ddl = "BEGIN; CREATE TABLE orders(id int, total real);";
  for (int i = 0; i < 999; ++i) ddl += "CREATE TABLE t" + std::to_string(i) + "(a int, b text);";
  sqlite3_exec(db, (ddl + "COMMIT;").c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  app::conn& c = b.tab(0);
  if (!b.connect(c, file.string())) return state.SkipWithError("the connect failed");
  const std::string typed = "SELECT * FROM ord";
  gui_completion_state& s = gui_slot(c.slot)->completion;
  std::vector<double> ms;
  for (auto _ : state) {
    std::free(s.source);
    s.source = strdup(typed.c_str());
    s.source_length = static_cast<int>(typed.size());
    s.caret = s.anchor = static_cast<int>(typed.size());
    s.automatic = 0;
    s.kind = GUI_ACTION_COMPLETE_SQL;
    s.open = 1;
    s.received = 0;
    auto start = Clock::now();
    gui_conn_use(c.slot);
    b.d.hooks.dispatch(b.d, GUI_ACTION_COMPLETE_SQL, c);
    b.settle(c);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (s.count == 0 || std::strcmp(s.suggestions[0].label, "orders") != 0)
      return state.SkipWithError("the popup does not offer orders first");
  }
  report(state, ms);
}
BENCHMARK(BM_CompleteOnLargeCatalog)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
