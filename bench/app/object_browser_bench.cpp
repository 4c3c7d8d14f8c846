// The Explorer's object tree of a PostgreSQL schema with 1,000 functions and 200 tables (and
// one object of every other kind): the time from a reset until all six object lists are
// loaded, the driver turning at 60 Hz on a headless app on its open connection, against psql
// running the same catalog statements (the groups, then each list) back to back in an open
// session (a psql running only SELECT 1 taken off). Needs the PostgreSQL
// server of scripts/servers/up (VANTEL_TEST_PG_URL); skipped without it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/explorer/explorer.h"
#include "app/loop/completion_apply.h"
#include "app/loop/driver.h"
#include "app/loop/explorer_calls.h"
#include "app/loop/requests.h"
#include "app/results/grid_bridge.h"
#include "dbclient/catalog/catalog_objects.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/driver.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "support/run_quiet.h"

namespace {

using namespace vantel;
using namespace vantel::app;

// kFunctions is also the length the function list must have after each load, so the setup has to
// create exactly that many.
constexpr int kFunctions = 1'000, kTables = 200;
constexpr auto kFrame = std::chrono::microseconds(16'667);

// Each call opens its own connection, so the url decides where the statement runs: the base url
// for creating and dropping the database, the new database's url for its objects.
Status rawExec(const std::string& url, const std::string& sql) {
  db::connectTarget t;
  t.url = url;
  t.role = db::connRole::writer;
  auto conn = db::driverFor("postgres")->connect(Context::Background(), t);
  if (!conn) return Fail(std::move(conn).error());
  if (auto r = (*conn)->exec(sql, {}); !r) return Fail(std::move(r).error());
  return Ok();
}

// A database of this process whose schema app holds the objects, dropped at exit.
struct schemaDatabase {
  // A non-empty error makes both benchmarks skip. The name stays empty when no server is given,
  // which tells the destructor there is nothing to drop.
  std::string base, name, url, error;
  schemaDatabase() {
    const char* b = std::getenv("VANTEL_TEST_PG_URL");
    if (b == nullptr || *b == '\0') {
      error = "test server not running";
      return;
    }
    base = b;
    name = "vantel_explorerbench_" + std::to_string(::getpid());
    // The search starts past "://", so it finds the slash before the database name. A base ending
    // in /postgres, in process 42, gives a url ending in /vantel_explorerbench_42; whatever
    // followed that slash is dropped.
    url = base.substr(0, base.find('/', base.find("://") + 3) + 1) + name;
    // 1,000 - 1 = 999 functions, f1 to f999; app.stamp brings the list to 1,000.
    const std::string plain = std::to_string(kFunctions - 1);  // the trigger's is the last
    const char* steps[] = {
        "CREATE SCHEMA app",
        "CREATE SEQUENCE app.numbers",
        "CREATE TYPE app.mood AS ENUM ('sad', 'happy')",
        "CREATE PROCEDURE app.touch() LANGUAGE sql AS 'SELECT 1'",
        "CREATE FUNCTION app.stamp() RETURNS trigger LANGUAGE plpgsql AS "
        "'BEGIN RETURN NEW; END'",
    };
    // Process ids are reused, so a database left by an earlier run may have this name. From here
    // each step runs only while s is good, and s keeps the first failure.
    Status s = rawExec(base, "DROP DATABASE IF EXISTS " + name);
    if (s) s = rawExec(base, "CREATE DATABASE " + name);
    for (const char* step : steps)
      if (s) s = rawExec(url, step);
    if (s) {
      // One DO block creates all the functions on the server in a single call. The doubled quotes
      // become single ones inside the string that format receives.
      s = rawExec(url, "DO $$ BEGIN FOR i IN 1.." + plain +
                           " LOOP EXECUTE format('CREATE FUNCTION app.f%s(x int, y text) RETURNS "
                           "int LANGUAGE sql AS ''SELECT x''', i); END LOOP; END $$");
    }
    if (s) {
      s = rawExec(url, "DO $$ BEGIN FOR i IN 1.." + std::to_string(kTables) +
                           " LOOP EXECUTE format('CREATE TABLE app.t%s (id int PRIMARY KEY, v "
                           "text)', i); END LOOP; END $$");
    }
    // The trigger needs both app.t1 from the loop above and app.stamp from the steps, so it comes
    // after them.
    if (s)
      s = rawExec(url,
                  "CREATE TRIGGER stamped BEFORE INSERT ON app.t1 FOR EACH ROW "
                  "EXECUTE FUNCTION app.stamp()");
    if (s) s = rawExec(url, "CREATE MATERIALIZED VIEW app.totals AS SELECT count(*) FROM app.t1");
    if (!s) error = s.error().message();
  }
  ~schemaDatabase() {
    // FORCE ends sessions still connected to the database, which would otherwise make the drop
    // fail.
    if (!name.empty()) (void)rawExec(base, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  }
};

// Built on the first call and shared by both benchmarks, so the setup runs once and outside the
// timed loops.
schemaDatabase& database() {
  static schemaDatabase db;
  return db;
}

bool allListsLoaded(const gui_explorer& e) {
  for (const auto& list : e.lists)
    if (!list.loaded) return false;
  return true;
}

void BM_ExplorerListsAt60Hz(benchmark::State& state) {
  schemaDatabase& db = database();
  if (!db.error.empty()) {
    state.SkipWithError(db.error.c_str());
    return;
  }
  gui_init(nullptr, 0);
  {
    // The inner block destroys the driver before gui_destroy runs.
    driver d;
    d.app = gui_create_headless_app(0, 0);
    d.ui = hob_app_ui(d.app);
    installGridBridge(d);
    installCompletionApply(d);
    installRequestHooks(d);
    installObjectBrowser(d);
    d.history.emplace();
    d.screens.path = [&] { return db.url; };
    d.screens.query = [] { return std::string(); };
    d.screens.connection = [](gui_connection_form* f) { *f = gui_connection_form{}; };
    conn& c = makeSlot(d, 0);
    d.shown = d.slots[0];
    setSlotStatus(d, c, kStatusNew, "");
    gui_conn_use(0);
    d.hooks.dispatch(d, GUI_ACTION_OPEN_CONNECTION, c);
    // Both conditions matter: a finished request may still have its completion queued. After 5,000
    // turns, at least 10 s of sleeping, the loop gives up and the status check below reports it.
    for (int i = 0; i < 5000 && (c.runsRequest() || d.q.completions->size() > 0); ++i) {
      (void)turn(d);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    gui_explorer& e = gui_slot(0)->explorer;
    int64_t frames = 0;
    // There is no return here, because the cleanup below must still run; the skipped state makes
    // the timed loop do no iterations.
    if (!c.objects.client || gui_conn_status(0) != kStatusOpen) {
      state.SkipWithError("the connection did not open");
    }
    for (auto _ : state) {
      // The open connection's client is passed back in, so connecting is not part of the measured
      // time.
      resetObjectBrowser(c, c.objects.client);
      auto next = std::chrono::steady_clock::now();
      while (!allListsLoaded(e)) {
        auto end = turn(d);
        if (!end || ++frames % 1200 == 0) {  // 20 s at 60 Hz: something is wrong
          std::string why = "the lists never loaded:";
          for (const auto& list : e.lists) why += " " + std::to_string(list.loaded);
          why += " groups " + std::to_string(e.group_count) + " " + e.status;
          state.SkipWithError(why.c_str());
          break;
        }
        // The deadline is absolute, so a turn's own work counts towards its frame: a 5 ms turn
        // sleeps about 11.7 ms. The sleep also follows the turn that loads the last list, so three
        // turns measure as about 50 ms.
        next += kFrame;
        std::this_thread::sleep_until(next);
      }
      if (e.lists[db::kKindFunctions].count != kFunctions) {
        state.SkipWithError("unexpected function list");
        break;
      }
    }
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
    closeAllSlots(d);
    hob_app_destroy(d.app);
  }
  gui_destroy();
}
// Real time is needed because most of a frame is sleep, which CPU time would leave out.
BENCHMARK(BM_ExplorerListsAt60Hz)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same statements in an open psql session: the groups, then the six lists, less a psql that
// runs only SELECT 1 (its start, TLS and login).
void BM_PsqlCatalogStatements(benchmark::State& state) {
  schemaDatabase& db = database();
  if (!db.error.empty()) {
    state.SkipWithError(db.error.c_str());
    return;
  }
  db::Config c;
  c.Path = db.url;
  auto loc = c.locator();
  // u refers into loc, so loc must stay alive as long as u is used.
  const db::connectionURL& u = *loc->URL;
  const std::vector<std::string> connect = {"psql", "-X", "-At",  "-h", u.Host,    "-p",
                                            u.Port, "-U", u.User, "-d", u.Database};
  std::vector<std::string> statements = {db::objectGroupsSQL("postgres")};
  for (int kind = 0; kind < 6; ++kind) {
    db::catalogStatement st = db::objectListSQL("postgres", kind);
    // Args[0] fills $1. Counting down replaces $10 before $1, which would otherwise match the
    // start of $10 and leave a stray 0.
    for (size_t i = st.Args.size(); i > 0; --i) {
      const std::string mark = "$" + std::to_string(i);
      const std::string literal = "'" + st.Args[i - 1].value_or("") + "'";
      for (size_t at = st.SQL.find(mark); at != std::string::npos; at = st.SQL.find(mark, at))
        st.SQL.replace(at, mark.size(), literal);
    }
    statements.push_back(st.SQL);
  }
  for (auto _ : state) {
    // The password goes through the environment, since psql takes none as an option. A negative
    // result means failure.
    const double ms = bench::SessionStatementsMs(connect, statements, {"PGPASSWORD=" + u.Password});
    if (ms < 0) {
      state.SkipWithError("psql failed");
      break;
    }
    // Manual time is given in seconds, so 250 ms is reported as 0.25.
    state.SetIterationTime(ms / 1000.0);
  }
}
BENCHMARK(BM_PsqlCatalogStatements)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
