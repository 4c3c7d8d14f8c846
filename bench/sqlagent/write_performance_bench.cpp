// The performance tool's index analyses over 5,000 indexes and their foreign keys (time and
// allocator calls) beside the index read alone, and an approved agent write beside the same
// statement through the script runner alone, on SQLite files.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dbclient/catalog/references.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/writes/script_run.h"
#include "sqlagent/performance.h"
#include "sqlagent/toolbox.h"
#include "support/alloc_count.h"
#include "support/workspace_reads.h"

namespace vantel::agent {
namespace {

// 500 tables of ten indexes each (5,000 in all), each table with two foreign keys to its
// predecessor, one of them led by an index; and a small table for writes.
const std::filesystem::path& benchFile() {
  // The static is filled on the first call and shared by every later one, so the schema is built
  // once for the process. Rows changed by one write benchmark are still changed for the next.
  static const std::filesystem::path file = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("vantel_perf_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // std::atexit takes a plain function pointer, so the handler can't capture dir and reads this
    // static instead. It is constructed before the handler is registered, so at exit the handler
    // runs before the path is destroyed.
    static const std::filesystem::path made = dir;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    const std::filesystem::path f = dir / "indexes.db";
    // All statements run in one transaction. Without it SQLite would commit each of the 5,500
    // later CREATE statements on its own, with a disk sync for each.
    std::string sql =
        "BEGIN; CREATE TABLE w (id INTEGER PRIMARY KEY, v INT); INSERT INTO w "
        "VALUES (1, 0);";
    for (int t = 0; t < 500; ++t) {
      const std::string name = "t" + std::to_string(t);
      const std::string parent = t == 0 ? "w" : "t" + std::to_string(t - 1);
      sql += "CREATE TABLE " + name +
             " (a INT, b INT, c INT, d INT, e INT, FOREIGN KEY (a, b) "
             "REFERENCES " +
             parent + "(a, b), FOREIGN KEY (d) REFERENCES " + parent + "(d));";
      // Half of these lists are leading prefixes of another: a of (a, b), (a, b) of (a, b, c), b
      // of (b, a), c of (c, d) and d of (d, e). Changing an entry changes what the analyses have
      // to compare on all 500 tables.
      const char* keys[] = {"a", "a, b", "a, b, c", "b", "b, a", "c", "c, d", "d", "d, e", "e"};
      for (int i = 0; i < 10; ++i) {
        sql +=
            "CREATE INDEX " + name + "_" + std::to_string(i) + " ON " + name + "(" + keys[i] + ");";
      }
    }
    sql += "COMMIT;";
    sqlite3* db = nullptr;
    sqlite3_open(f.c_str(), &db);
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return f;
  }();
  return file;
}

// Connection and toolbox of one benchmark run. The toolbox points at the workspace beside it, so a
// copied or moved bench would still refer to the old object's workspace.
struct bench {
  db::Workspace w;
  Toolbox box;
  // Stays false unless the connection succeeds; each benchmark returns before its loop in that
  // case.
  bool ready = false;

