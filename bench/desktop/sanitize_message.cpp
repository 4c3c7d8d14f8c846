// SanitizeMessage over a mix of diagnostics messages: plain errors, messages holding
// credentials of each redacted kind, long and multi-line texts. Reports messages per second.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "desktop/logs/sanitize.h"

namespace {

std::vector<std::string> Messages() {
  return {
      "connection refused",
      "dial tcp 10.0.0.7:5432: connect: connection timed out",
      "failed to connect to postgres://admin:s3cret@db.internal:5432/shop?sslmode=require",
      "ERROR: relation \"orders\" does not exist (SQLSTATE 42P01)",
      "HTTP 401 from provider: Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.payload.sig",
      "config says password = hunter2, token: abc123; api_key=sk-abcdefghijklmnop",
      "agent tool failed:\n  line 1\n\tline 2\r\n  line 3",
      "aws: AKIAABCDEFGHIJKLMNOP is not authorised; gh token ghp_ABCDEFGHIJKLMNOP1234",
      std::string(700, 'x') + " trailing text after a long run",
      "syntax error at or near \"SELEC\" at character 1: SELEC * FROM users WHERE id = 42",
  };
}

void BM_SanitizeMessage(benchmark::State& state) {
  const std::vector<std::string> messages = Messages();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string out = vantel::desktop::applog::SanitizeMessage(messages[i]);
    benchmark::DoNotOptimize(out);
    if (++i == messages.size()) i = 0;
  }
  state.counters["messages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SanitizeMessage)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
