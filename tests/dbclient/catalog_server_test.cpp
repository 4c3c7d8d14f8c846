// The catalog reads against the PostgreSQL and MariaDB servers of scripts/test, each in a
// database of its own: object lists at their bound, object groups, descriptions and rebuilt
// definitions, the catalog views through Execute, database lists, and catalog reads that fail
// or are cut short leaving no open transaction behind.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "dbclient/catalog/catalog_objects.h"
#include "dbclient/catalog/cell_literals.h"
#include "dbclient/catalog/filter_language.h"
#include "dbclient/core/workspace.h"
#include "engine_cli.h"
#include "server_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using namespace testing;
using Props = std::vector<std::pair<std::string, std::string>>;

// A writer connection of the driver itself, past the Writing-mode checks, for fixtures
// (databases, users, functions).
class Raw {
 public:
  explicit Raw(const std::string& url) {
    Config c;
    c.Path = url;
    auto loc = c.locator();
    EXPECT_TRUE(loc.has_value());
    connectTarget t;
    t.url = url;
    t.role = connRole::writer;
    auto conn = driverFor(loc->URL->Engine->ID)->connect(Context::Background(), t);
    EXPECT_TRUE(conn.has_value()) << (conn ? "" : conn.error().message());
    if (conn) conn_ = std::move(*conn);
  }
  void operator()(const std::string& sql) {
    ASSERT_TRUE(conn_);
    auto r = conn_->exec(sql, {});
    ASSERT_TRUE(r.has_value()) << sql.substr(0, 200) << ": " << r.error().message();
  }
  std::string Scalar(const std::string& sql) {
    auto rows = conn_->query(sql, {}, readOptions{.full = true, .readOnly = false});
    EXPECT_TRUE(rows.has_value()) << (rows ? "" : rows.error().message());
    if (!rows) return "<error>";
    Row row;
    int64_t clipped = 0;
    auto more = (*rows)->next(row, clipped);
    return more && *more && !row.empty() ? row[0].Data : "<none>";
  }

 private:
  std::unique_ptr<driverConn> conn_;
};

std::string WithUser(const std::string& url, const std::string& user, const std::string& pw) {
  const size_t scheme = url.find("://") + 3;
  return url.substr(0, scheme) + user + ":" + pw + url.substr(url.find('@'));
}

std::shared_ptr<Client> MustOpen(const std::string& url) {
  auto c = OpenURL(url);
  EXPECT_TRUE(c.has_value()) << ErrorOf(c);
  return c ? *c : nullptr;
}

std::string Prop(const ObjectDetail& d, const std::string& name) {
  for (const auto& [k, v] : d.Properties) {
    if (k == name) return v;
  }
  return "<absent>";
}

Response View(Workspace& w, const std::string& action, const std::string& table) {
  Request r;
  r.Action = action;
  r.Table = table;
  Response resp = w.Execute(Context::Background(), nullptr, r);
  EXPECT_EQ(resp.Error, "") << action << " " << table;
  EXPECT_EQ(resp.Query, w.metadataSQL(r));
  return resp;
}

constexpr const char* kNote =
    "Catalog visibility depends on privileges. Empty results do not prove absence; NULL means "
    "unknown or not applicable.";

// --- PostgreSQL ---

class CatalogPostgresTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* base = std::getenv("VANTEL_TEST_PG_URL");
    if (base == nullptr || *base == '\0') return;
    db_ = Unique("vantel_cat");
    Raw admin(base);
    admin("DROP DATABASE IF EXISTS " + db_);
    admin("CREATE DATABASE " + db_);
    url_ = WithDatabase(base, db_);
    Raw raw(url_);
    raw("CREATE SCHEMA app");
    raw("DO $$ BEGIN FOR i IN 1..1001 LOOP EXECUTE format("
        "'CREATE FUNCTION app.f%s(x int) RETURNS int LANGUAGE sql IMMUTABLE AS ''SELECT x''', i);"
        " END LOOP; END $$");
    raw("CREATE SCHEMA other");
    raw("CREATE TABLE other.t (a int, b int, CONSTRAINT two CHECK (a < b))");
    raw("CREATE TYPE other.mood AS ENUM ('sad', 'ok')");
    raw("CREATE TYPE other.pair AS (x int, y text)");
    raw("CREATE DOMAIN other.pos AS int NOT NULL CHECK (VALUE > 0)");
    raw("CREATE SEQUENCE other.s");
    raw("CREATE MATERIALIZED VIEW other.mv AS SELECT a FROM other.t");
    raw("CREATE AGGREGATE other.total(int) (sfunc = int4pl, stype = int)");
    raw("CREATE PROCEDURE other.p(a int) LANGUAGE sql AS 'SELECT 1'");
    raw("CREATE FUNCTION other.tf() RETURNS trigger LANGUAGE plpgsql AS "
        "'BEGIN RETURN NEW; END'");
    raw("CREATE TRIGGER tr BEFORE INSERT OR DELETE ON other.t FOR EACH ROW EXECUTE FUNCTION "
        "other.tf()");
    // About 70,000 bytes of two-byte characters, so that 60,000 may fall inside one.
    raw("CREATE FUNCTION other.long() RETURNS text LANGUAGE sql AS $body$ SELECT '" +
        [] {
          std::string s;
          for (int i = 0; i < 35'000; ++i) s += "\xC3\xA9";
          return s;
        }() +
        "' $body$");
  }
  static void TearDownTestSuite() {
    if (db_.empty()) return;
    Raw admin(std::getenv("VANTEL_TEST_PG_URL"));
    admin("DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE)");
  }
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
    client_ = MustOpen(url_);
    ASSERT_TRUE(client_);
  }
  void TearDown() override {
    if (client_) (void)client_->Close();
  }
  std::string Oid(const std::string& regexpr) {
    return Raw(url_).Scalar("SELECT " + regexpr + "::oid::text");
  }

  static inline std::string db_, url_;
  std::shared_ptr<Client> client_;
};

