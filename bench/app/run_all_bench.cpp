// Run All of a 10,000-INSERT script. From the click as the app takes it: the confirmation's
// click to the committed outcome applied (the tab's dispatch, worker, frame-loop turns and
// completion, on SQLite, PostgreSQL and MariaDB), and the Run All click to the review shown;
// beside them the same script through the engine's own client in the same run (`sqlite3` with
// BEGIN; ...; COMMIT, `psql -1 -f`, `mariadb` with START TRANSACTION; ...; COMMIT). Then the
// parts: the worker's review (35) and run (34), the worker's preparation of the completion, the
// UI thread's application of it with its worst frame, and the audit part alone.
// Counter: statements per second. The servers come from VANTEL_TEST_PG_URL and
// VANTEL_TEST_MARIADB_URL (scripts/servers/up); without them those runs are skipped.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../support/bench_env.h"
#include "../support/run_client.h"
#include "../support/temp_folder.h"
#include "app/loop/completion_apply.h"
#include "app/loop/driver.h"
#include "app/results/grid_bridge.h"
#include "app/loop/requests.h"
#include "app/writes/script_audit.h"
#include "base/context.h"
#include "base/process.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/config.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/writes/script_review.h"
#include "dbclient/writes/script_run.h"
#include "gui/conn_record.h"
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

// The engines of the runs: 0 SQLite, 1 PostgreSQL, 2 MariaDB.
enum engine : int { kSQLite = 0, kPostgres = 1, kMariaDB = 2 };

engine EngineOf(const benchmark::State& state) { return static_cast<engine>(state.range(0)); }

std::string Target(engine e) {
  if (e == kSQLite) return (Dir() / "shop.db").string();
  return bench::ServerURL(e == kPostgres ? "VANTEL_TEST_PG_URL" : "VANTEL_TEST_MARIADB_URL");
}

// The mariadb client on the test server with `input` as its standard input; the password goes
// in its environment, not on its command line.
bool RunMariaDB(const std::string& input) {
  db::Config c;
  c.Path = Target(kMariaDB);
  auto located = c.locator();
  if (!located || !located->URL) return false;
  const db::connectionURL& u = *located->URL;
  ProcessSpec spec;
  spec.argv = {"mariadb", "--no-defaults", "-h", u.Host, "-P", u.Port, "-u", u.User, u.Database};
  const char* path = std::getenv("PATH");
  spec.env = {std::string("PATH=") + (path ? path : "/usr/bin:/bin"), "LC_ALL=C.UTF-8",
              "MYSQL_PWD=" + u.Password};
  spec.stdin_data = input;
  auto r = Run(Context::Background(), spec);
  return r && r->exit.success();
}

