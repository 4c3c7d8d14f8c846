// The agent's guards and catalogue: the privacy scan of a large statement against the SQL name
// reader alone (the guard's own cost), and the tool list rebuilt per call against a list built
// once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dbclient/sql/params.h"
#include "sqlagent/toolbox.h"
#include "support/alloc_count.h"

namespace vantel::agent {
namespace {

// About 1 MiB of one SELECT: many qualified columns, literals and a few SQL-like literals.
std::string bigStatement() {
  std::string sql = "SELECT ";
  for (int i = 0; sql.size() < (1u << 20); ++i) {
    sql += "t" + std::to_string(i % 97) + ".col_" + std::to_string(i) + ", 'value " +
           std::to_string(i) + "', ";
    if (i % 500 == 0) sql += "'select x from archive_" + std::to_string(i) + "', ";
  }
  sql += "1 FROM sales.orders t0 JOIN sales.items t1 ON t1.id = t0.item";
  return sql;
}

Privacy rules() {
  return ParsePrivacy(
      "*email*, *phone*, *password*, *passwd*, *token*, *secret*, *api_key*, ssn, *_ssn, *iban*",
      "hr.salaries, audit, *_private, payroll, hr.*_history, secrets, keys, vault.*, tmp_pii, "
      "legal.cases");
}

void BM_SQLNames(benchmark::State& state) {
  const std::string sql = bigStatement();
  for (auto _ : state) benchmark::DoNotOptimize(db::SQLNames(sql, "postgres"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sql.size()));
}
BENCHMARK(BM_SQLNames)->Unit(benchmark::kMillisecond);

void BM_PrivacyScan(benchmark::State& state) {
  const std::string sql = bigStatement();
  const Privacy p = rules();
  const TableSet known = {"orders", "items"};
  for (auto _ : state) benchmark::DoNotOptimize(p.scan(sql, known, "postgres"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sql.size()));
}
BENCHMARK(BM_PrivacyScan)->Unit(benchmark::kMillisecond);

// The plainer rule for text the reader refuses (an unterminated quote at the end).
void BM_PrivacyScanFallback(benchmark::State& state) {
  const std::string sql = bigStatement() + " WHERE x = 'open";
  const Privacy p = rules();
  const TableSet known = {"orders", "items"};
  for (auto _ : state) benchmark::DoNotOptimize(p.scan(sql, known, "postgres"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sql.size()));
}
BENCHMARK(BM_PrivacyScanFallback)->Unit(benchmark::kMillisecond);

Toolbox fullBox() {
  Toolbox box;
  box.access = kAccessResults;
  box.plan = true;
  box.memory.Save = [](const std::vector<std::string>&) { return Ok(); };
  box.oversight.Approve = [](const Context&, const Approval&) -> Result<Decision> {
    return Decision{};
  };
  box.oversight.ReadDiagnostics = [](int) { return std::string(); };
  box.oversight.DraftFeedback = [](const FeedbackDraft&) {};
  return box;
}

// What a call does: build the current list and look the name up in it.
void BM_ToolsAndOfferedPerCall(benchmark::State& state) {
  const Toolbox box = fullBox();
  int64_t allocs = 0;
  for (auto _ : state) {
    const int64_t before = vantel::bench::Allocations();
    benchmark::DoNotOptimize(box.offered("draft_feedback"));
    allocs += vantel::bench::Allocations() - before;
  }
  state.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ToolsAndOfferedPerCall)->Unit(benchmark::kMicrosecond);

// The alternative: a list built once and searched per call.
void BM_OfferedInListBuiltOnce(benchmark::State& state) {
  const std::vector<Tool> tools = fullBox().Tools();
  int64_t allocs = 0;
  for (auto _ : state) {
    const int64_t before = vantel::bench::Allocations();
    benchmark::DoNotOptimize(std::any_of(tools.begin(), tools.end(),
                                         [](const Tool& t) { return t.Name == "draft_feedback"; }));
    allocs += vantel::bench::Allocations() - before;
  }
  state.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OfferedInListBuiltOnce)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantel::agent

BENCHMARK_MAIN();