TEST_F(CatalogPostgresTest, FunctionListsAtTheirBound) {
  auto all = Objects(*client_, Context::Background(), kKindFunctions);
  ASSERT_TRUE(all.has_value()) << all.error().message();
  EXPECT_EQ(all->Objects.size(), 1000u);
  EXPECT_TRUE(all->Limited);
  EXPECT_EQ(all->Objects[0].Schema, "app");
  EXPECT_EQ(all->Objects[0].Name, "f1(x integer)");
  EXPECT_EQ(all->Objects[0].ID, Oid("'app.f1(int)'::regprocedure"));

  // 1,001 in app and total, tf and long in other: 1,004 functions. Without four of app's the
  // list holds exactly 1,000 and is whole.
  Raw raw(url_);
  for (int i = 998; i <= 1001; ++i) raw(fmt::format("DROP FUNCTION app.f{}(int)", i));
  auto whole = Objects(*client_, Context::Background(), kKindFunctions);
  for (int i = 998; i <= 1001; ++i) {
    raw(fmt::format("CREATE FUNCTION app.f{}(x int) RETURNS int LANGUAGE sql AS 'SELECT x'", i));
  }
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->Objects.size(), 1000u);
  EXPECT_FALSE(whole->Limited);

  auto procs = Objects(*client_, Context::Background(), kKindProcedures);
  ASSERT_TRUE(procs.has_value());
  EXPECT_EQ(procs->Objects, (std::vector<SchemaObject>{{"other", "p(IN a integer)",
                                                        Oid("'other.p(int)'::regprocedure")}}));
  auto triggers = Objects(*client_, Context::Background(), kKindTriggers);
  ASSERT_TRUE(triggers.has_value());
  ASSERT_EQ(triggers->Objects.size(), 1u);
  EXPECT_EQ(triggers->Objects[0].Name, "tr (t)");
}

TEST_F(CatalogPostgresTest, GroupsCountUserObjectsOnly) {
  auto groups = ObjectGroups(*client_, Context::Background());
  ASSERT_TRUE(groups.has_value()) << groups.error().message();
  // No system schema, no array types, no table or view row types; stand-alone composite,
  // enum and domain types count.
  EXPECT_EQ(*groups, (std::vector<ObjectGroup>{{"app", kKindFunctions, 1001},
                                               {"other", kKindFunctions, 3},
                                               {"other", kKindProcedures, 1},
                                               {"other", kKindTriggers, 1},
                                               {"other", kKindSequences, 1},
                                               {"other", kKindMaterializedViews, 1},
                                               {"other", kKindTypes, 3}}));
}

