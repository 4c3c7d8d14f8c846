// CSV import throughput: one file of 1,000,000 rows × 4 columns imported into an empty table of
// SQLite, PostgreSQL and MariaDB (rows per second), beside what a user would run instead on the
// same file: the sqlite3 shell's .import, psql's \copy and mariadb's LOAD DATA LOCAL INFILE.
// The server parts need scripts/servers/up (VANTEL_TEST_PG_URL, VANTEL_TEST_MARIADB_URL).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/peak_rss.h"
#include "../support/run_quiet.h"
#include "../support/temp_folder.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/config.h"
#include "dbclient/transfer/import_run.h"

namespace {

using namespace vantel;
using namespace vantel::db;

// All benchmarks load the same generated CSV file, each time into a newly made table. importInto
// drives the workspace imports and takes the way to make the table as a callback; cliLoad and
// BM_Sqlite3Import drive the client programs. Making the table is excluded by pausing the timer,
// and so is connecting the workspace, while a client program's start and connection count towards
// its time. For the servers, one flag selects PostgreSQL or MariaDB throughout.
constexpr int kRows = 1'000'000;
constexpr const char* kTable = "vantel_import_bench";

const std::filesystem::path& benchDir() { return bench::TempFolder("vantel-import-bench"); }

// Written once, on the first call, and then reused. The stream is closed when the lambda returns,
// so the file is complete before a caller gets its path.
const std::string& csvFile() {
  static const std::string file = [] {
    const auto f = benchDir() / "rows.csv";
    std::ofstream out(f, std::ios::binary);
    out << "id,name,price,note\n";
    for (int i = 1; i <= kRows; ++i) {
      // No field contains a comma, quote or line break, so nothing needs quoting. Row 1234 reads
      // 1234,name 1234,234.25,note text 70.
      out << i << ",name " << i << ',' << (i % 1000) << ".25,note text " << (i % 97) << '\n';
    }
    return f.string();
  }();
  return file;
}

ImportPlan planFor(const std::string& table) {
  ImportPlan p;
  p.Table = table;
  p.Path = csvFile();
  p.Fields = 4;
  // Source and Columns belong together by position: CSV field 0 goes to id, field 3 to note.
  // Fields is the number of fields in each line of csvFile.
  p.Source = {0, 1, 2, 3};
  p.Columns = {"id", "name", "price", "note"};
  p.Batch = 5'000;
  return p;
}

// Paused time does not count: 2 iterations with 8 s of timed work show 250,000 rows/s.
void rate(benchmark::State& state) {
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

// Connects, turns Writing mode on and imports the file into `table` each iteration, after
// `reset` (untimed) empties it.
template <typename Reset>
void importInto(benchmark::State& state, const std::string& target, const std::string& table,
                Reset reset) {
  for (auto _ : state) {
    state.PauseTiming();
    // The reset has to come before the connection, since sqliteTable deletes the database file and
    // makes a new one; a workspace opened earlier could be left on the deleted file.
    if (!reset()) {
      state.SkipWithError("could not make the table");
      return;
    }
    Workspace w;
    Request connect;
    connect.Action = "connect";
    connect.Path = target;
    Request on;
    on.Action = "write_mode";
    on.WriteMode = true;
    // The second request is sent only if the first succeeded, because write mode is switched on
    // for the connection just made.
    if (!w.Execute(Context::Background(), nullptr, connect).Error.empty() ||
        !w.Execute(Context::Background(), nullptr, on).Error.empty()) {
      state.SkipWithError("cannot connect");
      return;
    }
    state.ResumeTiming();
    // Progress starts anew with each iteration, so Committed can be compared with the rows of a
    // single import.
    ImportProgress progress;
    auto r = ImportCSV(Context::Background(), w, &progress, planFor(table));
    if (!r || progress.Committed.load() != kRows) {
      state.SkipWithError(r ? "short import" : r.error().message().c_str());
      return;
    }
    // Closing is not timed. The timer must run again before the iteration ends, as the next one
    // starts by pausing it.
    state.PauseTiming();
    (void)w.Close();
    state.ResumeTiming();
  }
  rate(state);
  state.counters["peak_MiB"] = bench::selfPeakMiB();
}

// SQLite: a new file each iteration.
std::string sqliteFile() { return (benchDir() / "items.db").string(); }
bool sqliteTable() {
  // Removing a file that does not exist is no error, which covers the first iteration.
  std::filesystem::remove(sqliteFile());
  return bench::RunQuiet({"sqlite3", sqliteFile(),
                          "CREATE TABLE items (id INTEGER, name TEXT, price REAL, note TEXT);"},
                         {});
}

void BM_ImportSQLite(benchmark::State& state) {
  // Called only to create the file now. planFor asks for it inside the timed part, so without this
  // line the first import could include writing a million rows.
  csvFile();
  importInto(state, sqliteFile(), "items", sqliteTable);
}

void BM_Sqlite3Import(benchmark::State& state) {
  const std::string file = csvFile();
  for (auto _ : state) {
    state.PauseTiming();
    const bool made = sqliteTable();
    state.ResumeTiming();
    // The table already exists, so .import would take the header for data; --skip 1 passes over
    // it.
    if (!made || !bench::RunQuiet(
                     {"sqlite3", sqliteFile(), ".import --csv --skip 1 " + file + " items"}, {})) {
      state.SkipWithError("sqlite3 failed");
      return;
    }
  }
  rate(state);
}

const char* serverURL(const char* env) {
  const char* v = std::getenv(env);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

// psql or mariadb running `sql` against the test server.
bool serverCli(bool pg, const std::string& sql, bool localInfile = false) {
  // Config splits the test URL into the host, port, user and database that the client programs
  // take as separate options. The variable must be set: importServer and cliLoad check that before
  // they get here.
  Config c;
  c.Path = serverURL(pg ? "VANTEL_TEST_PG_URL" : "VANTEL_TEST_MARIADB_URL");
  auto loc = c.locator();
  if (!loc || !loc->URL) return false;
  const connectionURL& u = *loc->URL;
  if (pg) {
    // The password travels in the environment, which keeps it out of the argument list that
    // process listings show.
    return bench::RunQuiet({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", u.Host, "-p", u.Port,
                            "-U", u.User, "-d", u.Database, "-c", sql},
                           {"PGPASSWORD=" + u.Password});
  }
  // The client accepts --no-defaults only as its first option, so anything new has to go after it.
  std::vector<std::string> argv = {"mariadb", "--no-defaults", "-h", u.Host,
                                   "-P",      u.Port,          "-u", u.User};
  // LOAD DATA LOCAL has to be allowed on the client side as well. The flag has no effect for psql,
  // which has returned above.
  if (localInfile) argv.push_back("--local-infile=1");
  argv.push_back(u.Database);
  argv.push_back("-e");
  argv.push_back(sql);
  return bench::RunQuiet(argv, {"MYSQL_PWD=" + u.Password});
}

bool serverTable(bool pg) {
  // DROP TABLE IF EXISTS raises a notice in PostgreSQL when there is no table; the setting
  // silences it and is not known to MariaDB.
  return serverCli(pg, std::string(pg ? "SET client_min_messages = warning; " : "") +
                           "DROP TABLE IF EXISTS " + kTable + "; CREATE TABLE " + kTable +
                           " (id int, name text, price decimal(10,2), note text);");
}

void importServer(benchmark::State& state, bool pg) {
  const char* url = serverURL(pg ? "VANTEL_TEST_PG_URL" : "VANTEL_TEST_MARIADB_URL");
  if (url == nullptr) {
    state.SkipWithError("test server not running");
    return;
  }
  csvFile();
  // The URL is parsed here just for the database name, which qualifies the MariaDB table. With a
  // database named demo the result is `demo`.`vantel_import_bench`; PostgreSQL uses the public
  // schema instead.
  Config c;
  c.Path = url;
  auto loc = c.locator();
  const std::string database = loc && loc->URL ? loc->URL->Database : "";
  const std::string table =
      pg ? std::string("\"public\".\"") + kTable + "\"" : "`" + database + "`.`" + kTable + "`";
  importInto(state, url, table, [pg] { return serverTable(pg); });
  // A skip inside importInto returns only from that function, so the table is dropped in that case
  // too.
  serverCli(pg, std::string("DROP TABLE IF EXISTS ") + kTable + ";");
}

void cliLoad(benchmark::State& state, bool pg) {
  if (serverURL(pg ? "VANTEL_TEST_PG_URL" : "VANTEL_TEST_MARIADB_URL") == nullptr) {
    state.SkipWithError("test server not running");
    return;
  }
  const std::string file = csvFile();
  // Both commands have the client read the file, and both pass over its header line. LOAD DATA
  // splits fields at tabs by default, so the comma must be named; its default line end already
  // matches the file.
  const std::string sql = pg ? std::string("\\copy ") + kTable + " FROM '" + file + "' CSV HEADER"
                             : std::string("LOAD DATA LOCAL INFILE '") + file + "' INTO TABLE " +
                                   kTable + " FIELDS TERMINATED BY ',' IGNORE 1 LINES";
  for (auto _ : state) {
    state.PauseTiming();
    const bool made = serverTable(pg);
    state.ResumeTiming();
    if (!made || !serverCli(pg, sql, true)) {
      state.SkipWithError("client program failed");
      return;
    }
  }
  rate(state);
  serverCli(pg, std::string("DROP TABLE IF EXISTS ") + kTable + ";");
}

void BM_ImportPostgres(benchmark::State& state) { importServer(state, true); }
void BM_PsqlCopy(benchmark::State& state) { cliLoad(state, true); }
void BM_ImportMariaDB(benchmark::State& state) { importServer(state, false); }
void BM_MariaDBLoadData(benchmark::State& state) { cliLoad(state, false); }

// Each iteration makes and fills a new table, so the fixed counts also limit how much untimed
// setup is repeated.
BENCHMARK(BM_ImportSQLite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Sqlite3Import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportPostgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PsqlCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImportMariaDB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_MariaDBLoadData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
