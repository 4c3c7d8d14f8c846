// Read calls through the MCP gateway on one SQLite tab of the driver in the program's real
// window (DISPLAY, the software renderer, 1440 x 900, every frame presented), its frame loop
// paced by the window as the running program's is: each call is a run_query that asks for
// approval and is answered by a running read grant, then waits for the tab's worker through a
// hold. Calls per second and p50/p99 latencies from 1, 4
// and 16 HTTP clients at once, against the same statement read directly with ReadStatement; and
// `SELECT 1` from one client with the UI idle, against the same while the shown tab streams
// 100,000 rows into its grid again and again.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/gateway/gateway_calls.h"
#include "app/gateway/gateway_settings.h"
#include "app/loop/completion_apply.h"
#include "app/loop/driver.h"
#include "app/results/grid_bridge.h"
#include "app/loop/requests.h"
#include "app/loop/wake.h"
#include "dbclient/catalog/read_statement.h"
#include "dbclient/core/workspace.h"
#include "dbclient/transfer/demo_database.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_driver.h"
#include "support/real_window.h"
#include "support/workspace_reads.h"

namespace {

using namespace vantel;
using namespace vantel::app;

constexpr const char* kSQL = "SELECT count(*) AS n FROM orders WHERE id <= 100";
constexpr int kCalls = 160;  // per run, shared out among the clients

// A demo database in a fresh temporary folder, removed at exit.
const std::string& demoFile() {
  static const std::string file = [] {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vantel_gateway_calls_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    static const std::filesystem::path made = dir;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    const std::string f = (dir / "demo.sqlite").string();
    (void)db::CreateDemo(f);
    return f;
  }();
  return file;
}

db::Request connectRequest() {
  db::Request connect;
  connect.Action = "connect";
  connect.Path = demoFile();
  return connect;
}

void percentiles(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

double millisSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A tools/call of run_query with `sql`.
std::string callBody(const std::string& sql) {
  return std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":)"
                     R"("run_query","arguments":{"sql":")") +
         sql + "\"}}}";
}

// The gateway's tab "Shop" on the demo file, open, its client "Bench" holding a read grant;
// the client's token, or empty (the state skipped).
std::string shopWithGrantedClient(benchmark::State& state, driver& d, conn& c) {
  if (!bench::ConnectOrSkip(state, *c.w, connectRequest())) return {};
  c.dialect = "sqlite";
  c.name = "Shop";
  c.profileID = "p-shop";
  c.ws.AgentAccess = "ask";
  d.state.Workspaces["p-shop"].AgentAccess = "ask";
  setSlotStatus(d, c, kStatusOpen, "");
  turnGatewayOn(d);
  if (!d.gateway.server) {
    state.SkipWithError(d.gateway.status.c_str());
    return {};
  }
  std::string token = addGatewayClient(d, "Bench", "p-shop");
  d.gateway.grants[{d.state.Gateway.Clients[0].ID, "p-shop"}] =
      d.services.clock->Now() + std::chrono::hours(8);
  return token;
}

// The driver in the real window with the gateway's hooks.
struct gatewayApp {
  bench::realWindow window;
  driver& d = window.d;
  gatewayApp() {
    installGridBridge(d);
    installCompletionApply(d);
    installRequestHooks(d);
    installGatewayBridge(d);
  }
  ~gatewayApp() { closeGateway(d); }
};

// One HTTP client's `calls` tools/call posts of `body`, one after another; each latency (ms) goes
// to `ms`, and a failed call sets `failed` and ends the run.
void postCalls(int port, const std::string& token, const std::string& body, int calls,
               std::vector<double>& ms, std::atomic<bool>& failed) {
  httplib::Client http("127.0.0.1", port);
  http.set_keep_alive(true);
  http.set_tcp_nodelay(true);
  http.set_read_timeout(std::chrono::seconds(60));
  http.set_default_headers({{"Authorization", "Bearer " + token}});
  for (int n = 0; n < calls && !failed; ++n) {
    const auto start = std::chrono::steady_clock::now();
    auto res = http.Post("/mcp", body, "application/json");
    if (!res || res->status != 200 || res->body.find("\"isError\":false") == std::string::npos) {
      failed = true;
      return;
    }
    ms.push_back(millisSince(start));
  }
}

void BM_GrantedReadsThroughGateway(benchmark::State& state) {
  const auto clients = static_cast<int>(state.range(0));
  gatewayApp app;
  if (!app.window.open(state)) return;
  driver& d = app.d;
  conn& c = makeSlot(d, 0);
  d.shown = d.slots[0];
  const std::string token = shopWithGrantedClient(state, d, c);
  if (token.empty()) return;
  const int port = d.gateway.server->Port;
  const std::string body = callBody(kSQL);

  std::vector<double> ms;
  std::atomic<bool> failed{false};
  for (auto _ : state) {
    std::atomic<int> finished{0};
    std::vector<std::vector<double>> each(static_cast<size_t>(clients));
    std::vector<std::thread> threads;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < clients; ++i) {
      threads.emplace_back([&, i] {
        postCalls(port, token, body, kCalls / clients, each[static_cast<size_t>(i)], failed);
        ++finished;
        wakeUI();  // the loop may wait idle for the last answer's frame
      });
    }
    const std::uint64_t frames0 = app.window.frames();
    while (finished.load() < clients) (void)turn(d);
    for (auto& t : threads) t.join();
    state.counters["frames"] = static_cast<double>(app.window.frames() - frames0);
    state.SetIterationTime(millisSince(t0) / 1000);
    for (auto& v : each) ms.insert(ms.end(), v.begin(), v.end());
    if (failed) {
      state.SkipWithError("a call failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(ms.size()));
  percentiles(state, ms);
}
BENCHMARK(BM_GrantedReadsThroughGateway)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

constexpr size_t kWideRows = 100'000;

// A SQLite file of 100,000 rows × 5 mixed columns beside the demo file.
std::string wideFile() {
  const std::string f = (std::filesystem::path(demoFile()).parent_path() / "wide.sqlite").string();
  sqlite3* db = nullptr;
  if (sqlite3_open(f.c_str(), &db) == SQLITE_OK)
    (void)sqlite3_exec(db,
                       "CREATE TABLE IF NOT EXISTS wide AS WITH RECURSIVE g(i) AS (SELECT 1 UNION "
                       "ALL SELECT i + 1 FROM g WHERE i < 100000) SELECT i, i * 1.5 AS r, 'name "
                       "' || i AS t, substr(hex(randomblob(60)), 1, 20 + i % 100) AS s, NULL AS n "
                       "FROM g",
                       nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return f;
}

// `SELECT 1` calls from one client, one after another, on the hidden tab "Shop"; with arg 1 the
// shown tab runs `SELECT * FROM wide` (100,000 rows, all fetched) whenever it is idle, so each
// call meets frames that take streamed rows into the grid.
void BM_SelectOneThroughProgram(benchmark::State& state) {
  const bool streaming = state.range(0) != 0;
  constexpr int kOneCalls = 100;
  gatewayApp app;
  if (!app.window.open(state)) return;
  driver& d = app.d;
  d.history.emplace();
  d.screens.query = [] { return std::string("SELECT * FROM wide"); };
  d.screens.activeTab = [] { return 0; };
  d.screens.viewMode = [] { return 0; };
  d.screens.fetchAll = [] { return 1; };
  conn& shop = makeSlot(d, 0);
  conn& wide = makeSlot(d, gui_conn_new());
  d.shown = d.slots[1];
  const std::string token = shopWithGrantedClient(state, d, shop);
  if (token.empty()) return;
  // The streaming tab connects through the driver, as the user's tab would.
  const std::string widePath = wideFile();
  d.screens.path = [widePath] { return widePath; };
  d.screens.connection = [](gui_connection_form* f) { *f = gui_connection_form{}; };
  setSlotStatus(d, wide, kStatusNew, "");
  gui_conn_use(wide.slot);
  d.hooks.dispatch(d, GUI_ACTION_OPEN_CONNECTION, wide);
  while (wide.runsRequest() || d.q.completions->size() > 0) (void)turn(d);
  if (gui_conn_status(wide.slot) != kStatusOpen) {
    state.SkipWithError(("the streaming tab did not open: status " +
                         std::to_string(gui_conn_status(wide.slot)) + " " +
                         wide.snapshots[0][kViewData].Error)
                            .c_str());
    return;
  }
  const int port = d.gateway.server->Port;
  const std::string body = callBody("SELECT 1");

  std::vector<double> ms;
  std::atomic<bool> failed{false};
  int streams = 0;  // whole reads of the table
  bool fetching = true;
  for (auto _ : state) {
    std::atomic<bool> finished{false};
    const auto t0 = std::chrono::steady_clock::now();
    std::thread client([&] {
      postCalls(port, token, body, kOneCalls, ms, failed);
      finished = true;
      wakeUI();
    });
    while (!finished.load()) {
      if (streaming && !wide.runsRequest() && d.q.completions->size() == 0) {
        // Run the statement (its first page), then fetch all of its rows, and again.
        const bool fetchAll = !fetching;
        if (fetching && wide.snapshots[0][kViewData].Rows.size() == kWideRows) ++streams;
        fetching = fetchAll;
        gui_conn_use(wide.slot);
        d.hooks.dispatch(d, fetchAll ? GUI_ACTION_FETCH_MORE_ROWS : GUI_ACTION_RUN_STATEMENT, wide);
      }
      (void)turn(d);
    }
    client.join();
    state.SetIterationTime(millisSince(t0) / 1000);
    if (failed) {
      state.SkipWithError("a call failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(ms.size()));
  percentiles(state, ms);
  state.counters["streams"] = streams;
  if (streaming && streams == 0) state.SkipWithError("no read of the table was whole");
}
BENCHMARK(BM_SelectOneThroughProgram)
    ->ArgName("streaming")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same statement read directly on the tab's kind of workspace, one after another.
void BM_ReadStatementDirect(benchmark::State& state) {
  db::Workspace w;
  if (!bench::ConnectOrSkip(state, w, connectRequest())) return;
  db::Statement st;
  st.SQL = kSQL;
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    db::Response r = db::ReadStatement(w, Context::Background(), st);
    if (!r.Error.empty()) {
      state.SkipWithError(r.Error.c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
    ms.push_back(millisSince(start));
  }
  state.SetItemsProcessed(state.iterations());
  percentiles(state, ms);
}
BENCHMARK(BM_ReadStatementDirect)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