  explicit bench(benchmark::State& state) {
    db::Request connect;
    connect.Action = "connect";
    connect.Path = benchFile().string();
    ready = vantel::bench::ConnectOrSkip(state, w, connect);
    box.w = &w;
    box.access = kAccessResults;
    box.limit = 1 << 30;
    // Approves any request at once, so a supervised write is timed without a wait for a person.
    box.oversight.Approve = [](const Context&, const Approval&) -> Result<Decision> {
      Decision d;
      d.Verdict = kVerdictApprove;
      return d;
    };
  }
};

// Reports allocations per iteration: a rise of 3,000 over 10 iterations shows as 300. Callers take
// the starting count after connecting and just before the loop, which keeps the set-up out of the
// figure.
void countAllocations(benchmark::State& state, int64_t before) {
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(vantel::bench::Allocations() - before),
                         benchmark::Counter::kAvgIterations);
}

void BM_IndexesRead(benchmark::State& state) {
  bench b(state);
  if (!b.ready) return;
  const int64_t before = vantel::bench::Allocations();
  for (auto _ : state) {
    Result<std::vector<index>> list = b.box.indexes(Context::Background(), "sqlite");
    // 500 tables with ten indexes each; any other count means the numbers would describe a
    // different workload.
    if (!list || list->size() != 5'000) state.SkipWithError("expected 5,000 indexes");
    benchmark::DoNotOptimize(list);
  }
  countAllocations(state, before);
}
BENCHMARK(BM_IndexesRead)->Unit(benchmark::kMillisecond);

void BM_RedundantIndexes(benchmark::State& state) {
  bench b(state);
  if (!b.ready) return;
  const int64_t before = vantel::bench::Allocations();
  for (auto _ : state) {
    // A new step for each run, so nothing put into it carries over to the next.
    Step step;
    benchmark::DoNotOptimize(b.box.redundantIndexes(Context::Background(), "sqlite", step));
  }
  countAllocations(state, before);
}
BENCHMARK(BM_RedundantIndexes)->Unit(benchmark::kMillisecond);

void BM_MissingIndexes(benchmark::State& state) {
  bench b(state);
  if (!b.ready) return;
  const int64_t before = vantel::bench::Allocations();
  for (auto _ : state) {
    Step step;
    benchmark::DoNotOptimize(b.box.missingIndexes(Context::Background(), "sqlite", step));
  }
  countAllocations(state, before);
}
BENCHMARK(BM_MissingIndexes)->Unit(benchmark::kMillisecond);

// The analyses alone, over lists read once.
void BM_AnalysesOnly(benchmark::State& state) {
  bench b(state);
  if (!b.ready) return;
  // Both lists are read before the allocation count starts, so neither the timing nor the counter
  // includes database reads.
  const std::vector<index> list = b.box.indexes(Context::Background(), "sqlite").value();
  const db::Response keys = db::DeclaredForeignKeys(b.w, Context::Background());
  const int64_t before = vantel::bench::Allocations();
  for (auto _ : state) {
    // Both analyses run in each iteration, so time and allocations are the sum of the two.
    benchmark::DoNotOptimize(redundantRows(list));
    benchmark::DoNotOptimize(uncoveredKeyRows(list, keys));
  }
  countAllocations(state, before);
}
BENCHMARK(BM_AnalysesOnly)->Unit(benchmark::kMillisecond);

// Updates the single row that benchFile inserts. The table never grows, so late iterations do the
// same work as early ones.
constexpr const char* kWrite = "UPDATE w SET v = v + 1 WHERE id = 1";

void BM_SupervisedWrite(benchmark::State& state) {
  bench b(state);
  if (!b.ready) return;
  const std::string args = Json{{"sql", kWrite}}.dump();
  for (auto _ : state) {
    // Cleared each time so that the calls of earlier iterations don't add up in the one toolbox.
    b.box.calls = 0;
    benchmark::DoNotOptimize(b.box.Call(Context::Background(), "propose_write", args));
  }
}
BENCHMARK(BM_SupervisedWrite)->Unit(benchmark::kMicrosecond);

void BM_BareRunScript(benchmark::State& state) {
  bench b(state);
  if (!b.ready) return;
  // Split once outside the loop, so the timing covers running the statement and not splitting it.
  const std::vector<db::ScriptStatement> statements =
      db::SplitScript(kWrite, "sqlite", 0, 0).value();
  for (auto _ : state) {
    // As the agent's write outside Writing mode: the session opens for the run and closes.
    db::Request mode;
    mode.Action = "write_mode";
    mode.WriteMode = true;
    (void)b.w.Execute(Context::Background(), nullptr, mode);
    benchmark::DoNotOptimize(db::runScript(b.w, Context::Background(), statements, true, false));
    // The same request with the flag turned off ends the write session, so the next iteration has
    // to open it again. Both switches are inside the measured time.
    mode.WriteMode = false;
    (void)b.w.Execute(Context::Background(), nullptr, mode);
  }
}
BENCHMARK(BM_BareRunScript)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vantel::agent

BENCHMARK_MAIN();