TEST_F(CatalogPostgresTest, DescriptionsOfRoutinesAndClippedDefinitions) {
  auto agg = DescribeObject(*client_, Context::Background(), kKindFunctions, "other",
                            "total(integer)", Oid("'other.total(int)'::regprocedure"));
  ASSERT_TRUE(agg.has_value()) << agg.error().message();
  EXPECT_EQ(Prop(*agg, "Kind"), "aggregate");
  EXPECT_EQ(Prop(*agg, "Arguments"), "integer");
  EXPECT_EQ(Prop(*agg, "Returns"), "integer");
  EXPECT_EQ(Prop(*agg, "Comment"), "<absent>");
  EXPECT_EQ(agg->Definition, "");
  EXPECT_EQ(agg->Note,
            "Aggregate and window functions have no CREATE FUNCTION text; see Arguments and "
            "Returns.");

  auto proc = DescribeObject(*client_, Context::Background(), kKindProcedures, "other", "p",
                             Oid("'other.p(int)'::regprocedure"));
  ASSERT_TRUE(proc.has_value());
  EXPECT_EQ(Prop(*proc, "Kind"), "procedure");
  EXPECT_EQ(Prop(*proc, "Returns"), "<absent>");
  EXPECT_EQ(Prop(*proc, "Volatility"), "<absent>");
  EXPECT_NE(proc->Definition.find("CREATE OR REPLACE PROCEDURE other.p(IN a integer)"),
            std::string::npos);

  const std::string oid = Oid("'other.long()'::regprocedure");
  const std::string full = Raw(url_).Scalar("SELECT pg_get_functiondef(" + oid + ")");
  ASSERT_GT(full.size(), 70'000u);
  auto big =
      DescribeObject(*client_, Context::Background(), kKindFunctions, "other", "long()", oid);
  ASSERT_TRUE(big.has_value());
  const std::string clip = "\n-- Definition clipped to 60,000 bytes.\n";
  ASSERT_TRUE(big->Definition.ends_with(clip));
  const std::string kept = big->Definition.substr(0, big->Definition.size() - clip.size());
  EXPECT_GE(kept.size(), 59'999u);
  EXPECT_LE(kept.size(), 60'000u);
  EXPECT_TRUE(ValidUTF8(kept));
  EXPECT_EQ(kept, CutUTF8(full, 60'000));

  auto gone =
      DescribeObject(*client_, Context::Background(), kKindFunctions, "app", "x()", "4000000000");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().message(),
            "the object no longer exists or is not visible to this account; refresh the catalog");
}

TEST_F(CatalogPostgresTest, DescriptionsOfTriggersSequencesViewsAndTypes) {
  auto tr =
      DescribeObject(*client_, Context::Background(), kKindTriggers, "other", "tr (t)",
                     Raw(url_).Scalar("SELECT oid::text FROM pg_trigger WHERE tgname = 'tr'"));
  ASSERT_TRUE(tr.has_value()) << tr.error().message();
  EXPECT_EQ(Prop(*tr, "Table"), "other.t");
  EXPECT_EQ(Prop(*tr, "Timing"), "BEFORE");
  EXPECT_EQ(Prop(*tr, "Event"), "INSERT OR DELETE");
  EXPECT_EQ(Prop(*tr, "Level"), "FOR EACH ROW");
  EXPECT_EQ(Prop(*tr, "Enabled"), "enabled");
  EXPECT_TRUE(tr->Definition.ends_with(";"));

  auto seq = DescribeObject(*client_, Context::Background(), kKindSequences, "other", "s",
                            Oid("'other.s'::regclass"));
  ASSERT_TRUE(seq.has_value()) << seq.error().message();
  EXPECT_EQ(Prop(*seq, "Last value"), "NULL");
  EXPECT_EQ(Prop(*seq, "Cycle"), "no");
  EXPECT_EQ(seq->Definition,
            "CREATE SEQUENCE other.s AS bigint START WITH 1 INCREMENT BY 1 MINVALUE 1 MAXVALUE "
            "9223372036854775807 CACHE 1 NO CYCLE;");
  EXPECT_EQ(seq->Note,
            "Last value is the sequence's position; NULL means it was never called or this "
            "account lacks USAGE or SELECT.");

  auto mv = DescribeObject(*client_, Context::Background(), kKindMaterializedViews, "other", "mv",
                           Oid("'other.mv'::regclass"));
  ASSERT_TRUE(mv.has_value()) << mv.error().message();
  EXPECT_EQ(Prop(*mv, "Populated"), "yes");
  EXPECT_EQ(Prop(*mv, "Columns"), "1");
  EXPECT_TRUE(mv->Definition.starts_with("CREATE MATERIALIZED VIEW other.mv AS\n"));

  struct TypeCase {
    std::string name, kind, definition;
  } types[] = {
      {"mood", "enum", "CREATE TYPE other.mood AS ENUM ('sad', 'ok');"},
      {"pair", "composite", "CREATE TYPE other.pair AS (\n  x integer,\n  y text\n);"},
      {"pos", "domain",
       "CREATE DOMAIN other.pos AS integer NOT NULL\n  CONSTRAINT pos_check "
       "CHECK ((VALUE > 0));"},
  };
  for (const TypeCase& c : types) {
    auto d = DescribeObject(*client_, Context::Background(), kKindTypes, "other", c.name,
                            Oid("'other." + c.name + "'::regtype"));
    ASSERT_TRUE(d.has_value()) << c.name << ": " << d.error().message();
    EXPECT_EQ(Prop(*d, "Kind"), c.kind);
    EXPECT_EQ(d->Definition, c.definition);
  }
}

TEST_F(CatalogPostgresTest, CatalogViewsThroughExecute) {
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = url_;
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, connect).Error, "");
  Response keys = View(w, "constraints", "\"other\".\"t\"");
  ASSERT_EQ(keys.Rows.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(keys.Rows[i][0].Data, "two");
    EXPECT_EQ(keys.Rows[i][1].Data, "CHECK");
    EXPECT_EQ(keys.Rows[i][3].Data, "CHECK ((a < b))");
    EXPECT_EQ(keys.Rows[i][4].Data, std::to_string(i + 1));
  }
  EXPECT_EQ(keys.Rows[0][5].Data, "a");
  EXPECT_EQ(keys.Rows[1][5].Data, "b");
  EXPECT_EQ(keys.MetadataNote, kNote);
  Response ddl = View(w, "ddl", "\"other\".\"t\"");
  ASSERT_EQ(ddl.Rows.size(), 1u);
  EXPECT_EQ(ddl.Rows[0][1].Data,
            "CREATE TABLE other.t (\n  a integer,\n  b integer,\n  CONSTRAINT two CHECK ((a < "
            "b))\n);");
  EXPECT_EQ(ddl.MetadataNote,
            std::string(kNote) +
                " PostgreSQL tables: column/constraint outline only; identity, generated, "
                "partition, storage, ownership and grants are not reconstructed. Views show their "
                "query definition.");
  Response mv = View(w, "ddl", "\"other\".\"mv\"");
  ASSERT_EQ(mv.Rows.size(), 1u);
  EXPECT_EQ(mv.Rows[0][0].Data, "view definition");
  EXPECT_NE(mv.Rows[0][1].Data.find("FROM other.t"), std::string::npos);
  EXPECT_FALSE(View(w, "indexes", "\"other\".\"t\"").Columns.empty());
  // Result columns carry no nullability on PostgreSQL: no catalog read is made per result.
  Request q;
  q.Action = "query";
  q.Query = "SELECT a FROM other.t";
  Response rows = w.Execute(Context::Background(), nullptr, q);
  ASSERT_EQ(rows.Error, "");
  ASSERT_EQ(rows.Columns.size(), 1u);
  EXPECT_NE(rows.Columns[0].MarshalJSON().find("\"nullable\":null"), std::string::npos);
  (void)w.Close();
}

TEST_F(CatalogPostgresTest, CatalogReadsLeaveNoOpenTransaction) {
  auto idle = [&] {
    return Raw(url_).Scalar(
        "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND state "
        "LIKE 'idle in transaction%'");
  };
  Status failed = catalogRead(*client_, Context::Background(), [](const Context& ctx, querier& q) {
    auto r = catalogRows(ctx, q, 10, "SELECT 1", {});
    EXPECT_TRUE(r.has_value());
    return Status(Fail("the read function gave up"));
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "the read function gave up");
  EXPECT_EQ(idle(), "0");

  // The read's time limit, shortened through the caller's context, ends a sleeping read.
  auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::milliseconds(300));
  Status slept = catalogRead(*client_, ctx, [](const Context& rctx, querier& q) -> Status {
    VANTEL_TRY(catalogResult r, catalogRows(rctx, q, 10, "SELECT pg_sleep(60)", {}));
    return Ok();
  });
  cancel();
  ASSERT_FALSE(slept.has_value());
  EXPECT_TRUE(slept.error().Is(kDeadlineExceeded)) << Chain(slept.error());
  EXPECT_EQ(idle(), "0");

  // A cancel from another task ends a running read the same way.
  auto [cctx, stop] = WithCancel(Context::Background());
  std::thread canceller([&, stop = stop] {
    Raw watch(url_);
    while (watch.Scalar("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND "
                        "query LIKE 'SELECT pg_sleep(61)%'") == "0") {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
  });
  Status cancelled = catalogRead(*client_, cctx, [](const Context& rctx, querier& q) -> Status {
    VANTEL_TRY(catalogResult r, catalogRows(rctx, q, 10, "SELECT pg_sleep(61)", {}));
    return Ok();
  });
  canceller.join();
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_TRUE(cancelled.error().Is(kCanceled)) << Chain(cancelled.error());
  EXPECT_EQ(idle(), "0");

  // A write inside a catalog read is refused by its read-only transaction.
  Status wrote = catalogRead(*client_, Context::Background(), [](const Context& rctx, querier& q) {
    auto r = catalogRows(rctx, q, 10, "CREATE TABLE other.nope (a int)", {});
    return r ? Ok() : Status(Fail(std::move(r).error()));
  });
  EXPECT_FALSE(wrote.has_value());
  // The connections went back to the pool and still work; the table list reads the same way.
  for (int i = 0; i < 3; ++i) {
    auto tables = client_->Tables(Context::Background());
    ASSERT_TRUE(tables.has_value()) << tables.error().message();
    // Materialized views are not tables of the list.
    EXPECT_EQ(tables->Names, (std::vector<std::string>{"\"other\".\"t\""}));
  }
  EXPECT_EQ(idle(), "0");

  auto dbs = ListDatabases(client_.get(), Context::Background());
  ASSERT_TRUE(dbs.has_value()) << dbs.error().message();
  EXPECT_NE(std::find(dbs->begin(), dbs->end(), db_), dbs->end());
  EXPECT_TRUE(std::is_sorted(dbs->begin(), dbs->end()));
  EXPECT_EQ(Objects(*client_, Context::Background(), 6)->Objects.size(), 0u);
}

// --- MariaDB ---

class CatalogMariaDBTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* base = std::getenv("VANTEL_TEST_MARIADB_URL");
    if (base == nullptr || *base == '\0') return;
    db_ = Unique("vantel_cat");
    reader_ = Unique("vantel_cat_ro");
    Raw admin(base);
    admin("DROP DATABASE IF EXISTS " + db_);
    admin("CREATE DATABASE " + db_);
    admin("DROP USER IF EXISTS '" + reader_ + "'@'%'");
    admin("CREATE USER '" + reader_ + "'@'%' IDENTIFIED BY 'catalog-reader'");
    admin("GRANT SELECT, EXECUTE ON " + db_ + ".* TO '" + reader_ + "'@'%'");
    url_ = WithDatabase(base, db_);
    Raw raw(url_);
    raw("CREATE FUNCTION add2(x INT, y INT) RETURNS INT DETERMINISTIC RETURN x + y");
    raw("CREATE PROCEDURE split(IN a INT, OUT b VARCHAR(10)) BEGIN SET b = 'x'; END");
    raw("CREATE TABLE parent (x INT PRIMARY KEY)");
    raw("CREATE TABLE k (a INT, b INT, c INT, PRIMARY KEY (a, b), FOREIGN KEY (c) REFERENCES "
        "parent (x))");
    raw("CREATE VIEW v AS SELECT a FROM k");
    raw("CREATE TRIGGER tr1 BEFORE INSERT ON k FOR EACH ROW SET NEW.c = NEW.c");
    raw("CREATE SEQUENCE s_cycle START WITH 5 CYCLE");
    raw("CREATE SEQUENCE s_plain");
  }
  static void TearDownTestSuite() {
    if (db_.empty()) return;
    Raw admin(std::getenv("VANTEL_TEST_MARIADB_URL"));
    admin("DROP DATABASE IF EXISTS " + db_);
    admin("DROP USER IF EXISTS '" + reader_ + "'@'%'");
  }
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
    client_ = MustOpen(url_);
    ASSERT_TRUE(client_);
  }
  void TearDown() override {
    if (client_) (void)client_->Close();
  }
  std::string ReaderURL() const { return WithUser(url_, reader_, "catalog-reader"); }

  static inline std::string db_, url_, reader_;
  std::shared_ptr<Client> client_;
};

