// Read calls through the MCP gateway on one SQLite tab of a headless driver turning at 60 Hz:
// each call is a run_query that asks for approval and is answered by a running read grant, then
// waits for the tab's worker through a hold. Calls per second and p50/p99 latencies from 1, 4
// and 16 HTTP clients at once, against the same statement read directly with ReadStatement.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge/gateway_calls.h"
#include "app/bridge/gateway_settings.h"
#include "app/completion_apply.h"
#include "app/driver.h"
#include "app/grid_bridge.h"
#include "app/requests.h"
#include "dbclient/catalog/read_statement.h"
#include "dbclient/core/workspace.h"
#include "dbclient/transfer/demo_database.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "support/workspace_reads.h"

namespace {

using namespace vantel;
using namespace vantel::app;

constexpr const char* kSQL = "SELECT count(*) AS n FROM orders WHERE id <= 100";
constexpr auto kFrame = std::chrono::microseconds(16'667);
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

void BM_GrantedReadsThroughGateway(benchmark::State& state) {
  const auto clients = static_cast<int>(state.range(0));
  gui_init(nullptr, 0);
  {
    driver d;
    d.app = gui_create_headless_app(0, 0);
    d.ui = hob_app_ui(d.app);
    installGridBridge(d);
    installCompletionApply(d);
    installRequestHooks(d);
    installGatewayBridge(d);
    conn& c = makeSlot(d, 0);
    d.shown = d.slots[0];
    if (!bench::ConnectOrSkip(state, *c.w, connectRequest())) return;
    c.dialect = "sqlite";
    c.name = "Shop";
    c.profileID = "p-shop";
    c.ws.AgentAccess = "ask";
    d.state.Workspaces["p-shop"].AgentAccess = "ask";
    setSlotStatus(d, c, kStatusOpen, "");
    turnGatewayOn(d);
    if (!d.gateway.server) {
      state.SkipWithError(d.gateway.status.c_str());
      return;
    }
    std::string token = addGatewayClient(d, "Bench", "p-shop");
    d.gateway.grants[{d.state.Gateway.Clients[0].ID, "p-shop"}] =
        d.services.clock->Now() + std::chrono::hours(8);
    const int port = d.gateway.server->Port;
    const std::string body =
        std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":)"
                    R"("run_query","arguments":{"sql":")") +
        kSQL + "\"}}}";

    std::vector<double> ms;
    std::atomic<bool> failed{false};
    for (auto _ : state) {
      std::atomic<int> finished{0};
      std::vector<std::vector<double>> each(static_cast<size_t>(clients));
      std::vector<std::thread> threads;
      const auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
          httplib::Client http("127.0.0.1", port);
          http.set_keep_alive(true);
          http.set_tcp_nodelay(true);
          http.set_read_timeout(std::chrono::seconds(60));
          http.set_default_headers({{"Authorization", "Bearer " + token}});
          for (int n = 0; n < kCalls / clients; ++n) {
            const auto start = std::chrono::steady_clock::now();
            auto res = http.Post("/mcp", body, "application/json");
            if (!res || res->status != 200 ||
                res->body.find("\"isError\":false") == std::string::npos) {
              failed = true;
              break;
            }
            each[static_cast<size_t>(i)].push_back(millisSince(start));
          }
          ++finished;
        });
      }
      auto next = std::chrono::steady_clock::now();
      while (finished.load() < clients) {
        (void)turn(d);
        next += kFrame;
        std::this_thread::sleep_until(next);
      }
      for (auto& t : threads) t.join();
      state.SetIterationTime(millisSince(t0) / 1000);
      for (auto& v : each) ms.insert(ms.end(), v.begin(), v.end());
      if (failed) {
        state.SkipWithError("a call failed");
        break;
      }
    }
    state.SetItemsProcessed(static_cast<int64_t>(ms.size()));
    percentiles(state, ms);
    closeGateway(d);
    closeAllSlots(d);
    hob_app_destroy(d.app);
  }
  gui_destroy();
}
BENCHMARK(BM_GrantedReadsThroughGateway)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(3)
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
