// buildGitHubIssueURL with 64 KiB of diagnostics (the search for the longest prefix that fits
// the address limit), beside one form encoding of the same address as the floor.

#include <benchmark/benchmark.h>

#include <string>

#include "desktop/feedback/feedback.h"

namespace {

using namespace vantel::desktop::feedback;

std::string Diagnostics() {
  std::string text;
  while (text.size() < 64 * 1024) {
    text += "2026-12-27T10:00:00Z [query/run (postgres)] relation \"orders\" does not exist — ";
    text += "déjà vu at line 12\n";
  }
  text.resize(64 * 1024);
  return text;
}

void BM_BuildIssueURL(benchmark::State& state) {
  const std::string diag = Diagnostics();
  for (auto _ : state) {
    IssueURL url = buildGitHubIssueURL("Vantel/vantel", {"postgres", "sqlite"}, diag, "bug",
                                       "Grid froze", "After a long query.", true);
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_BuildIssueURL);

void BM_OneEncoding(benchmark::State& state) {
  const std::string diag = Diagnostics();
  for (auto _ : state) {
    std::string url = "https://github.com/Vantel/vantel/issues/new?diagnostics=";
    appendFormEscaped(url, diag);
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_OneEncoding);

}  // namespace

BENCHMARK_MAIN();