TEST_F(CatalogMariaDBTest, GroupsAndLists) {
  auto groups = ObjectGroups(*client_, Context::Background());
  ASSERT_TRUE(groups.has_value()) << groups.error().message();
  EXPECT_EQ(*groups, (std::vector<ObjectGroup>{{db_, kKindFunctions, 1},
                                               {db_, kKindProcedures, 1},
                                               {db_, kKindTriggers, 1},
                                               {db_, kKindSequences, 2}}));
  auto triggers = Objects(*client_, Context::Background(), kKindTriggers);
  ASSERT_TRUE(triggers.has_value());
  EXPECT_EQ(triggers->Objects, (std::vector<SchemaObject>{{db_, "tr1 (k)", "tr1"}}));
  auto seqs = Objects(*client_, Context::Background(), kKindSequences);
  ASSERT_TRUE(seqs.has_value());
  ASSERT_EQ(seqs->Objects.size(), 2u);
  EXPECT_EQ(Objects(*client_, Context::Background(), kKindMaterializedViews)->Objects.size(), 0u);
  auto cols = TableColumns(*client_, Context::Background(), "`" + db_ + "`.`k`");
  ASSERT_TRUE(cols.has_value()) << cols.error().message();
  EXPECT_EQ(*cols, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(CatalogMariaDBTest, RoutinesAreRebuiltFromTheCatalog) {
  auto fn = DescribeObject(*client_, Context::Background(), kKindFunctions, db_, "add2", "add2");
  ASSERT_TRUE(fn.has_value()) << fn.error().message();
  EXPECT_EQ(Prop(*fn, "Arguments"), "`x` int(11), `y` int(11)");
  EXPECT_EQ(Prop(*fn, "Returns"), "int(11)");
  EXPECT_EQ(Prop(*fn, "Deterministic"), "YES");
  EXPECT_EQ(Prop(*fn, "Comment"), "<absent>");
  const std::string head =
      "CREATE FUNCTION `add2`(`x` int(11), `y` int(11))\n    RETURNS int(11)\n    "
      "DETERMINISTIC\n    CONTAINS SQL\n    SQL SECURITY DEFINER";
  EXPECT_EQ(fn->Definition, head + "\nRETURN x + y");
  EXPECT_EQ(fn->Note,
            "Reconstructed from information_schema; DEFINER and character set clauses are "
            "omitted.");

  auto proc =
      DescribeObject(*client_, Context::Background(), kKindProcedures, db_, "split", "split");
  ASSERT_TRUE(proc.has_value()) << proc.error().message();
  EXPECT_EQ(Prop(*proc, "Arguments"), "IN `a` int(11), OUT `b` varchar(10)");
  EXPECT_EQ(Prop(*proc, "Returns"), "<absent>");

  auto other = MustOpen(ReaderURL());
  ASSERT_TRUE(other);
  auto hidden = DescribeObject(*other, Context::Background(), kKindFunctions, db_, "add2", "add2");
  ASSERT_TRUE(hidden.has_value()) << hidden.error().message();
  EXPECT_EQ(hidden->Definition,
            head +
                "\n-- Body hidden: information_schema shows it only to the definer or accounts "
                "that may read routine definitions.");
  EXPECT_EQ(hidden->Note,
            "Body hidden by privileges. MySQL needs SHOW_ROUTINE (or global SELECT); MariaDB "
            "needs SHOW CREATE ROUTINE (or global SELECT).");

  auto none =
      DescribeObject(*client_, Context::Background(), kKindMaterializedViews, db_, "x", "x");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "this database has no such object kind");

  // The catalog views of the account that may not see the view's query.
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = ReaderURL();
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, connect).Error, "");
  Response ddl = View(w, "ddl", "`" + db_ + "`.`v`");
  ASSERT_FALSE(ddl.Rows.empty());
  // MariaDB sorts the NULL position of the view's row first.
  const Row& query = ddl.Rows.front();
  EXPECT_EQ(query[0].Data, "view query (NULL = unavailable)");
  EXPECT_EQ(query[8].Kind, Kind::Null);
  EXPECT_EQ(ddl.Rows.size(), 2u);
  (void)w.Close();
  (void)other->Close();
}

