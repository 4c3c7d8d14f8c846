// A whole agent turn that waits on a read approval, at a 60 Hz window's pace: the question is
// asked, the model (the loopback stand-in of the Messages API) asks to run a query, the approval
// card comes, Run once is answered in the next frame through the call a click on it dispatches,
// the read runs and the model's answer arrives. Each frame starts 1/60 s after the one before,
// or at once when a frame ran longer. Counted on their own: the frame of the answer against the
// frame in which the waiting turn takes it from its queue, and the frames and milliseconds of
// ask -> card and answer -> reply. Beside it, in the same run, the loopback service's own time for
// the same two replies read by a plain client.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/agent/agent_questions.h"
#include "app/agent/agent_settings.h"
#include "app/agent/agent_turn.h"
#include "app/loop/completion_apply.h"
#include "app/loop/driver.h"
#include "app/results/grid_bridge.h"
#include "app/loop/requests.h"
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

using steady = std::chrono::steady_clock;

// The frame loop paced as a window at 60 Hz: a frame starts 1/60 s after the last one started,
// or at once when that one ran longer. While a frame waits for its start, `watch` is asked
// every 100 us whether what it watches has happened, and the moment is kept.
class pacedLoop {
 public:
  static constexpr auto kPeriod = std::chrono::nanoseconds(16'666'667);

  explicit pacedLoop(driver& d) : d_(d) {}
  // One turn of the loop at its frame's start; returns the frame's number.
  std::int64_t frame() {
    const steady::time_point start = starts_.empty() ? steady::now() : starts_.back() + kPeriod;
    while (steady::now() < start) {
      poll();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    starts_.push_back(std::max(start, steady::now()));
    (void)turn(d_);
    poll();
    return static_cast<std::int64_t>(starts_.size()) - 1;
  }
  // The frame running at `t`: the last one started by then.
  std::int64_t frameAt(steady::time_point t) const {
    std::int64_t k = static_cast<std::int64_t>(starts_.size()) - 1;
    while (k > 0 && starts_[static_cast<size_t>(k)] > t) --k;
    return k;
  }
  void watch(std::function<bool()> happened) {
    watch_ = std::move(happened);
    seen_.reset();
  }
  std::optional<steady::time_point> seen() const { return seen_; }

 private:
  void poll() {
    if (watch_ && !seen_ && watch_()) seen_ = steady::now();
  }
  driver& d_;
  std::vector<steady::time_point> starts_;
  std::function<bool()> watch_;
  std::optional<steady::time_point> seen_;
};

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
    installRequestHooks(d);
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

// What one cycle measured: frame numbers and times of its moments.
struct cycle {
  std::int64_t asked = 0, card = 0, approved = 0, received = -1, answered = 0;
  steady::time_point askedAt, cardAt, approvedAt, answeredAt;
};

// Ask, wait for the card, answer Run once in the frame after the one that drew it (what the
// click's dispatch calls), wait for the answer.
bool runCycle(approvalSetup& s, pacedLoop& loop, cycle& out) {
  pushCycle(s.peer);
  gui_conn_use(s.c->slot);
  gui_agent_reset();
  s.c->preparedQuestion = "How many customers are there?";
  out.askedAt = steady::now();
  runAgentQuestion(s.d, GUI_ACTION_ASK_AGENT, *s.c);
  gui_conn_use(-1);
  out.asked = loop.frame();
  while (!s.panel().pending && s.c->runsAgent()) out.card = loop.frame();
  out.cardAt = steady::now();
  if (!s.panel().pending) return false;
  // The answer waits in the tab's queue from the dispatch until the turn takes it.
  loop.watch([&] { return s.c->approvals->size() == 0 && s.panel().pending == 0; });
  out.approved = loop.frame();
  out.approvedAt = steady::now();
  gui_conn_use(s.c->slot);
  s.panel().answer = agent::kVerdictApprove;
  s.panel().pending = 0;
  answerAgentApproval(*s.c);
  gui_conn_use(-1);
  while (s.c->runsAgent()) out.answered = loop.frame();
  out.answeredAt = steady::now();
  if (auto at = loop.seen()) out.received = loop.frameAt(*at);
  return out.received >= 0;
}

double ms(steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_AskApproveAnswerAt60Hz(benchmark::State& state) {
  approvalSetup s;
  pacedLoop loop(s.d);
  double cardFrames = 0, lateFrames = 0, answerFrames = 0, askToCard = 0, answerToReply = 0;
  double n = 0;
  for (auto _ : state) {
    cycle c;
    if (!runCycle(s, loop, c)) {
      state.SkipWithError("the approval card never came");
      return;
    }
    cardFrames += static_cast<double>(c.card - c.asked);
    lateFrames += static_cast<double>(c.received - c.approved);
    answerFrames += static_cast<double>(c.answered - c.approved);
    askToCard += ms(c.cardAt - c.askedAt);
    answerToReply += ms(c.answeredAt - c.approvedAt);
    ++n;
  }
  if (n == 0) return;
  state.counters["frames_ask_to_card"] = cardFrames / n;
  state.counters["frames_answer_to_turn_has_it"] = lateFrames / n;
  state.counters["frames_answer_to_reply"] = answerFrames / n;
  state.counters["ms_ask_to_card"] = askToCard / n;
  state.counters["ms_answer_to_reply"] = answerToReply / n;
}

BENCHMARK(BM_ServiceTwoReplies)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AskApproveAnswerAt60Hz)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
