// Structure plans and SQLite table rebuilds. `PlanStructure` of a 256-column table runs on the UI
// thread for the live preview, so its time (and allocator calls) stands against a 16.7 ms frame
// (16,700 us).
// A rebuild of a 1,000,000-row table through `ApplyStructure` stands against `sqlite3` running
// the same plan's statements with the same switches around one transaction.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/run_quiet.h"
#include "../support/workspace_reads.h"
#include "dbclient/core/workspace.h"
#include "dbclient/writes/structure.h"
#include "support/alloc_count.h"

namespace {

using namespace vantel;
using namespace vantel::db;

TableStructure wide(std::string_view dialect) {
  TableStructure t;
  t.Table = dialect == "sqlite" ? "wide" : "\"public\".\"wide\"";
  std::string create = "CREATE TABLE wide (id INTEGER PRIMARY KEY";
  t.Columns.push_back({"id", "INTEGER", "", false, true, "", "", "", false});
  for (int i = 1; i < 256; ++i) {
    const std::string name = fmt::format("c{}", i);
    create += fmt::format(", {0} TEXT NOT NULL DEFAULT 'x' CHECK ({0} <> '')", name);
    t.Columns.push_back({name, "TEXT", "'x'", true, false, "", "", "", false});
  }
  t.create = create + ")";
  t.Indexes.push_back({"wide_c1", "c1", false, "", "public", "CREATE INDEX wide_c1 ON wide (c1)"});
  return t;
}

// One default changed and one column renamed: a rebuild on SQLite, three ALTERs on PostgreSQL.
void BM_PlanStructure256(benchmark::State& state, const char* dialect) {
  const TableStructure t = wide(dialect);
  std::vector<ColumnDraft> draft;
  for (size_t i = 0; i < t.Columns.size(); ++i) {
    const StructureColumn& c = t.Columns[i];
    draft.push_back({static_cast<int>(i), false, c.Name, c.Type, c.Default, c.NotNull});
  }
  draft[10].Default = "'y'";
  draft[20].Name = "renamed";
  const std::vector<IndexDraft> indexes = {{0, false, "wide_c1", "", false}};
  const int64_t before = bench::Allocations();
  for (auto _ : state) {
    auto plan = PlanStructure(dialect, draft, indexes, t);
    if (!plan) {
      state.SkipWithError(plan.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(plan->SQL.data());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["allocs_per_plan"] = static_cast<double>(bench::Allocations() - before) / n;
}
BENCHMARK_CAPTURE(BM_PlanStructure256, sqlite, "sqlite")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlanStructure256, postgres, "postgres")->Unit(benchmark::kMicrosecond);

constexpr int kRows = 1'000'000;

std::filesystem::path scratch() {
  auto dir = std::filesystem::temp_directory_path() /
             ("vantel-structure-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

bool bigTable(const std::filesystem::path& file) {
  std::filesystem::remove(file);
  return bench::RunQuiet(
      {"sqlite3", file.string(),
       "CREATE TABLE t (id INTEGER PRIMARY KEY, c TEXT NOT NULL DEFAULT 'x' CHECK (c <> ''));"
       "CREATE INDEX t_c ON t (c);"
       "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " +
           std::to_string(kRows) + ") INSERT INTO t SELECT i, 'v' || (i % 100) FROM k;"},
      {});
}

// The plan that flips c's default between 'x' and 'y'. `ahead` plans from the default the
// previous round would have left, for scripts planned before any of them runs.
Result<StructurePlan> flip(Workspace& w, int round, bool ahead = false) {
  VANTEL_TRY(TableStructure t, LoadStructure(w, Context::Background(), "t"));
  if (ahead) t.Columns[1].Default = round % 2 == 0 ? "'x'" : "'y'";
  std::vector<ColumnDraft> d;
  for (size_t i = 0; i < t.Columns.size(); ++i) {
    const StructureColumn& c = t.Columns[i];
    d.push_back({static_cast<int>(i), false, c.Name, c.Type, c.Default, c.NotNull});
  }
  d[1].Default = round % 2 == 0 ? "'y'" : "'x'";
  std::vector<IndexDraft> x;
  for (size_t i = 0; i < t.Indexes.size(); ++i)
    x.push_back({static_cast<int>(i), false, "", "", false});
  return PlanStructure("sqlite", d, x, t);
}

void BM_RebuildApplyStructure(benchmark::State& state) {
  const auto dir = scratch();
  const auto file = dir / "rebuild.db";
  if (!bigTable(file)) {
    state.SkipWithError("sqlite3 is not installed");
    return;
  }
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = file.string();
  if (!bench::ConnectOrSkip(state, w, connect)) return;
  Request on;
  on.Action = "write_mode";
  on.WriteMode = true;
  (void)w.Execute(Context::Background(), nullptr, on);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto plan = flip(w, round++);
    state.ResumeTiming();
    if (!plan) {
      state.SkipWithError(plan.error().message().c_str());
      break;
    }
    ScriptResult r = ApplyStructure(w, Context::Background(), *plan);
    if (!r.Committed) {
      state.SkipWithError(r.Outcome.c_str());
      break;
    }
  }
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows,
                                                    benchmark::Counter::kIsRate);
  (void)w.Close();
  std::filesystem::remove_all(dir);
}

void BM_RebuildSqlite3Shell(benchmark::State& state) {
  const auto dir = scratch();
  const auto file = dir / "shell.db";
  if (!bigTable(file)) {
    state.SkipWithError("sqlite3 is not installed");
    return;
  }
  // The plan's statements as the shell would run them, planned once per default.
  {
    Workspace w;
    Request connect;
    connect.Action = "connect";
    connect.Path = file.string();
    if (!bench::ConnectOrSkip(state, w, connect)) return;
    for (int round = 0; round < 2; ++round) {
      auto plan = flip(w, round, true);
      if (!plan || plan->Statements.empty()) {
        state.SkipWithError(plan ? "nothing to rebuild" : plan.error().message().c_str());
        return;
      }
      std::string s = "PRAGMA foreign_keys = OFF;\nPRAGMA legacy_alter_table = ON;\nBEGIN;\n";
      for (const ScriptStatement& st : plan->Statements) s += st.SQL + ";\n";
      s += "COMMIT;\nPRAGMA legacy_alter_table = OFF;\nPRAGMA foreign_keys = ON;\n";
      std::ofstream(dir / ("plan" + std::to_string(round) + ".sql"), std::ios::trunc) << s;
    }
    (void)w.Close();
  }
  int round = 0;
  for (auto _ : state) {
    const auto script = dir / ("plan" + std::to_string(round++ % 2) + ".sql");
    if (!bench::RunQuiet({"sqlite3", "-bail", file.string(), ".read " + script.string()}, {})) {
      state.SkipWithError("sqlite3 failed");
      break;
    }
  }
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows,
                                                    benchmark::Counter::kIsRate);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RebuildApplyStructure)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_RebuildSqlite3Shell)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