TEST_F(CatalogMariaDBTest, TriggersAndSequencesAreRebuilt) {
  auto tr = DescribeObject(*client_, Context::Background(), kKindTriggers, db_, "tr1 (k)", "tr1");
  ASSERT_TRUE(tr.has_value()) << tr.error().message();
  EXPECT_EQ(Prop(*tr, "Table"), "k");
  EXPECT_EQ(Prop(*tr, "Level"), "FOR EACH ROW");
  EXPECT_EQ(tr->Definition,
            "CREATE TRIGGER `tr1` BEFORE INSERT ON `k` FOR EACH ROW\nSET NEW.c = NEW.c");
  EXPECT_EQ(tr->Note,
            "Reconstructed from information_schema; DEFINER and character set clauses are "
            "omitted.");
  struct Case {
    std::string id, cycle, ending;
  } cases[] = {{"s_cycle", "yes", " CYCLE;"}, {"s_plain", "no", " NOCYCLE;"}};
  for (const Case& c : cases) {
    auto d = DescribeObject(*client_, Context::Background(), kKindSequences, db_, c.id, c.id);
    ASSERT_TRUE(d.has_value()) << d.error().message();
    EXPECT_EQ(Prop(*d, "Cycle"), c.cycle);
    EXPECT_TRUE(
        d->Definition.starts_with("CREATE SEQUENCE `" + db_ + "`.`" + c.id + "` START WITH "))
        << d->Definition;
    EXPECT_TRUE(d->Definition.ends_with(c.ending)) << d->Definition;
  }
}

