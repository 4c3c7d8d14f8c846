// An agent answer streamed as a model streams it, into the panel of the driver in the real
// window (DISPLAY, the software renderer, 1440 x 900, frames paced by the window): the loopback
// model service sends 200 deltas 10 ms apart (a model's hundred pieces a second). Beside it in
// the same iteration, a plain client reads the same paced stream. Counters: the whole turn, the
// plain read, what the panel adds after the stream's end, and the painted frames' work while
// the answer streams.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/agent/agent_questions.h"
#include "app/agent/agent_settings.h"
#include "app/loop/completion_apply.h"
#include "app/loop/conn.h"
#include "app/loop/driver.h"
#include "app/results/grid_bridge.h"
#include "fixtures/anthropic_peer.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "support/agent_tab.h"
#include "support/real_window.h"

namespace {

using namespace vantel;
using namespace vantel::app;
using Clock = std::chrono::steady_clock;

constexpr int kDeltas = 200;
constexpr auto kGap = std::chrono::milliseconds(10);

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

fixtures::PeerAnswer pacedAnswer() {
  fixtures::PeerAnswer a;
  a.chunks = fixtures::TextAnswer(std::vector<std::string>(kDeltas, "the next few words "));
  a.gap = kGap;
  return a;
}

// A plain client's read of one paced answer, ms.
double plainRead(fixtures::AnthropicPeer& peer) {
  peer.Push(pacedAnswer());
  httplib::SSLClient client("127.0.0.1", peer.server().port());
  client.set_ca_cert_path(peer.server().ca_file().string());
  httplib::Request req;
  req.method = "POST";
  req.path = "/v1/messages";
  req.body = "{}";
  req.set_header("Content-Type", "application/json");
  req.content_receiver = [](const char*, size_t, uint64_t, uint64_t) { return true; };
  const auto start = Clock::now();
  auto res = client.send(req);
  return res && res->status == 200 ? ms(Clock::now() - start) : -1;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

void BM_ModelPacedAnswerInWindow(benchmark::State& state) {
  fixtures::AnthropicPeer peer;
  bench::callPeer(peer);
  bench::realWindow w;
  if (!w.open(state)) return;
  driver& d = w.d;
  conn& c = bench::openAgentTab(d);
  std::vector<double> turns, plain, work;
  for (auto _ : state) {
    plain.push_back(plainRead(peer));
    peer.Push(pacedAnswer());
    gui_conn_use(0);
    gui_agent_reset();
    c.preparedQuestion = "Stream";
    const auto start = Clock::now();
    runAgentQuestion(d, GUI_ACTION_ASK_AGENT, c);
    gui_conn_use(-1);
    while (c.runsAgent()) {
      (void)turn(d);
      work.push_back(w.lastFrameMs());
    }
    turns.push_back(ms(Clock::now() - start));
    state.SetIterationTime(turns.back() / 1000);
  }
  const double turn = percentile(turns, 0.5), read = percentile(plain, 0.5);
  state.counters["answer_ms"] = turn;
  state.counters["plain_read_ms"] = read;
  state.counters["after_stream_ms"] = turn - read;
  state.counters["frame_p50_ms"] = percentile(work, 0.5);
  state.counters["frame_p99_ms"] = percentile(work, 0.99);
}

}  // namespace

BENCHMARK(BM_ModelPacedAnswerInWindow)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
