// What the MCP gateway adds to a tool call: run_query through the gateway (HTTP on loopback,
// the hand-off on Calls and a serving loop like the driver's) against the same Call made
// directly, as p50 and p99 latencies; and ping requests per second over keep-alive connections
// from one client and from sixteen at once.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbclient/core/workspace.h"
#include "dbclient/transfer/demo_database.h"
#include "sqlagent/mcp/gateway.h"
#include "support/workspace_reads.h"

namespace vantel::agent {
namespace {

constexpr const char* kQuery = R"({"sql":"SELECT count(*) AS n FROM orders WHERE id <= 100"})";

// A demo database in a fresh temporary folder, removed at exit.
const std::string& demoFile() {
  static const std::string file = [] {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vantel_mcp_bench_" + std::to_string(::getpid()));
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

// The gateway with one client and a serving loop on its own workspace.
struct served {
  std::shared_ptr<Gateway> gw;
  std::string token;
  db::Workspace w;
  CancelableContext stop = WithCancel(Context::Background());
  std::thread loop;
  bool ready = false;

  explicit served(benchmark::State& state) {
    db::Request connect;
    connect.Action = "connect";
    connect.Path = demoFile();
    if (!vantel::bench::ConnectOrSkip(state, w, connect)) return;
    Result<std::shared_ptr<Gateway>> g = StartGateway(0);
    Result<gatewayToken> t = NewToken();
    if (!g || !t) {
      state.SkipWithError("the gateway did not start");
      return;
    }
    gw = *g;
    token = t->token;
    gw->SetClients({{t->hash, "bench"}});
    loop = std::thread([this] {
      for (;;) {
        Result<GatewayCall> call = gw->Calls->Recv(stop.ctx);
        if (!call) return;
        GatewayReply reply;
        Toolbox box = GatewayToolbox(&w, kAccessResults, false, {}, {}, nullptr);
        Result<std::string> text = box.Call(call->Ctx, call->Tool, call->Arguments);
        if (text) {
          reply.Text = std::move(*text);
        } else {
          reply.Err = text.error();
        }
        (void)call->Reply->TrySend(std::move(reply));
      }
    });
    ready = true;
  }
  ~served() {
    stop.cancel();
    if (loop.joinable()) loop.join();
    if (gw) gw->Close();
  }

  std::unique_ptr<httplib::Client> client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", gw->Port);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);  // as MCP clients do; otherwise each body waits for an ACK
    c->set_default_headers({{"Authorization", "Bearer " + token}});
    return c;
  }
};

void percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_RunQueryDirect(benchmark::State& state) {
  db::Workspace w;
  db::Request connect;
  connect.Action = "connect";
  connect.Path = demoFile();
  if (!vantel::bench::ConnectOrSkip(state, w, connect)) return;
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    Toolbox box = GatewayToolbox(&w, kAccessResults, false, {}, {}, nullptr);
    benchmark::DoNotOptimize(box.Call(Context::Background(), "run_query", kQuery));
    us.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  percentiles(state, us);
}
BENCHMARK(BM_RunQueryDirect)->UseRealTime();

void BM_RunQueryThroughGateway(benchmark::State& state) {
  served s(state);
  if (!s.ready) return;
  auto c = s.client();
  const std::string body =
      std::string(
          R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_query","arguments":)") +
      kQuery + "}}";
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto res = c->Post("/mcp", body, "application/json");
    if (!res || res->status != 200 || res->body.find("\"isError\":false") == std::string::npos) {
      state.SkipWithError("the call failed");
      break;
    }
    us.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  percentiles(state, us);
}
BENCHMARK(BM_RunQueryThroughGateway)->UseRealTime();

// Ping over keep-alive connections, one client per benchmark thread, against one gateway that
// lives until the program ends.
void BM_PingKeepAlive(benchmark::State& state) {
  static served s(state);
  auto c = s.client();
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  for (auto _ : state) {
    auto res = c->Post("/mcp", body, "application/json");
    if (!res || res->status != 200) {
      state.SkipWithError(res ? ("the ping failed: status " + std::to_string(res->status)).c_str()
                              : ("the ping failed: " + httplib::to_string(res.error())).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PingKeepAlive)->Threads(1)->Threads(16)->UseRealTime();

}  // namespace
}  // namespace vantel::agent

BENCHMARK_MAIN();