TEST_F(CatalogMariaDBTest, KeysViewAndColumnNullability) {
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = url_;
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, connect).Error, "");
  Response keys = View(w, "constraints", "`" + db_ + "`.`k`");
  EXPECT_EQ(keys.MetadataNote,
            std::string(kNote) +
                " MySQL/MariaDB: CHECK definitions, FK actions and expression-index details are "
                "unavailable. DDL is a column outline, not a recreate script; view queries "
                "require SHOW VIEW privileges. See Keys and Indexes separately.");
  std::vector<std::string> primary;
  std::string referenced;
  for (const Row& row : keys.Rows) {
    if (row[0].Data == "PRIMARY") {
      EXPECT_EQ(row[1].Data, "PRIMARY KEY");
      primary.push_back(row[2].Data + ":" + row[3].Data);
    } else if (row[1].Data == "FOREIGN KEY") {
      referenced = row[7].Data;
    }
  }
  EXPECT_EQ(primary, (std::vector<std::string>{"1:a", "2:b"}));
  EXPECT_EQ(referenced, "`" + db_ + "`.`parent`");
  Request q;
  q.Action = "query";
  q.Query = "SELECT a, c FROM k";
  Response rows = w.Execute(Context::Background(), nullptr, q);
  ASSERT_EQ(rows.Error, "");
  ASSERT_EQ(rows.Columns.size(), 2u);
  EXPECT_NE(rows.Columns[0].MarshalJSON().find("\"nullable\":false"), std::string::npos);
  EXPECT_NE(rows.Columns[1].MarshalJSON().find("\"nullable\":true"), std::string::npos);
  (void)w.Close();
}

TEST_F(CatalogMariaDBTest, DatabaseListStopsAtFiveHundred) {
  const char* base = std::getenv("VANTEL_TEST_MARIADB_URL");
  Raw admin(base);
  const std::string prefix = Unique("vantel_many") + "_";
  for (int i = 0; i < 510; ++i) admin(fmt::format("CREATE DATABASE {}{:03}", prefix, i));
  auto dbs = ListDatabases(client_.get(), Context::Background());
  for (int i = 0; i < 510; ++i) admin(fmt::format("DROP DATABASE {}{:03}", prefix, i));
  ASSERT_TRUE(dbs.has_value()) << dbs.error().message();
  EXPECT_EQ(dbs->size(), 500u);
}

// --- Literals: a row is found again by its cells' literals ---

// Reads the one row of `table` through Execute and counts, per column, the rows whose column
// equals the literal of the cell read ("!" + the refusal when there is none).
std::vector<std::string> CountsByLiteral(const std::string& url, const std::string& table) {
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = url;
  EXPECT_EQ(w.Execute(Context::Background(), nullptr, connect).Error, "");
  Request q;
  q.Action = "query";
  q.Query = "SELECT * FROM " + table;
  Response row = w.Execute(Context::Background(), nullptr, q);
  EXPECT_EQ(row.Error, "");
  std::vector<std::string> out;
  if (row.Rows.size() != 1) return out;
  for (size_t i = 0; i < row.Columns.size(); ++i) {
    const Cell& cell = row.Rows[0][i];
    auto literal = cell.Kind == Kind::Text ? textLiteral(cell.Data, w.Dialect())
                                           : explorationLiteral(cell, w.Dialect());
    if (!literal) {
      out.push_back("!" + literal.error().message());
      continue;
    }
    Request count;
    count.Action = "query";
    count.Query = "SELECT count(*) FROM " + table + " WHERE " + w.Quote(row.Columns[i].Name) +
                  " = " + *literal;
    Response n = w.Execute(Context::Background(), nullptr, count);
    out.push_back(n.Error.empty() && !n.Rows.empty() ? n.Rows[0][0].Data : n.Error);
  }
  (void)w.Close();
  return out;
}

TEST_F(CatalogPostgresTest, LiteralsFindTheirRow) {
  Raw raw(url_);
  raw("CREATE TABLE other.lits (b bool, i int8, n numeric(10,2), f float8, pinf float8, "
      "ninf float8, by bytea, t1 text, t2 text, ts timestamp, tz timestamptz, j jsonb)");
  raw("INSERT INTO other.lits VALUES (true, -9223372036854775808, 12.50, 0.1, 'Infinity', "
      "'-Infinity', '\\x00ff', 'O''Brien', 'a\\b', '2024-01-02 03:04:05.5', "
      "'2024-01-02 03:04:05+02', '{}')");
  EXPECT_EQ(CountsByLiteral(url_, "other.lits"),
            (std::vector<std::string>{"1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1",
                                      "!cannot safely generate a SQL literal for json"}));
}

TEST_F(CatalogMariaDBTest, LiteralsFindTheirRow) {
  Raw raw(url_);
  raw("CREATE TABLE lits (b BOOL, u BIGINT UNSIGNED, n DECIMAL(10,2), f DOUBLE, bin BLOB, "
      "t1 TEXT, t2 TEXT, ts DATETIME(3))");
  raw("INSERT INTO lits VALUES (1, 18446744073709551615, 12.50, 0.1, x'00ff', 'O''Brien', "
      "'a\\\\b', '2024-01-02 03:04:05.500')");
  EXPECT_EQ(CountsByLiteral(url_, "lits"),
            (std::vector<std::string>{"1", "1", "1", "1", "1", "1", "1", "1"}));
  // The plain form of a text without a backslash means the same with and without backslash
  // escapes.
  raw("CREATE TABLE its (t TEXT)");
  raw("INSERT INTO its VALUES ('it''s')");
  const std::string lit = *textLiteral("it's", "mysql");
  EXPECT_EQ(lit, "'it''s'");
  for (const char* mode : {"", "NO_BACKSLASH_ESCAPES"}) {
    Raw session(url_);
    session(std::string("SET SESSION sql_mode = '") + mode + "'");
    EXPECT_EQ(session.Scalar("SELECT count(*) FROM its WHERE t = " + lit), "1") << mode;
  }
}

