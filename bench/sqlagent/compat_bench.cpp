// The OpenAI-compatible provider reading a long chat-completions stream over loopback: bytes per
// second and allocations per chunk, against curl reading the same stream to /dev/null.
#include <benchmark/benchmark.h>

#include <string>

#include "sqlagent/providers/compat.h"
#include "support/alloc_count.h"
#include "support/stream_server.h"

namespace vantel::agent {
namespace {

// Also the divisor of allocs_per_chunk, which leaves the three closing events out of the count.
constexpr int kChunks = 100'000;

// 100,000 content chunks of about 130 bytes each, the finish chunk, usage and "[DONE]".
const std::string& longStream() {
  static const std::string body = [] {
    std::string out;
    const std::string piece(60, 'w');
    for (int i = 0; i < kChunks; ++i) {
      out +=
          "data: {\"id\":\"c\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,"
          "\"delta\":{\"content\":\"" +
          piece + "\"}}]}\n\n";
    }
    // The usage chunk has an empty choices array and follows the finish chunk, so a reader has to
    // go on past finish_reason until "[DONE]".
    out +=
        "data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n"
        "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":10,\"completion_tokens\":5}}\n\n"
        "data: [DONE]\n\n";
    return out;
  }();
  return body;
}

void BM_ReadCompatStream(benchmark::State& state) {
  // Passing longStream() here builds the body before the timed loop starts.
  vantel::bench::streamServer peer(longStream(), "text/event-stream");
  OpenAICompat p;
  p.BaseURL = peer.url("/v1");
  int64_t allocs = 0;
  for (auto _ : state) {
    // A new step for each pass, made before the allocation count is read: its setup is in the time
    // but not in allocs_per_chunk.
    auto s = compatStep::make(p, "", {{"user", "x"}}, {});
    const int64_t before = vantel::bench::Allocations();
    auto got = s->step(Context::Background(), true, noUpdate());
    allocs += vantel::bench::Allocations() - before;
    if (!got) state.SkipWithError(got.error().err.message().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * longStream().size()));
  // kAvgIterations divides once more, by the iterations: 600,000 allocations over 3 passes become
  // 6 here and are reported as 2.
  state.counters["allocs_per_chunk"] =
      benchmark::Counter(static_cast<double>(allocs) / kChunks, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadCompatStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlReadsTheSameStream(benchmark::State& state) {
  vantel::bench::streamServer peer(longStream(), "text/event-stream");
  for (auto _ : state) {
    if (!vantel::bench::curlReads(peer.url("/v1/chat/completions"))) {
      state.SkipWithError("curl failed");
    }
  }
  // The same byte total as in the provider's benchmark, so the two rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * longStream().size()));
}
// Wall time, because CPU time of the benchmark thread would miss the waiting and the work done
// outside it.
BENCHMARK(BM_CurlReadsTheSameStream)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vantel::agent

BENCHMARK_MAIN();
