// What references cost: a 200-row PostgreSQL browse of a table with a foreign key (its answer
// carries the references) against the references read alone and against psql reading the same
// page; the ER diagram of a 128-table SQLite file (one foreign-key read per table) against one
// database-wide foreign-key read of the same file and against sqlite3 running that read. Needs
// the PostgreSQL server of scripts/servers/up (VANTEL_TEST_PG_URL) for the PostgreSQL ones;
// skipped without it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../support/run_quiet.h"
#include "dbclient/catalog/er_diagram.h"
#include "dbclient/catalog/references.h"
#include "dbclient/core/catalog_seam.h"
#include "dbclient/core/session.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/config.h"

namespace {

using namespace vantel;
using namespace vantel::db;

const Context& bg() {
  static const Context ctx = Context::Background();
  return ctx;
}

Status connect(Workspace& w, const std::string& path) {
  Request r;
  r.Action = "connect";
  r.Path = path;
  Response answer = w.Execute(bg(), nullptr, r);
  if (!answer.Error.empty()) return Fail(answer.Error);
  return Ok();
}

// customers (200 rows) and orders (200 rows, each referring to a customer) in a schema of this
// process in the test database, written through Writing mode and dropped at exit.
struct shopSchema {
  std::string url, schema, error;
  shopSchema() {
    const char* b = std::getenv("VANTEL_TEST_PG_URL");
    if (b == nullptr || *b == '\0') {
      error = "test server not running";
      return;
    }
    url = b;
    schema = "vantel_refbench_" + std::to_string(::getpid());
    error = run(
        {"CREATE SCHEMA " + schema,
         "CREATE TABLE " + schema + ".customers (id int PRIMARY KEY, name text)",
         "CREATE TABLE " + schema + ".orders (id int PRIMARY KEY, customer_id int REFERENCES " +
             schema + ".customers (id), note text)",
         "INSERT INTO " + schema + ".customers SELECT i, 'c' || i FROM generate_series(1, 200) i",
         "INSERT INTO " + schema +
             ".orders SELECT i, i, 'order ' || i FROM generate_series(1, 200) i"});
  }
  ~shopSchema() {
    if (error.empty()) (void)run({"DROP SCHEMA " + schema + " CASCADE"});
  }
  std::string run(const std::vector<std::string>& statements) const {
    Workspace w;
    if (Status s = connect(w, url); !s) return s.error().message();
    Request on;
    on.Action = "write_mode";
    on.WriteMode = true;
    if (Response r = w.Execute(bg(), nullptr, on); !r.Error.empty()) return r.Error;
    for (const std::string& sql : statements) {
      if (auto done = w.writer()->Exec(bg(), sql, {}); !done) return done.error().message();
    }
    (void)w.Close();
    return {};
  }
  std::string orders() const { return "\"" + schema + "\".\"orders\""; }
};

shopSchema& shop() {
  static shopSchema s;
  return s;
}

Request browse(const std::string& table) {
  Request r;
  r.Action = "browse";
  r.Table = table;
  r.Refresh = true;  // read afresh every time, never from the dataset cache
  return r;
}

void BM_BrowseWithReferencesPostgres(benchmark::State& state) {
  shopSchema& s = shop();
  Workspace w;
  if (!s.error.empty() || !connect(w, s.url)) {
    state.SkipWithError(s.error.empty() ? "connect failed" : s.error.c_str());
    return;
  }
  const Request r = browse(s.orders());
  for (auto _ : state) {
    Response page = w.Execute(bg(), nullptr, r);
    if (!page.Error.empty() || page.Rows.size() != 200 || page.References.size() != 1) {
      state.SkipWithError("unexpected page");
      break;
    }
  }
  (void)w.Close();
}
BENCHMARK(BM_BrowseWithReferencesPostgres)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part of the browse above that the references take.
void BM_ReferencesOfAPagePostgres(benchmark::State& state) {
  shopSchema& s = shop();
  Workspace w;
  if (!s.error.empty() || !connect(w, s.url)) {
    state.SkipWithError(s.error.empty() ? "connect failed" : s.error.c_str());
    return;
  }
  Response page = w.Execute(bg(), nullptr, browse(s.orders()));
  for (auto _ : state) {
    auto refs = references(w, bg(), s.orders(), page.Columns);
    if (refs.size() != 1) {
      state.SkipWithError("unexpected references");
      break;
    }
  }
  (void)w.Close();
}
BENCHMARK(BM_ReferencesOfAPagePostgres)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PsqlPage(benchmark::State& state) {
  shopSchema& s = shop();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  Config c;
  c.Path = s.url;
  auto loc = c.locator();
  const connectionURL& u = *loc->URL;
  const std::string sql = "SELECT * FROM " + s.orders() + " ORDER BY id LIMIT 201 OFFSET 0";
  for (auto _ : state) {
    if (!bench::RunQuiet(
            {"psql", "-At", "-h", u.Host, "-p", u.Port, "-U", u.User, "-d", u.Database, "-c", sql},
            {"PGPASSWORD=" + u.Password})) {
      state.SkipWithError("psql failed");
      break;
    }
  }
}
BENCHMARK(BM_PsqlPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// A SQLite file of 128 tables, each but the first referring to the one before.
struct chainFile {
  std::filesystem::path path;
  std::string error;
  chainFile() {
    path = std::filesystem::temp_directory_path() /
           ("vantel_erbench_" + std::to_string(::getpid()) + ".db");
    std::filesystem::remove(path);
    std::string sql = "CREATE TABLE t0 (id INTEGER PRIMARY KEY);";
    for (int i = 1; i < 128; ++i) {
      sql += "CREATE TABLE t" + std::to_string(i) + " (id INTEGER PRIMARY KEY, up INTEGER " +
             "REFERENCES t" + std::to_string(i - 1) + " (id));";
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db);
    }
    sqlite3_close(db);
  }
  ~chainFile() { std::filesystem::remove(path); }
};

chainFile& chain() {
  static chainFile f;
  return f;
}

void BM_ERDiagramSQLite128(benchmark::State& state) {
  chainFile& f = chain();
  Workspace w;
  if (!f.error.empty() || !connect(w, f.path.string())) {
    state.SkipWithError(f.error.empty() ? "connect failed" : f.error.c_str());
    return;
  }
  for (auto _ : state) {
    auto g = ERDiagram(w, bg());
    if (!g || g->Nodes.size() != 128 || g->Edges.size() != 127) {
      state.SkipWithError("unexpected diagram");
      break;
    }
  }
  (void)w.Close();
}
BENCHMARK(BM_ERDiagramSQLite128)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeclaredForeignKeysSQLite128(benchmark::State& state) {
  chainFile& f = chain();
  Workspace w;
  if (!f.error.empty() || !connect(w, f.path.string())) {
    state.SkipWithError(f.error.empty() ? "connect failed" : f.error.c_str());
    return;
  }
  for (auto _ : state) {
    Response keys = DeclaredForeignKeys(w, bg());
    if (!keys.Error.empty() || keys.Rows.size() != 127) {
      state.SkipWithError("unexpected key list");
      break;
    }
  }
  (void)w.Close();
}
BENCHMARK(BM_DeclaredForeignKeysSQLite128)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite3DeclaredForeignKeys128(benchmark::State& state) {
  chainFile& f = chain();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  const std::string sql =
      "SELECT 'main', m.name, 'main', f.\"table\", group_concat(f.\"from\"), "
      "group_concat(f.\"to\") FROM sqlite_schema m JOIN pragma_foreign_key_list(m.name) f "
      "WHERE m.type = 'table' GROUP BY m.name, f.id LIMIT 5000";
  for (auto _ : state) {
    if (!bench::RunQuiet({"sqlite3", "-readonly", f.path.string(), sql}, {})) {
      state.SkipWithError("sqlite3 failed");
      break;
    }
  }
}
BENCHMARK(BM_Sqlite3DeclaredForeignKeys128)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