// --- Filters: every operator of BuildFilter runs and counts what a hand-written WHERE counts ---

// Table `table` holds (1, 'Ann'), (2, 'bob'), (3, 'O''Hara'), (4, ''), (5, NULL) in id and name.
void FiltersCountAsWritten(const std::string& url, const std::string& table) {
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = url;
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, connect).Error, "");
  const std::vector<Column> columns = {{"id", "integer", {}, {}, {}, {}, {}},
                                       {"name", "varchar(20)", {}, {}, {}, {}, {}}};
  struct Case {
    FilterRule rule;
    int want;
  } cases[] = {
      {{"id", "=", "2"}, 1},
      {{"id", "<>", "2"}, 4},
      {{"id", "<", "2"}, 1},
      {{"id", "<=", "2"}, 2},
      {{"id", ">", "2"}, 3},
      {{"id", ">=", "2"}, 4},
      {{"name", "LIKE", "%ar%"}, 1},
      {{"name", "NOT LIKE", "A%"}, 3},
      {{"id", "IN", "1, 3"}, 2},
      {{"id", "NOT IN", "1,3"}, 3},
      {{"id", "BETWEEN", "2 and 4"}, 3},
      {{"name", "IS NULL", ""}, 1},
      {{"name", "IS NOT NULL", ""}, 4},
      {{"name", "IS EMPTY", ""}, 1},
      {{"name", "IS NOT EMPTY", ""}, 3},
      {{"name", "=", "O'Hara"}, 1},
  };
  for (const Case& c : cases) {
    auto filter = BuildFilter({c.rule}, false, columns, w.Dialect());
    ASSERT_TRUE(filter.has_value()) << c.rule.Op;
    Request q;
    q.Action = "query";
    q.Query = "SELECT count(*) FROM " + table + " WHERE (" + *filter + "\n)";
    Response n = w.Execute(Context::Background(), nullptr, q);
    ASSERT_EQ(n.Error, "") << q.Query;
    EXPECT_EQ(n.Rows[0][0].Data, std::to_string(c.want)) << q.Query;
  }
  (void)w.Close();
}

constexpr const char* kFilterRows =
    " VALUES (1, 'Ann'), (2, 'bob'), (3, 'O''Hara'), (4, ''), (5, NULL)";

TEST_F(CatalogPostgresTest, FiltersCountAsWritten) {
  Raw raw(url_);
  raw("CREATE TABLE other.people (id int, name varchar(20))");
  raw(std::string("INSERT INTO other.people") + kFilterRows);
  FiltersCountAsWritten(url_, "other.people");
}

TEST_F(CatalogMariaDBTest, FiltersCountAsWritten) {
  Raw raw(url_);
  raw("CREATE TABLE people (id int, name varchar(20) COLLATE utf8mb4_bin)");
  raw(std::string("INSERT INTO people") + kFilterRows);
  FiltersCountAsWritten(url_, "people");
}

TEST(CatalogSQLiteFilters, FiltersCountAsWritten) {
  vantel::testing::TempDir dir;
  Script(dir / "f.db", std::string("CREATE TABLE people (id INTEGER, name TEXT);"
                                   "INSERT INTO people") +
                           kFilterRows + ";");
  FiltersCountAsWritten((dir / "f.db").string(), "people");
}

// --- Table pages: keyset seeks on the server engines ---

// The rows of `sql` read by psql or mariadb, each row's columns joined by "/".
std::vector<std::string> EngineKeyOrder(const std::string& url, const std::string& sql) {
  vantel::testing::TempDir scratch;
  const vantel::testing::CliResult run =
      url.starts_with("postgres") ? vantel::testing::RunPsql(url, sql, scratch.path())
                                  : vantel::testing::RunMariaDB(url, sql, scratch.path());
  EXPECT_EQ(run.status, 0) << run.output;
  std::vector<std::string> rows;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::replace(line.begin(), line.end(), '\t', '/');  // mariadb
    std::replace(line.begin(), line.end(), '|', '/');   // psql
    rows.push_back(line);
  }
  return rows;
}

// Pages 0-4 of `table` in key order: each later page seeks when `seeks`, and together they are
// the table in the engine's own key order. The key columns come first in the table.
void PagesInKeyOrder(const std::string& url, const std::string& table,
                     const std::vector<std::string>& key, bool seeks) {
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = url;
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, connect).Error, "");
  auto keyText = [&](const Row& row) {
    std::string out;
    for (size_t i = 0; i < key.size(); ++i) out += (i ? "/" : "") + row[i].Data;
    return out;
  };
  std::string names;
  for (const std::string& k : key) names += (names.empty() ? "" : ", ") + w.Quote(k);
  std::vector<std::string> paged;
  for (int page = 0; page <= 4; ++page) {
    Request r;
    r.Action = "browse";
    r.Table = table;
    r.Page = page;
    Response p = w.Execute(Context::Background(), nullptr, r);
    ASSERT_EQ(p.Error, "") << table;
    EXPECT_EQ(p.TablePage->Keyset, seeks && page > 0) << p.Query;
    EXPECT_EQ(p.TablePage->HasNext, page < 4) << p.Query;
    EXPECT_EQ(p.TablePage->Key, key);
    if (page == 0) {
      EXPECT_TRUE(p.Query.ends_with(" ASC LIMIT 201 OFFSET 0")) << p.Query;
    }
    if (page == 1 && seeks && key.size() > 1) {
      EXPECT_NE(p.Query.find("WHERE (" + names + ") > ("), std::string::npos) << p.Query;
    }
    for (const Row& row : p.Rows) paged.push_back(keyText(row));
  }
  // The same key order as the engine's own client reads it.
  const std::string sql = "SELECT " + names + " FROM " + table + " ORDER BY " + names + ";\n";
  EXPECT_EQ(paged, EngineKeyOrder(url, sql)) << table;
  (void)w.Close();
}

