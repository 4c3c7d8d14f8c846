// What the turn runner costs a turn: the tool output bytes each request re-sends over a
// 40-request turn of 20 KiB outputs, with the network budget against no compaction, and the
// allocator calls of one tool round trip through runTurn (a stepper that does nothing) against
// one Call of the same tool alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <string>

#include "sqlagent/toolbox.h"
#include "sqlagent/turn.h"
#include "support/alloc_count.h"

namespace vantel::agent {
namespace {

constexpr int kCalls = kTurnRequests - 1;  // one call a request; the last request answers

// Asks for one read_diagnostics call a request, then answers; counts the tool output bytes the
// history holds at each request, which a provider re-sends with it.
class loopStep final : public stepper {
 public:
  int64_t sent = 0;
  int64_t peak = 0;
  int requests = 0;

  void results(const std::vector<toolCall>&, const std::vector<toolOutputRef>& outputs) override {
    held_.insert(held_.end(), outputs.begin(), outputs.end());
  }
  std::expected<stepReply, stepFailure> step(const Context&, bool last,
                                             const UpdateFunc&) override {
    int64_t bytes = 0;
    for (const toolOutputRef& o : held_) bytes += static_cast<int64_t>(o->text.size());
    sent += bytes;
    peak = std::max(peak, bytes);
    ++requests;
    if (last) return stepReply{"done", {}};
    return stepReply{"", {toolCall{"id", "read_diagnostics", "{}"}}};
  }

 private:
  std::vector<toolOutputRef> held_;
};

Toolbox diagnosticsBox(size_t outputBytes) {
  Toolbox box;
  box.limit = 1 << 30;
  const std::string text(outputBytes, 'x');
  box.oversight.ReadDiagnostics = [text](int) { return text; };
  return box;
}

void bytesPerRequest(benchmark::State& state, size_t budget) {
  loopStep s;
  for (auto _ : state) {
    Toolbox box = diagnosticsBox(20 << 10);
    s = loopStep{};
    benchmark::DoNotOptimize(runTurn(Context::Background(), s, &box, budget, noUpdate()));
  }
  state.counters["bytes_per_request"] = static_cast<double>(s.sent) / s.requests;
  state.counters["peak_request_bytes"] = static_cast<double>(s.peak);
}

void BM_TurnBytesCompacted(benchmark::State& state) { bytesPerRequest(state, kOutputBudget); }
BENCHMARK(BM_TurnBytesCompacted)->Unit(benchmark::kMillisecond);

void BM_TurnBytesUncompacted(benchmark::State& state) {
  bytesPerRequest(state, std::numeric_limits<size_t>::max());
}
BENCHMARK(BM_TurnBytesUncompacted)->Unit(benchmark::kMillisecond);

void BM_RoundTripInRunTurn(benchmark::State& state) {
  int64_t allocs = 0;
  int64_t trips = 0;
  for (auto _ : state) {
    Toolbox box = diagnosticsBox(16);
    loopStep s;
    const int64_t before = vantel::bench::Allocations();
    benchmark::DoNotOptimize(runTurn(Context::Background(), s, &box, kOutputBudget, noUpdate()));
    allocs += vantel::bench::Allocations() - before;
    trips += kCalls;
  }
  state.counters["allocs_per_round_trip"] = static_cast<double>(allocs) / trips;
}
BENCHMARK(BM_RoundTripInRunTurn)->Unit(benchmark::kMicrosecond);

void BM_CallAlone(benchmark::State& state) {
  Toolbox box = diagnosticsBox(16);
  const int64_t before = vantel::bench::Allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(box.Call(Context::Background(), "read_diagnostics", "{}"));
  }
  state.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(vantel::bench::Allocations() - before),
                         benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CallAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantel::agent

BENCHMARK_MAIN();
