// Catalog reads: the function list of a PostgreSQL database with 1,000 functions through
// Objects (0) on an open connection, against the same statement in an open psql session; and the
// allocations per row of catalogRows, on that list and on a SQLite file of 1,000 rows of three
// texts; page 4,000 of a 1,000,000-row table by keyset seek and by offset on SQLite and PostgreSQL.
// Needs the PostgreSQL server of scripts/servers/up (VANTEL_TEST_PG_URL) for the PostgreSQL ones;
// skipped without it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../support/alloc_count.h"
#include "../support/bench_env.h"
#include "../support/run_quiet.h"
#include "dbclient/catalog/catalog_objects.h"
#include "dbclient/catalog/filter_language.h"
#include "dbclient/core/client.h"
#include "dbclient/core/session.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/driver.h"

namespace {

using namespace vantel;
using namespace vantel::db;

// Sets the number of functions created, the size each listing must have and the rate reported for
// psql.
constexpr int kFunctions = 1'000;

using bench::Env;

// Runs one statement on a connection of its own. That lets the callers below switch databases
// between statements, which PostgreSQL can't do within a connection, and the first failure comes
// back as the Status.
Status rawExec(const std::string& url, const std::string& sql) {
  connectTarget t;
  t.url = url;
  t.role = connRole::writer;
  auto conn = driverFor("postgres")->connect(Context::Background(), t);
  if (!conn) return Fail(std::move(conn).error());
  if (auto r = (*conn)->exec(sql, {}); !r) return Fail(std::move(r).error());
  return Ok();
}

// A database of this process with kFunctions functions in schema app, dropped at exit.
struct functionDatabase {
  // An empty error means the database is ready. name stays empty when there is no server, which
  // tells the destructor that there is nothing to drop.
  std::string base, name, url, error;
  functionDatabase() {
    const char* b = Env("VANTEL_TEST_PG_URL");
    if (b == nullptr) {
      error = "test server not running";
      return;
    }
    base = b;
    // The process id keeps runs at the same time apart; a leftover from an older process with the
    // same id is dropped first.
    name = "vantel_catbench_" + std::to_string(::getpid());
    url = base.substr(0, base.find('/', base.find("://") + 3) + 1) + name;
    // Each step runs only if the one before succeeded, so s ends up holding the first failure.
    // Dropping and creating go through base, because a database can't be dropped from a connection
    // to itself.
    Status s = rawExec(base, "DROP DATABASE IF EXISTS " + name);
    if (s) s = rawExec(base, "CREATE DATABASE " + name);
    if (s) s = rawExec(url, "CREATE SCHEMA app");
    if (s) {
      // A DO block makes all the functions in one round trip. format puts i into the name, giving
      // app.f1 to app.f1000, and the doubled quotes turn into the single quotes around the body
      // SELECT x.
      s = rawExec(url, "DO $$ BEGIN FOR i IN 1.." + std::to_string(kFunctions) +
                           " LOOP EXECUTE format('CREATE FUNCTION app.f%s(x int, y text) RETURNS "
                           "int LANGUAGE sql AS ''SELECT x''', i); END LOOP; END $$");
    }
    if (!s) error = s.error().message();
  }
  ~functionDatabase() {
    // FORCE ends connections that are still open to the database, which would otherwise make the
    // drop fail.
    if (!name.empty()) (void)rawExec(base, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  }
};

functionDatabase& functions() {
  // Built at the first call and shared by both function-list benchmarks. A failed setup is kept
  // too, so each of them skips with the same message and doesn't try again.
  static functionDatabase db;
  return db;
}

// On failure the benchmark is already marked as skipped and the result is null, so a caller only
// has to return.
std::shared_ptr<Client> openClient(benchmark::State& state, const std::string& path) {
  Config c;
  c.Path = path;
  auto client = Client::Open(Context::Background(), c);
  if (!client) {
    state.SkipWithError(client.error().message().c_str());
    return nullptr;
  }
  return *client;
}

void BM_ObjectsPostgres(benchmark::State& state) {
  functionDatabase& db = functions();
  if (!db.error.empty()) {
    state.SkipWithError(db.error.c_str());
    return;
  }
  // Connecting and logging in happen before the loop and before the allocation reading, so neither
  // is counted.
  auto client = openClient(state, db.url);
  if (!client) return;
  int64_t objects = 0;
  const int64_t before = bench::Allocations();
  for (auto _ : state) {
    auto list = Objects(*client, Context::Background(), kKindFunctions);
    // A short or cut-off list would look faster than it is, so only the full 1,000 counts as a
    // result. Leaving by break still reaches the Close at the end.
    if (!list || list->Objects.size() != kFunctions || list->Limited) {
      state.SkipWithError("unexpected function list");
      break;
    }
    objects += static_cast<int64_t>(list->Objects.size());
  }
  state.counters["objects_per_s"] =
      benchmark::Counter(static_cast<double>(objects), benchmark::Counter::kIsRate);
  // Divided by all objects listed: 50 iterations of 1,000 make 50,000, so this is the cost of one
  // function in the list, with the work done per call spread over it.
  state.counters["allocs_per_object"] =
      static_cast<double>(bench::Allocations() - before) / static_cast<double>(objects);
  (void)client->Close();
}
BENCHMARK(BM_ObjectsPostgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// The same statement in an open psql session: one psql runs it kPsqlRepeat times, less a psql
// that runs only SELECT 1 (start, TLS and login), per statement.
constexpr int kPsqlRepeat = 10;
void BM_PsqlObjects(benchmark::State& state) {
  functionDatabase& db = functions();
  if (!db.error.empty()) {
    state.SkipWithError(db.error.c_str());
    return;
  }
  Config c;
  c.Path = db.url;
  // psql gets the host, port, user and database as separate options, so the URL is taken apart
  // first.
  auto loc = c.locator();
  const connectionURL& u = *loc->URL;
  std::string sql = objectListSQL("postgres", kKindFunctions).SQL;
  // psql is sent plain text with nothing bound to it, so the first $1 is replaced by a literal.
  // replace throws std::out_of_range if the statement has no $1, so a change to the list's SQL
  // shows up here.
  sql.replace(sql.find("$1"), 2, "false");
  const std::vector<std::string> statements(kPsqlRepeat, sql);
  for (auto _ : state) {
    // The password goes in through PGPASSWORD, which spares psql a prompt and keeps it off the
    // command line. A negative time means failure.
    const double ms = bench::SessionStatementsMs(
        {"psql", "-X", "-At", "-h", u.Host, "-p", u.Port, "-U", u.User, "-d", u.Database},
        statements, {"PGPASSWORD=" + u.Password});
    if (ms < 0) {
      state.SkipWithError("psql failed");
      break;
    }
    // The time covers ten statements and the library wants seconds for one: 50 ms becomes 50 /
    // 1000 / 10 = 0.005 s.
    state.SetIterationTime(ms / 1000.0 / kPsqlRepeat);
  }
  state.counters["objects_per_s"] = benchmark::Counter(
      static_cast<double>(kFunctions), benchmark::Counter::kIsIterationInvariantRate);
}
// Manual time makes the library use the figure set above, without the start-up of the psql
// processes that its own clock would include.
BENCHMARK(BM_PsqlObjects)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// catalogRows alone over a local file: 1,000 rows of three short texts.
void BM_CatalogRowsSQLite(benchmark::State& state) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("vantel_catbench_" + std::to_string(::getpid()) + ".db");
  sqlite3* raw = nullptr;
  sqlite3_open(file.c_str(), &raw);
  // Rows look like 'schema', 'function_1(integer)', 1, so the middle text differs from row to row
  // while the first stays the same.
  sqlite3_exec(raw,
               "CREATE TABLE t (a, b, c);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
               " INSERT INTO t SELECT 'schema', 'function_' || i || '(integer)', i FROM n;",
               nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  auto client = openClient(state, file.string());
  if (!client) return;
  int64_t rows = 0;
  // Read after the client is open, so the allocations of opening it stay out of the per-row
  // figure.
  const int64_t before = bench::Allocations();
  for (auto _ : state) {
    Status s = catalogRead(*client, Context::Background(), [&](const Context& ctx, querier& q) {
      auto r = catalogRows(ctx, q, kCatalogRowLimit, "SELECT a, b, c FROM t", {});
      // The lambda has no written return type, so both of its returns must have the same one; the
      // failure is converted to Status by hand for that reason.
      if (!r) return Status(Fail(std::move(r).error()));
      rows += static_cast<int64_t>(r->rows.size());
      return Ok();
    });
    if (!s) state.SkipWithError(s.error().message().c_str());
  }
  // rows is a sum over all iterations, so a plain rate is enough; both figures below rest on that
  // same sum.
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.counters["allocs_per_row"] =
      static_cast<double>(bench::Allocations() - before) / static_cast<double>(rows);
  (void)client->Close();
  // Comes after Close, so the client no longer needs the file when it goes.
  std::filesystem::remove(file);
}
BENCHMARK(BM_CatalogRowsSQLite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The filter sync's work of one frame: 20 rules written as a condition and read back.
void BM_FilterBuildParse(benchmark::State& state) {
  std::vector<Column> columns = {{"id", "integer", {}, {}, {}, {}},
                                 {"name", "text", {}, {}, {}, {}}};
  std::vector<FilterRule> rules;
  // Ten turns of two rules make the 20 checked below. The texts, such as "it's 3%", carry an
  // apostrophe, so writing and reading back must also deal with quoting.
  for (int i = 0; i < 10; ++i) {
    rules.push_back({"id", ">=", std::to_string(i)});
    rules.push_back({"name", "LIKE", "it's " + std::to_string(i) + "%"});
  }
  const int64_t before = bench::Allocations();
  for (auto _ : state) {
    auto text = BuildFilter(rules, false, columns, "postgres");
    ParsedFilter back = ParseFilter(*text, columns, "postgres");
    // Checks that the text was understood and that no rule was lost or split; the values
    // themselves aren't compared.
    if (!back.Ok || back.Rules.size() != 20) state.SkipWithError("no round trip");
    benchmark::DoNotOptimize(back);
  }
  // One iteration stands for one frame, so dividing by the iterations gives the allocations per
  // frame.
  state.counters["allocs_per_frame"] =
      static_cast<double>(bench::Allocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FilterBuildParse)->Unit(benchmark::kMicrosecond);

// Reads one 201-row page statement on a read-only session of the client, then closes it.
void readPage(benchmark::State& state, Client& client, const std::string& sql) {
  // Opened once for all iterations, so the loop times the statement and the delivery of its rows,
  // not the making of a session.
  auto session = client.openSession(Context::Background(), false);
  if (!session) {
    state.SkipWithError(session.error().message().c_str());
    return;
  }
  Statement st;
  st.SQL = sql;
  for (auto _ : state) {
    int64_t rows = 0;
    // Rows arrive through the callback in events, possibly several for one statement, so they are
    // added up. The counter starts at zero in each iteration.
    auto r = (*session)->query(
        Context::Background(), false, Duration::zero(),
        [&rows](const Context&, Event& e) {
          rows += static_cast<int64_t>(e.Rows.size());
          return Ok();
        },
        st);
    // Both forms of the page must return exactly the ids 800001 to 800201; another count means the
    // two no longer read the same page.
    if (!r || rows != 201) state.SkipWithError("page read failed");
  }
  (void)client.Close();
}

// Page 4,000 of a 1,000,000-row SQLite table: the keyset seek against the offset window.
void pageOf(benchmark::State& state, bool keyset) {
  // The library may call a benchmark function several times while it looks for an iteration count,
  // and two benchmarks share the table. The static makes the million rows only once.
  static const std::filesystem::path file = [] {
    const auto f = std::filesystem::temp_directory_path() /
                   ("vantel_pagebench_" + std::to_string(::getpid()) + ".db");
    sqlite3* raw = nullptr;
    sqlite3_open(f.c_str(), &raw);
    sqlite3_exec(raw,
                 "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                 "1000000) INSERT INTO t SELECT i, 'row ' || i FROM n;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    // atexit takes a plain function pointer, so the lambda can't capture f and has to build the
    // path again. The two expressions must stay the same or the file is left behind.
    std::atexit([] {
      std::filesystem::remove(std::filesystem::temp_directory_path() /
                              ("vantel_pagebench_" + std::to_string(::getpid()) + ".db"));
    });
    return f;
  }();
  auto client = openClient(state, file.string());
  if (!client) return;
  // The ids run from 1 to 1,000,000 without gaps, so "id > 800000" and OFFSET 800000 skip the same
  // rows. The first goes straight to its place in the primary key, while the second steps over
  // 800,000 rows first. Deleting rows from the table would make the two pages differ.
  readPage(state, *client,
           keyset ? "SELECT * FROM \"t\" WHERE \"id\" > 800000 ORDER BY \"id\" ASC LIMIT 201"
                  : "SELECT * FROM \"t\" ORDER BY \"id\" ASC LIMIT 201 OFFSET 800000");
}
void BM_PageKeysetSQLite(benchmark::State& s) { pageOf(s, true); }
void BM_PageOffsetSQLite(benchmark::State& s) { pageOf(s, false); }
BENCHMARK(BM_PageKeysetSQLite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageOffsetSQLite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same page of a 1,000,000-row PostgreSQL table in the test database, dropped at exit.
struct pageTable {
  // Follows the same rule as functionDatabase: an empty error means ready, and an empty name means
  // nothing to drop.
  std::string url, name, error;
  pageTable() {
    const char* b = Env("VANTEL_TEST_PG_URL");
    if (b == nullptr) {
      error = "test server not running";
      return;
    }
    // Used unchanged, since this makes a table inside the test database and not a database of its
    // own; the process id in the name keeps it apart from other runs.
    url = b;
    name = "vantel_pagebench_" + std::to_string(::getpid());
    Status s = rawExec(url, "DROP TABLE IF EXISTS " + name);
    if (s) s = rawExec(url, "CREATE TABLE " + name + " (id int PRIMARY KEY, v text)");
    if (s) {
      s = rawExec(
          url, "INSERT INTO " + name + " SELECT i, 'row ' || i FROM generate_series(1, 1000000) i");
    }
    // Gives the planner statistics on the new rows at once, so its plans don't depend on whether
    // autovacuum has come by yet.
    if (s) s = rawExec(url, "ANALYZE " + name);
    if (!s) error = s.error().message();
  }
  ~pageTable() {
    if (!name.empty()) (void)rawExec(url, "DROP TABLE IF EXISTS " + name);
  }
};

void pageOfPostgres(benchmark::State& state, bool keyset) {
  // Filled at the first call and kept until the program exits, so the keyset and offset benchmarks
  // read one table and repeated calls don't load it again.
  static pageTable table;
  if (!table.error.empty()) {
    state.SkipWithError(table.error.c_str());
    return;
  }
  auto client = openClient(state, table.url);
  if (!client) return;
  // The table is created without a schema, so the connection's search_path must lead to public for
  // this name to find it. Its name has only lower-case letters, digits and underscores, so the
  // quoted form here matches the unquoted one used to create it.
  const std::string t = "\"public\".\"" + table.name + "\"";
  readPage(state, *client,
           keyset ? "SELECT * FROM " + t + " WHERE \"id\" > 800000 ORDER BY \"id\" ASC LIMIT 201"
                  : "SELECT * FROM " + t + " ORDER BY \"id\" ASC LIMIT 201 OFFSET 800000");
}
void BM_PageKeysetPostgres(benchmark::State& s) { pageOfPostgres(s, true); }
void BM_PageOffsetPostgres(benchmark::State& s) { pageOfPostgres(s, false); }
// The server does the seeking or skipping in another process, so wall time is needed to see the
// difference between the two.
BENCHMARK(BM_PageKeysetPostgres)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageOffsetPostgres)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