// Pages 0-4 of a 1,000-row table without a primary key: offsets without ORDER BY on every page,
// the smallest NOT NULL unique key (y, z) as the page's key, nothing lost or repeated.
void KeylessPagesUseOffsets(const std::string& url, const std::string& table) {
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = url;
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, connect).Error, "");
  std::set<std::string> seen;
  for (int page = 0; page <= 4; ++page) {
    Request r;
    r.Action = "browse";
    r.Table = table;
    r.Page = page;
    Response p = w.Execute(Context::Background(), nullptr, r);
    ASSERT_EQ(p.Error, "") << table;
    EXPECT_EQ(p.Query,
              "SELECT * FROM " + table + " LIMIT 201 OFFSET " + std::to_string(page * 200));
    EXPECT_FALSE(p.TablePage->Keyset);
    EXPECT_EQ(p.TablePage->HasNext, page < 4);
    EXPECT_EQ(p.TablePage->OrderNote,
              "No primary key; unordered rows or ties may move between pages.");
    EXPECT_EQ(p.TablePage->Key, (std::vector<std::string>{"y", "z"}));
    for (const Row& row : p.Rows) seen.insert(row[0].Data);
  }
  EXPECT_EQ(seen.size(), 1000u);
  (void)w.Close();
}

TEST_F(CatalogPostgresTest, PagesSeekOnIntegerTextAndPairKeysAndOffsetWithoutKey) {
  Raw raw(url_);
  raw("CREATE TABLE other.pint (id int PRIMARY KEY, v text)");
  raw("INSERT INTO other.pint SELECT g, 'v' || g FROM generate_series(1, 1000) g");
  raw("CREATE TABLE other.ptext (k text COLLATE \"C\" PRIMARY KEY, v int)");
  raw("INSERT INTO other.ptext SELECT 'k' || lpad(((g * 37) % 1000)::text, 4, '0'), g "
      "FROM generate_series(1, 1000) g");
  raw("CREATE TABLE other.ppair (a int, b int, v text, PRIMARY KEY (a, b))");
  raw("INSERT INTO other.ppair SELECT g % 7, g, 'v' FROM generate_series(1, 1000) g");
  raw("CREATE TABLE other.pnokey (x int, y int NOT NULL, z int NOT NULL, w int)");
  raw("CREATE UNIQUE INDEX pnokey_w ON other.pnokey (w)");
  raw("CREATE UNIQUE INDEX pnokey_yz ON other.pnokey (y, z)");
  raw("CREATE UNIQUE INDEX pnokey_xyz ON other.pnokey (y, z, w)");
  raw("INSERT INTO other.pnokey SELECT g, g, g, g FROM generate_series(1, 1000) g");
  PagesInKeyOrder(url_, "\"other\".\"pint\"", {"id"}, true);
  PagesInKeyOrder(url_, "\"other\".\"ptext\"", {"k"}, true);
  PagesInKeyOrder(url_, "\"other\".\"ppair\"", {"a", "b"}, true);
  KeylessPagesUseOffsets(url_, "\"other\".\"pnokey\"");
}

TEST_F(CatalogMariaDBTest, PagesSeekOnIntegerAndPairKeysAndOffsetWithoutKey) {
  Raw raw(url_);
  raw("CREATE TABLE pint (id int PRIMARY KEY, v text)");
  raw("INSERT INTO pint SELECT seq, CONCAT('v', seq) FROM seq_1_to_1000");
  raw("CREATE TABLE ptext (k varchar(10) PRIMARY KEY, v int)");
  raw("INSERT INTO ptext SELECT CONCAT('k', LPAD((seq * 37) % 1000, 4, '0')), seq "
      "FROM seq_1_to_1000");
  raw("CREATE TABLE ppair (a int, b int, v text, PRIMARY KEY (a, b))");
  raw("INSERT INTO ppair SELECT seq % 7, seq, 'v' FROM seq_1_to_1000");
  raw("CREATE TABLE pnokey (x int, y int NOT NULL, z int NOT NULL, w int)");
  raw("CREATE UNIQUE INDEX pnokey_w ON pnokey (w)");
  raw("CREATE UNIQUE INDEX pnokey_yz ON pnokey (y, z)");
  raw("CREATE UNIQUE INDEX pnokey_xyz ON pnokey (y, z, w)");
  raw("INSERT INTO pnokey SELECT seq, seq, seq, seq FROM seq_1_to_1000");
  PagesInKeyOrder(url_, "`" + db_ + "`.`pint`", {"id"}, true);
  PagesInKeyOrder(url_, "`" + db_ + "`.`ptext`", {"k"}, false);
  PagesInKeyOrder(url_, "`" + db_ + "`.`ppair`", {"a", "b"}, true);
  KeylessPagesUseOffsets(url_, "`" + db_ + "`.`pnokey`");
}

}  // namespace
}  // namespace vantel::db
