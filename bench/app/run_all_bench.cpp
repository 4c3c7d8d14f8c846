// Run All of a 10,000-INSERT script as the worker runs it: the review (35) and the confirmed run
// (34) timed apart, on SQLite and, when VANTEL_TEST_PG_URL names a server, PostgreSQL; beside
// them the same script through `sqlite3 db < script.sql` and `psql -f script.sql`. And the UI
// thread's time to apply the run's completion (result tab, statement labels, history, audit),
// with its worst frame, and the worker's time to prepare that completion.
// Counter: statements per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../support/bench_env.h"
#include "../support/run_client.h"
#include "../support/temp_folder.h"
#include "app/completion_apply.h"
#include "app/driver.h"
#include "app/requests.h"
#include "app/script_audit.h"
#include "base/context.h"
#include "base/process.h"
#include "dbclient/core/workspace.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/writes/script_review.h"
#include "dbclient/writes/script_run.h"
#include "gui/gui.h"

namespace {

using namespace vantel;

constexpr int kStatements = 10'000;

// The files of one run, removed at exit.
const std::filesystem::path& Dir() { return bench::TempFolder("vantel-run-all-bench"); }

const std::string& Script() {
  static const std::string text = [] {
    std::string s;
    for (int i = 1; i <= kStatements; ++i)
      s += "INSERT INTO items VALUES (" + std::to_string(i) + ", 'item " + std::to_string(i) +
           "');\n";
    return s;
  }();
  return text;
}

std::string ScriptFile() {
  auto file = Dir() / "script.sql";
  if (!std::filesystem::exists(file)) std::ofstream(file, std::ios::binary) << Script();
  return file.string();
}

using bench::RunClient;

std::string Target(bool pg) {
  if (!pg) return (Dir() / "shop.db").string();
  return bench::ServerURL();
}

void Reset(bool pg) {
  const char* sql = "DROP TABLE IF EXISTS items; CREATE TABLE items (id integer, name text);";
  if (pg) {
    (void)RunClient({"psql", "-X", "-q", Target(true), "-c", sql});
  } else {
    (void)RunClient({"sqlite3", Target(false), sql});
  }
}

bool HasTarget(benchmark::State& state, bool pg) {
  if (!pg || !Target(true).empty()) return true;
  state.SkipWithError("VANTEL_TEST_PG_URL is not set");
  return false;
}

std::unique_ptr<db::Workspace> Open(bool pg) {
  auto w = std::make_unique<db::Workspace>();
  db::Request c;
  c.Action = "connect";
  c.Path = Target(pg);
  (void)w->Execute(Context::Background(), nullptr, c);
  db::Request on;
  on.Action = "write_mode";
  on.WriteMode = true;
  (void)w->Execute(Context::Background(), nullptr, on);
  return w;
}

std::vector<db::ScriptStatement> Statements(bool pg) {
  return *db::SplitScript(Script(), pg ? "postgres" : "sqlite", 0, 0);
}

void Rate(benchmark::State& state) {
  state.counters["statements_per_s"] = benchmark::Counter(
      static_cast<double>(kStatements), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Review(benchmark::State& state) {
  const bool pg = state.range(0) == 1;
  if (!HasTarget(state, pg)) return;
  Reset(pg);
  auto w = Open(pg);
  auto statements = Statements(pg);
  for (auto _ : state)
    benchmark::DoNotOptimize(db::ReviewScript(*w, Context::Background(), statements));
  Rate(state);
}

void BM_Run(benchmark::State& state) {
  const bool pg = state.range(0) == 1;
  if (!HasTarget(state, pg)) return;
  auto statements = Statements(pg);
  for (auto _ : state) {
    state.PauseTiming();
    Reset(pg);
    auto w = Open(pg);
    state.ResumeTiming();
    db::ScriptResult r = db::runScript(*w, Context::Background(), statements, true, false);
    if (!r.Committed) state.SkipWithError(r.Outcome.c_str());
  }
  Rate(state);
}

void BM_CommandLine(benchmark::State& state) {
  const bool pg = state.range(0) == 1;
  if (!HasTarget(state, pg)) return;
  const std::string file = ScriptFile();
  for (auto _ : state) {
    state.PauseTiming();
    Reset(pg);
    state.ResumeTiming();
    bool ok = pg ? RunClient({"psql", "-X", "-q", "-1", Target(true), "-f", file})
                 : RunClient({"sqlite3", Target(false)}, "BEGIN;\n" + Script() + "COMMIT;\n");
    if (!ok) state.SkipWithError("the command-line tool failed");
  }
  Rate(state);
}

// A confirmed run of the script on a fresh SQLite table: its statements and its result.
struct confirmedRun {
  std::vector<db::ScriptStatement> statements = Statements(false);
  db::ScriptResult result;
  confirmedRun() {
    Reset(false);
    auto w = Open(false);
    result = db::runScript(*w, Context::Background(), statements, true, false);
  }
};

// The completion of a confirmed 10,000-statement run as its worker hands it over.
app::completion RunCompletion(app::driver& d, const db::ScriptResult& result,
                              const std::vector<db::ScriptStatement>& statements) {
  app::completion done;
  done.c = d.slots[0];
  done.run = ++d.slots[0]->runID;
  done.action = 34;
  done.script = result;
  done.statements = statements;
  done.source = Script();
  return done;
}

// A driver with one open tab, a history and an audit log, as the app has them.
struct benchDriver {
  app::driver d;
  explicit benchDriver(const char* audit) {
    gui_init(nullptr, 0);
    d.app = gui_create_headless_app(0, 0);
    d.ui = hob_app_ui(d.app);
    app::conn& c = app::makeSlot(d, 0);
    app::setSlotStatus(d, c, app::kStatusOpen, "");
    d.shown = d.slots[0];
    d.history.emplace();
    d.audit = std::make_unique<desktop::audit::Log>(Dir() / audit);
  }
  ~benchDriver() {
    app::closeAllSlots(d);
    hob_app_destroy(d.app);
    gui_destroy();
  }
};

// The worker's part of that completion, off the UI thread: the audit lines of every statement
// and the result tabs kept, the dropped statements freed.
void BM_PrepareRunCompletion(benchmark::State& state) {
  const confirmedRun run;
  benchDriver b("audit-prepare.jsonl");
  for (auto _ : state) {
    state.PauseTiming();
    app::completion done = RunCompletion(b.d, run.result, run.statements);
    state.ResumeTiming();
    app::prepareScript(done, app::auditIdentity(*b.d.slots[0]), "user");
    state.PauseTiming();
    done = {};
    state.ResumeTiming();
  }
}

// The UI thread's part: applying the prepared completion of a confirmed 10,000-statement run
// (result tab, statement labels, history, audit), all of it in the frame that takes it; the
// worst such frame is reported beside the mean.
void BM_ApplyRunCompletion(benchmark::State& state) {
  const confirmedRun run;
  benchDriver b("audit.jsonl");
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    app::completion done = RunCompletion(b.d, run.result, run.statements);
    app::prepareScript(done, app::auditIdentity(*b.d.slots[0]), "user");
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    {
      // Freed in the frame too, as the frame loop frees the completion it took.
      app::completion taken = std::move(done);
      app::applyCompletion(b.d, std::move(taken));
    }
    worst = std::max(
        worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                   .count());
  }
  state.counters["worst_frame_ms"] = worst;
}

// The audit part of that completion alone: the run's 10,000 entries written to the log.
void BM_ScriptAudit(benchmark::State& state) {
  Reset(false);
  auto w = Open(false);
  db::ScriptResult result =
      db::runScript(*w, Context::Background(), Statements(false), true, false);
  app::driver d;
  app::conn c;
  d.audit = std::make_unique<desktop::audit::Log>(Dir() / "audit-only.jsonl");
  for (auto _ : state) app::recordScriptAudit(d, c, "user", "write", result.Statements);
}

BENCHMARK(BM_Review)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("pg")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_Run)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("pg")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_CommandLine)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("pg")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_PrepareRunCompletion)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ApplyRunCompletion)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ScriptAudit)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
