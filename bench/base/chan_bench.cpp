// Chan between two threads: throughput of a stream of values (one iteration = one value
// received) and the latency of a round trip through two channels (one iteration = there and
// back; "one_way" is half of it).
#include <benchmark/benchmark.h>

#include <thread>

#include "base/chan.h"
#include "base/context.h"

namespace vantel {
namespace {

// A producer thread streams values into a channel of capacity range(0); this thread receives.
// range(1) == 1 gives both sides a cancellable context, so blocked calls register a wake hook.
void BM_ChanStream(benchmark::State& state) {
  Chan<std::int64_t> ch(static_cast<std::size_t>(state.range(0)));
  auto [stop, cancel] = WithCancel(Context::Background());
  const Context ctx = state.range(1) == 1 ? stop : Context::Background();
  std::thread producer([&] {
    for (std::int64_t i = 0;; ++i) {
      if (!ch.Send(stop, i)) return;
    }
  });
  for (auto _ : state) {
    Result<std::int64_t> v = ch.Recv(ctx);
    benchmark::DoNotOptimize(v);
  }
  cancel();
  producer.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChanStream)
    ->ArgNames({"capacity", "cancellable"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({64, 0})
    ->Args({64, 1})
    ->Args({1024, 0})
    ->UseRealTime();

// A value goes to an echo thread and comes back, through two channels of capacity 1.
void BM_ChanRoundTrip(benchmark::State& state) {
  Chan<std::int64_t> ping(1), pong(1);
  auto [stop, cancel] = WithCancel(Context::Background());
  std::thread echo([&] {
    for (;;) {
      Result<std::int64_t> v = ping.Recv(stop);
      if (!v || !pong.Send(stop, *v)) return;
    }
  });
  std::int64_t i = 0;
  for (auto _ : state) {
    (void)ping.Send(stop, i++);
    Result<std::int64_t> back = pong.Recv(stop);
    benchmark::DoNotOptimize(back);
  }
  cancel();
  echo.join();
  state.SetItemsProcessed(state.iterations());
  state.counters["one_way"] =
      benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChanRoundTrip)->UseRealTime();

}  // namespace
}  // namespace vantel

BENCHMARK_MAIN();
