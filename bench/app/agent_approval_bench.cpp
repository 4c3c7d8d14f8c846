// A whole agent turn that waits on a read approval, as the user lives it: the question is asked,
// the model (the loopback stand-in of the Messages API) asks to run a query, the approval card
// appears, Run once is answered in the frame that shows it, the read runs and the model's answer
// arrives; frames are turned back to back. Beside it, the loopback service's own time for the
// same two replies read by a plain client: what remains is the driver's share of the cycle.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/agent_questions.h"
#include "app/bridge/agent_settings.h"
#include "app/bridge/agent_turn.h"
#include "app/completion_apply.h"
#include "app/driver.h"
#include "app/grid_bridge.h"
#include "dbclient/transfer/demo_database.h"
#include "fixtures/anthropic_peer.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"

namespace {

using namespace vantel;
using namespace vantel::app;
using nlohmann::json;

void pushCycle(fixtures::AnthropicPeer& peer) {
  peer.Push({200,
             {},
             fixtures::ToolAnswer("Counting.", "toolu_1", "run_query",
                                  json{{"sql", "SELECT count(*) AS n FROM customers"}})});
  peer.Push({200, {}, fixtures::TextAnswer({"There are ", "that many customers."})});
}

// The loopback service alone: the two replies of one cycle read by a plain client.
void BM_ServiceTwoReplies(benchmark::State& state) {
  fixtures::AnthropicPeer peer;
  httplib::SSLClient client("127.0.0.1", peer.server().port());
  client.set_ca_cert_path(peer.server().ca_file().string());
  for (auto _ : state) {
    pushCycle(peer);
    for (int i = 0; i < 2; ++i) {
      auto res = client.Post("/v1/messages", "{}", "application/json");
      if (!res || res->status != 200) state.SkipWithError("the loopback service failed");
      benchmark::DoNotOptimize(res->body.size());
    }
  }
}

struct approvalSetup {
  std::filesystem::path dir;
  fixtures::AnthropicPeer peer;
  driver d;
  connRef c;

  approvalSetup() {
    dir = std::filesystem::temp_directory_path() /
          ("agent-approval-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    setenv("SSL_CERT_FILE", peer.server().ca_file().string().c_str(), 1);
    setenv("ANTHROPIC_BASE_URL", peer.base().c_str(), 1);
    setenv("ANTHROPIC_API_KEY", "sk-bench", 1);
    gui_init(nullptr, 0);
    d.app = gui_create_headless_app(0, 0);
    d.ui = hob_app_ui(d.app);
    installGridBridge(d);
    installCompletionApply(d);
    makeSlot(d, 0);
    d.shown = d.slots[0];
    c = d.shown;
    const auto file = dir / "demo.db";
    (void)db::CreateDemo(file.string());
    db::Request connect;
    connect.Action = "connect";
    connect.Path = file.string();
    (void)c->w->Execute(Context::Background(), nullptr, connect);
    c->dialect = "sqlite";
    c->connection.Path = file.string();
    c->name = "demo";
    c->ws.AgentAccess = "ask";
    setSlotStatus(d, *c, kStatusOpen, "");
    d.configDir = dir;
    d.state.Agent.Provider = 3;
    d.state.Agent.ClaudeModel = "claude-bench";
    normalize(d.state.Agent);
  }
  ~approvalSetup() {
    closeAllSlots(d);
    hob_app_destroy(d.app);
    gui_destroy();
    std::filesystem::remove_all(dir);
  }
  gui_agent_record& panel() { return gui_slot(c->slot)->agent; }
};

// Ask, wait for the card, answer Run once in the frame that shows it, wait for the answer. The
// counter is the frames from the answer to the turn's end.
void BM_AskApproveAnswer(benchmark::State& state) {
  approvalSetup s;
  double framesAfter = 0;
  std::int64_t cycles = 0;
  for (auto _ : state) {
    pushCycle(s.peer);
    gui_conn_use(s.c->slot);
    gui_agent_reset();
    s.c->preparedQuestion = "How many customers are there?";
    runAgentQuestion(s.d, GUI_ACTION_ASK_AGENT, *s.c);
    gui_conn_use(-1);
    while (!s.panel().pending && s.c->runsAgent()) (void)turn(s.d);
    gui_conn_use(s.c->slot);
    s.panel().answer = agent::kVerdictApprove;
    s.panel().pending = 0;
    answerAgentApproval(*s.c);
    gui_conn_use(-1);
    int frames = 0;
    while (s.c->runsAgent()) {
      (void)turn(s.d);
      ++frames;
    }
    framesAfter += frames;
    ++cycles;
  }
  state.counters["frames_after_approval"] = cycles ? framesAfter / cycles : 0;
}

BENCHMARK(BM_ServiceTwoReplies)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AskApproveAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
