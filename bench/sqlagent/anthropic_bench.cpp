// The Anthropic provider's own costs: reading a long answer streamed over loopback (against curl
// reading the same stream to /dev/null), and building the body of a late request of a turn with
// many tool results (against encoding that history without the cache-marked copy).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "sqlagent/providers/anthropic.h"
#include "support/alloc_count.h"
#include "support/stream_server.h"

namespace vantel::agent {
namespace {

constexpr int kDeltas = 100'000;

// 100,000 text deltas of about 160 bytes each, then the end of the answer.
const std::string& longAnswer() {
  static const std::string body = [] {
    std::string out =
        "event: message_start\ndata: {\"type\":\"message_start\",\"message\":"
        "{\"usage\":{\"input_tokens\":10,\"output_tokens\":1}}}\n\n"
        "event: content_block_start\ndata: {\"type\":\"content_block_start\","
        "\"index\":0,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n";
    const std::string piece(60, 'w');
    for (int i = 0; i < kDeltas; ++i) {
      out +=
          "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,"
          "\"delta\":{\"type\":\"text_delta\",\"text\":\"" +
          piece + "\"}}\n\n";
    }
    out +=
        "event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":"
        "\"end_turn\"},\"usage\":{\"output_tokens\":5}}\n\n"
        "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
    return out;
  }();
  return body;
}

void BM_ReadLongAnswer(benchmark::State& state) {
  vantel::bench::streamServer peer(longAnswer(), "text/event-stream");
  Anthropic a;
  a.Model = "m";
  a.Base = peer.url("");
  int64_t allocs = 0;
  for (auto _ : state) {
    anthropicStep s(a, "", {{"user", "x"}}, {});
    const int64_t before = vantel::bench::Allocations();
    auto got = s.step(Context::Background(), true, noUpdate());
    allocs += vantel::bench::Allocations() - before;
    if (!got) state.SkipWithError(got.error().err.message().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * longAnswer().size()));
  state.counters["allocs_per_event"] =
      benchmark::Counter(static_cast<double>(allocs) / kDeltas, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadLongAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlReadsTheSameStream(benchmark::State& state) {
  vantel::bench::streamServer peer(longAnswer(), "text/event-stream");
  for (auto _ : state) {
    if (!vantel::bench::curlReads(peer.url("/v1/messages"))) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * longAnswer().size()));
}
BENCHMARK(BM_CurlReadsTheSameStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// A stepper at its 40th request: 39 tool calls, each with a 5 KiB result.
anthropicStep lateTurn() {
  Anthropic a;
  a.Model = "m";
  anthropicStep s(a, "system prompt", {{"user", "question"}}, {});
  for (int i = 0; i < 39; ++i) {
    const toolCall call{"toolu_" + std::to_string(i), "run_query", "{\"sql\":\"SELECT 1\"}"};
    s.results({call},
              {std::make_shared<toolOutput>(toolOutput{std::string(5 << 10, 'r'), false, "s"})});
  }
  return s;
}

void BM_BodyOfRequest40(benchmark::State& state) {
  const anthropicStep s = lateTurn();
  for (auto _ : state) benchmark::DoNotOptimize(s.body(false));
}
BENCHMARK(BM_BodyOfRequest40)->Unit(benchmark::kMicrosecond);

// The same history encoded as it stands, without the copy that carries the cache mark.
void BM_HistoryEncodedAsItStands(benchmark::State& state) {
  Json messages = Json::array({Json{{"role", "user"}, {"content", "question"}}});
  for (int i = 0; i < 39; ++i) {
    messages.push_back(
        Json{{"role", "user"},
             {"content", Json::array({Json{{"type", "tool_result"},
                                           {"tool_use_id", "toolu_" + std::to_string(i)},
                                           {"content", std::string(5 << 10, 'r')},
                                           {"is_error", false}}})}});
  }
  for (auto _ : state) benchmark::DoNotOptimize(GoJSON(messages));
}
BENCHMARK(BM_HistoryEncodedAsItStands)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantel::agent

BENCHMARK_MAIN();
