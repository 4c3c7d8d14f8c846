// The agent's side of the panel in a headless app: answer deltas carried through a tab's
// two-slot update queue, joined as a turn's task joins them, to a consumer that takes them once
// per 60 Hz frame for at most the driver's 4 ms budget; a whole turn's answer
// streamed by the loopback model service into the panel through the driver's frames at 60 Hz,
// against the rate at which a plain client reads the same stream; and a step result of 100 and
// of 100,000 rows attached to a chat entry (only 64 x 16 cells cross either way).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/agent/agent.h"
#include "app/agent/agent_questions.h"
#include "app/agent/agent_panel.h"
#include "app/agent/agent_settings.h"
#include "app/loop/completion_apply.h"
#include "app/loop/conn.h"
#include "app/loop/driver.h"
#include "app/results/grid_bridge.h"
#include "app/loop/queues.h"
#include "fixtures/anthropic_peer.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "hob/host/hob_app.h"
#include "support/agent_tab.h"

namespace {

using namespace vantel;
using namespace vantel::app;

struct headless {
  headless() {
    gui_init(nullptr, 0);
    app = gui_create_headless_app(0, 0);
    gui_conn_use(0);
  }
  ~headless() {
    hob_app_destroy(app);
    gui_destroy();
  }
  hob_app* app = nullptr;
};

headless& ui() {
  static headless h;
  return h;
}

const std::string kPiece = "the next few words ";

// Deltas a producer as fast as it can be delivers into the panel the way a turn's task does
// (pieces that find the two-slot queue full join the next one), taken by a consumer once per
// 60 Hz frame for at most the driver's 4 ms budget.
void BM_DeltasThroughQueue(benchmark::State& state) {
  (void)ui();
  for (auto _ : state) {
    gui_agent_reset();
    gui_agent_add(kEntryAnswer, -1, 1, "", "", "");
    auto q = makeQueue<agentEnvelope>(2);
    auto shutdown = std::make_shared<Signal>();
    std::atomic<bool> stop{false};
    std::int64_t sent = 0;
    std::thread producer([&] {
      deltaJoiner joiner;
      while (!stop.load()) {
        agent::Update u;
        u.Delta = kPiece;
        if (!joiner.deliver(*q, *shutdown, 1, std::move(u), Context::Background())) break;
        ++sent;
      }
    });
    std::int64_t applied = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 30; ++frame) {
      const auto frameStart = std::chrono::steady_clock::now();
      const auto budget = frameStart + std::chrono::milliseconds(4);
      while (std::chrono::steady_clock::now() < budget) {
        auto e = q->TryRecv();
        if (!e) continue;
        const std::string& text = e->update.Delta;
        // Keep the answer within the panel's limit so every delta is applied.
        gui_agent_reset();
        gui_agent_add(kEntryAnswer, -1, 1, "", "", "");
        gui_agent_delta(text.c_str());
        applied += static_cast<std::int64_t>(text.size() / kPiece.size());
      }
      std::this_thread::sleep_until(frameStart + std::chrono::microseconds(16'667));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop = true;
    shutdown->Close();
    producer.join();
    state.counters["deltas/s"] = applied / seconds;
  }
}

constexpr int kStreamDeltas = 1'000;

std::vector<std::string> streamPieces() { return std::vector<std::string>(kStreamDeltas, kPiece); }

// The loopback model service's own rate: a plain client reading one streamed answer.
void BM_FixtureStreamRaw(benchmark::State& state) {
  fixtures::AnthropicPeer peer;
  for (auto _ : state) {
    peer.Push({200, {}, fixtures::TextAnswer(streamPieces())});
    httplib::SSLClient client("127.0.0.1", peer.server().port());
    client.set_ca_cert_path(peer.server().ca_file().string());
    size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    httplib::Request req;
    req.method = "POST";
    req.path = "/v1/messages";
    req.body = "{}";
    req.set_header("Content-Type", "application/json");
    req.content_receiver = [&](const char*, size_t n, uint64_t, uint64_t) {
      bytes += n;
      return true;
    };
    auto res = client.send(req);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!res || res->status != 200) state.SkipWithError("the stream failed");
    benchmark::DoNotOptimize(bytes);
    state.counters["deltas/s"] = kStreamDeltas / seconds;
  }
}

// The same answer as a turn of a tab: the model task's deltas through the tab's update queue,
// applied by the driver's frames at 60 Hz, until the turn has ended.
void BM_FixtureDeltasIntoPanel(benchmark::State& state) {
  fixtures::AnthropicPeer peer;
  bench::callPeer(peer);
  {
    driver d;
    d.app = ui().app;
    d.ui = hob_app_ui(d.app);
    conn& c = bench::openAgentTab(d);
    for (auto _ : state) {
      peer.Push({200, {}, fixtures::TextAnswer(streamPieces())});
      gui_conn_use(0);
      gui_agent_reset();
      c.preparedQuestion = "Stream";
      const auto start = std::chrono::steady_clock::now();
      runAgentQuestion(d, GUI_ACTION_ASK_AGENT, c);
      gui_conn_use(-1);
      while (c.runsAgent()) {
        const auto frame = std::chrono::steady_clock::now();
        (void)turn(d);
        std::this_thread::sleep_until(frame + std::chrono::microseconds(16'667));
      }
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.counters["deltas/s"] = kStreamDeltas / seconds;
    }
    closeAllSlots(d);
  }
}

db::Response rows(int n) {
  db::Response r;
  for (int i = 0; i < 20; ++i) {
    db::Column c;
    c.Name = "column_" + std::to_string(i);
    r.Columns.push_back(c);
  }
  for (int j = 0; j < n; ++j) {
    db::Row row;
    for (int i = 0; i < 20; ++i) {
      db::Cell cell;
      cell.Data = std::to_string(j * 20 + i);
      cell.Bytes = static_cast<int32_t>(cell.Data.size());
      cell.Kind = i == 0 ? db::Kind::Text : db::Kind::Int;
      row.push_back(std::move(cell));
    }
    r.Rows.push_back(std::move(row));
  }
  return r;
}

void BM_ResultToC(benchmark::State& state) {
  (void)ui();
  const db::Response r = rows(static_cast<int>(state.range(0)));
  int entries = 0;
  for (auto _ : state) {
    if (entries++ % 400 == 0) gui_agent_reset();
    gui_agent_add(kEntryStep, 0, 1, "run_query", "", "");
    resultToC(nullptr, true, true, r);
  }
}

BENCHMARK(BM_DeltasThroughQueue)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FixtureStreamRaw)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FixtureDeltasIntoPanel)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ResultToC)->Arg(100)->Arg(100'000);

}  // namespace

BENCHMARK_MAIN();