// The SQLite file is set up through the library itself, so that the runs can also be profiled
// under a tool that cannot start child programs.
void Reset(engine e) {
  const char* sql = "DROP TABLE IF EXISTS items; CREATE TABLE items (id integer, name text);";
  if (e == kPostgres) {
    (void)RunClient({"psql", "-X", "-q", Target(e), "-c", sql});
  } else if (e == kMariaDB) {
    (void)RunMariaDB(sql);
  } else {
    sqlite3* db = nullptr;
    if (sqlite3_open(Target(e).c_str(), &db) == SQLITE_OK)
      (void)sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
}

bool HasTarget(benchmark::State& state, engine e) {
  if (e == kSQLite || !Target(e).empty()) return true;
  state.SkipWithError(e == kPostgres ? "VANTEL_TEST_PG_URL is not set"
                                     : "VANTEL_TEST_MARIADB_URL is not set");
  return false;
}

const char* DialectOf(engine e) {
  return e == kSQLite ? "sqlite" : e == kPostgres ? "postgres" : "mysql";
}

std::unique_ptr<db::Workspace> Open(engine e) {
  auto w = std::make_unique<db::Workspace>();
  db::Request c;
  c.Action = "connect";
  c.Path = Target(e);
  (void)w->Execute(Context::Background(), nullptr, c);
  db::Request on;
  on.Action = "write_mode";
  on.WriteMode = true;
  (void)w->Execute(Context::Background(), nullptr, on);
  return w;
}

std::vector<db::ScriptStatement> Statements(engine e) {
  return *db::SplitScript(Script(), DialectOf(e), 0, 0);
}

void Rate(benchmark::State& state) {
  state.counters["statements_per_s"] = benchmark::Counter(
      static_cast<double>(kStatements), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Review(benchmark::State& state) {
  const engine e = EngineOf(state);
  if (!HasTarget(state, e)) return;
  Reset(e);
  auto w = Open(e);
  auto statements = Statements(e);
  for (auto _ : state)
    benchmark::DoNotOptimize(db::ReviewScript(*w, Context::Background(), statements));
  Rate(state);
}

void BM_Run(benchmark::State& state) {
  const engine e = EngineOf(state);
  if (!HasTarget(state, e)) return;
  auto statements = Statements(e);
  for (auto _ : state) {
    state.PauseTiming();
    Reset(e);
    auto w = Open(e);
    state.ResumeTiming();
    db::ScriptResult r = db::runScript(*w, Context::Background(), statements, true, false);
    if (!r.Committed) state.SkipWithError(r.Outcome.c_str());
  }
  Rate(state);
}

// The yardstick: the engine's own client running the script in one transaction.
bool RunWithClient(engine e) {
  if (e == kPostgres) return RunClient({"psql", "-X", "-q", "-1", Target(e), "-f", ScriptFile()});
  if (e == kMariaDB) return RunMariaDB("START TRANSACTION;\n" + Script() + "COMMIT;\n");
  return RunClient({"sqlite3", Target(e)}, "BEGIN;\n" + Script() + "COMMIT;\n");
}

void BM_CommandLine(benchmark::State& state) {
  const engine e = EngineOf(state);
  if (!HasTarget(state, e)) return;
  (void)ScriptFile();
  for (auto _ : state) {
    state.PauseTiming();
    Reset(e);
    state.ResumeTiming();
    if (!RunWithClient(e)) state.SkipWithError("the command-line tool failed");
  }
  Rate(state);
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// A tab of the app on the engine's database as a user drives it, the script as its draft, in
// Writing mode: every action goes through the real dispatch, worker, frame-loop turns and
// completion application, with a history and an audit log as the app has them.
struct appTab {
  app::driver d;
  app::conn* c = nullptr;
  std::string draft = Script();
  double dispatchMs = 0;     // the last action's dispatch, before the worker took it
  int turns = 0;             // frame-loop turns until it was applied
  double longestTurnMs = 0;  // the longest of them, the waits between turns left out
  double applyTurnMs = 0;    // the turn that applied the completion

  explicit appTab(engine e) {
    gui_init(nullptr, 0);
    d.app = gui_create_headless_app(0, 0);
    d.ui = hob_app_ui(d.app);
    c = &app::makeSlot(d, 0);
    app::setSlotStatus(d, *c, app::kStatusNew, "");
    d.shown = d.slots[0];
    app::installGridBridge(d);
    app::installCompletionApply(d);
    app::installRequestHooks(d);
    d.history.emplace();
    d.audit = std::make_unique<desktop::audit::Log>(Dir() / "audit-tab.jsonl");
    d.screens.path = [target = Target(e)] { return target; };
    d.screens.query = [this] { return draft; };
    d.screens.connection = [](gui_connection_form* f) { *f = gui_connection_form{}; };
    d.screens.activeTab = [] { return 0; };
    d.screens.viewMode = [] { return 0; };
    act(1);   // connect
    act(33);  // Writing mode
  }
  ~appTab() {
    app::closeAllSlots(d);
    d.closes->Wait();
    hob_app_destroy(d.app);
    gui_destroy();
  }
  // Takes `code` as a click does (the busy state on) and turns the frame loop until the tab's
  // request has been applied; false when that never happened.
  bool act(int code) {
    gui_conn_use(c->slot);
    gui_slot(c->slot)->busy = 1;
    const auto started = std::chrono::steady_clock::now();
    d.hooks.dispatch(d, code, *c);
    dispatchMs = msSince(started);
    turns = 0;
    longestTurnMs = 0;
    applyTurnMs = 0;
    for (;;) {
      const bool running = c->runsRequest();
      if (!running && d.q.completions->size() == 0) break;
      const auto turnStart = std::chrono::steady_clock::now();
      if (!app::turn(d)) return false;
      ++turns;
      const double turnMs = msSince(turnStart);
      longestTurnMs = std::max(longestTurnMs, turnMs);
      if (running && !c->runsRequest()) applyTurnMs = turnMs;
      // The app's loop sleeps until the worker wakes it; a loop spinning here would compete
      // with the worker for the allocator and the caches.
      if (c->runsRequest()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    gui_conn_use(c->slot);
    return true;
  }
};

// From the confirmation's click to the committed outcome applied in the tab; the Run All click
// to the review shown is reported beside it (review_ms). One transaction of 10,000 INSERTs.
void BM_ClickToCommitted(benchmark::State& state) {
  const engine e = EngineOf(state);
  if (!HasTarget(state, e)) return;
  double reviewMs = 0, dispatchMs = 0, longestTurnMs = 0, applyTurnMs = 0;
  int turns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Reset(e);
    appTab tab(e);
    const auto clicked = std::chrono::steady_clock::now();
    const bool reviewed = tab.act(46) && gui_slot(tab.c->slot)->write.review_open == 1;
    reviewMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clicked)
                   .count();
    if (!reviewed) {
      state.SkipWithError("the review did not open");
      break;
    }
    // The confirmation's button closes the review as it posts the run.
    gui_slot(tab.c->slot)->write.review_open = 0;
    state.ResumeTiming();
    const bool ran = tab.act(34);
    state.PauseTiming();
    dispatchMs = tab.dispatchMs;
    turns = tab.turns;
    longestTurnMs = tab.longestTurnMs;
    applyTurnMs = tab.applyTurnMs;
    // The shown statement is the last one; it is committed only when the whole run is.
    const db::Response& shown = tab.c->snapshots[0][app::kViewData];
    if (!ran || shown.Status != "committed") {
      state.SkipWithError(("not committed: " + shown.Status + " " + shown.Error).c_str());
      break;
    }
    state.ResumeTiming();
  }
  state.counters["review_ms"] = reviewMs;
  state.counters["dispatch_ms"] = dispatchMs;
  state.counters["turns"] = turns;
  state.counters["longest_turn_ms"] = longestTurnMs;
  state.counters["apply_turn_ms"] = applyTurnMs;
  Rate(state);
}

// A confirmed run of the script on a fresh SQLite table: its statements and its result.
struct confirmedRun {
  std::vector<db::ScriptStatement> statements = Statements(kSQLite);
  db::ScriptResult result;
  confirmedRun() {
    Reset(kSQLite);
    auto w = Open(kSQLite);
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
  Reset(kSQLite);
  auto w = Open(kSQLite);
  db::ScriptResult result =
      db::runScript(*w, Context::Background(), Statements(kSQLite), true, false);
  app::driver d;
  app::conn c;
  d.audit = std::make_unique<desktop::audit::Log>(Dir() / "audit-only.jsonl");
  for (auto _ : state) app::recordScriptAudit(d, c, "user", "write", result.Statements);
}

// Each engine's run, three times (a run of 10,000 statements on a server takes about a second).
void PerEngine(benchmark::internal::Benchmark* b) {
  b->Arg(kSQLite)->Arg(kPostgres)->Arg(kMariaDB)->ArgName("engine");
  b->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}
BENCHMARK(BM_ClickToCommitted)->Apply(PerEngine);
BENCHMARK(BM_CommandLine)->Apply(PerEngine);
BENCHMARK(BM_Review)->Apply(PerEngine);
BENCHMARK(BM_Run)->Apply(PerEngine);
BENCHMARK(BM_PrepareRunCompletion)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ApplyRunCompletion)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ScriptAudit)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
