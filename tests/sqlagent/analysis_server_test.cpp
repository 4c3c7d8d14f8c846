// The analysis tools on the PostgreSQL and MariaDB test servers, over the demo shop copied into a
// database of its own: join paths in the server's quoting, a view's sampled profile, the schema
// search under MariaDB's NO_BACKSLASH_ESCAPES, explain analyze's plan or timed run, and reads
// that try to switch the session's read-only mode off before a write.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "dbclient/server_fixture.h"
#include "dbclient/transfer/demo_database.h"
#include "sqlagent/toolbox.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using db::testing::OpenURL;
using db::testing::RawExec;
using db::testing::Scalar;
using db::testing::Unique;
using db::testing::WithDatabase;

// The test parameter: the environment variable that holds the server's URL, and which of the two
// servers it is. False means MariaDB throughout.
struct Engine {
  const char* env;
  bool postgres;
};

// The shop's tables with table-level keys (InnoDB ignores a key written on the column).
constexpr const char* kSchema[] = {
    "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email VARCHAR(200) NOT "
    "NULL UNIQUE, city TEXT, joined_at TEXT NOT NULL, notes TEXT, profile TEXT NOT NULL)",
    "CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT NOT NULL, category TEXT NOT NULL, "
    "price_cents INTEGER NOT NULL CHECK (price_cents >= 0), active INTEGER NOT NULL)",
    "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL, product_id "
    "INTEGER NOT NULL, quantity INTEGER NOT NULL, status TEXT NOT NULL, total_cents INTEGER NOT "
    "NULL, ordered_at TEXT NOT NULL, shipped_at TEXT, notes TEXT, FOREIGN KEY (customer_id) "
    "REFERENCES customers (id), FOREIGN KEY (product_id) REFERENCES products (id))",
    "CREATE INDEX orders_customer_idx ON orders (customer_id)",
    "CREATE INDEX orders_product_idx ON orders (product_id)",
    "CREATE VIEW recent_orders AS SELECT o.id, c.name AS customer, p.name AS product, "
    "o.quantity, o.status, o.total_cents, o.ordered_at FROM orders o JOIN customers c ON c.id = "
    "o.customer_id JOIN products p ON p.id = o.product_id ORDER BY o.ordered_at DESC, o.id DESC "
    "LIMIT 25",
};

// One INSERT of every row of `table` in the SQLite file, as literals the server reads.
std::string CopyRows(sqlite3* db, const std::string& table, bool backslashes) {
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT * FROM " + table).c_str(), -1, &st, nullptr),
            SQLITE_OK);
  // The table needs at least one row, since an empty one would leave the statement ending after
  // VALUES, which the servers reject.
  std::string sql = "INSERT INTO " + table + " VALUES ";
  bool first = true;
  while (sqlite3_step(st) == SQLITE_ROW) {
    sql += first ? "(" : ", (";
    first = false;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      if (c > 0) sql += ", ";
      if (sqlite3_column_type(st, c) == SQLITE_NULL) {
        sql += "NULL";
      } else if (sqlite3_column_type(st, c) == SQLITE_INTEGER) {
        // Integers go in bare. Every other type that is not NULL is written as quoted text.
        sql += std::to_string(sqlite3_column_int64(st, c));
      } else {
        sql += '\'';
        for (const char ch :
             std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)))) {
          // A quote is doubled on both servers, so O'Neil becomes 'O''Neil'. A backslash is
          // doubled only where the server treats it as an escape inside a string, which is MariaDB
          // here; PostgreSQL would store both.
          if (ch == '\'' || (ch == '\\' && backslashes)) sql += ch;
          sql += ch;
        }
        sql += '\'';
      }
    }
    sql += ")";
  }
  // The statement has to be finalized before SetUp calls sqlite3_close, which refuses to close a
  // database that still has one open.
  sqlite3_finalize(st);
  return sql;
}

// Each test gets a database of its own, built in SetUp and dropped in TearDown, so it may create
// tables and functions freely. The toolbox reads through w_, while counter_ looks at the same data
// from a separate connection.
class AnalysisServerTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(base, GetParam().env);
    base_ = base;
    db_ = Unique(GetParam().postgres ? "vantel_shop_pg" : "vantel_shop_my");
    (void)RawExec(base_, "DROP DATABASE IF EXISTS " + db_);
    ASSERT_TRUE(RawExec(base_, "CREATE DATABASE " + db_).has_value());
    url_ = WithDatabase(base_, db_);
    // Order matters: customers and products come before orders, whose foreign keys refer to them,
    // and the view comes last. The rows are copied below in the same order for the same reason.
    for (const char* sql : kSchema) {
      const Status made = RawExec(url_, sql);
      ASSERT_TRUE(made.has_value()) << sql << ": " << made.error().message();
    }

    const std::filesystem::path file = dir_ / "demo.db";
    ASSERT_TRUE(db::CreateDemo(file.string()).has_value());
    sqlite3* demo = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &demo), SQLITE_OK);
    for (const char* table : {"customers", "products", "orders"}) {
      const Status copied = RawExec(url_, CopyRows(demo, table, !GetParam().postgres));
      ASSERT_TRUE(copied.has_value()) << table << ": " << copied.error().message();
    }
    sqlite3_close(demo);
    // A function that deletes when called from a SELECT. The statement text looks like a plain
    // read, so only the transaction's read-only mode can stop it.
    ASSERT_TRUE(RawExec(url_, GetParam().postgres
                                  ? "CREATE FUNCTION purge_orders() RETURNS int LANGUAGE sql AS "
                                    "'DELETE FROM orders RETURNING 1'"
                                  : "CREATE FUNCTION purge_orders() RETURNS INT MODIFIES SQL DATA "
                                    "BEGIN DELETE FROM orders; RETURN 1; END")
                    .has_value());
    Connect();
    // This connection is opened apart from the workspace, so whatever a tool call does to its own
    // session cannot change what counter_ sees.
    auto outside = OpenURL(url_);
    ASSERT_TRUE(outside.has_value());
    auto session = (*outside)->openSession(Context::Background(), false);
    ASSERT_TRUE(session.has_value());
    outside_ = *outside;
    counter_ = *session;
  }

  void TearDown() override {
    // The session, its client and the workspace are released before the drop, because PostgreSQL
    // refuses to drop a database that is still in use. WITH (FORCE) ends connections that remain.
    counter_.reset();
    outside_.reset();
    (void)w_.Close();
    // Both names are empty when SetUp stopped before choosing a database, and then there is
    // nothing to drop. The drop goes through base_, since PostgreSQL cannot drop the database a
    // connection is on.
    if (db_.empty() || base_.empty()) return;
    (void)RawExec(base_,
                  "DROP DATABASE IF EXISTS " + db_ + (GetParam().postgres ? " WITH (FORCE)" : ""));
  }

  // Tests call this again after changing the server or the tables, to work through a new
  // connection. A failed ASSERT in here returns only from this method and not from the calling
  // test.
  void Connect() {
    (void)w_.Close();
    db::Request connect;
    connect.Action = "connect";
    connect.Path = url_;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, connect).Error, "");
    // A fresh toolbox also forgets the privacy setting and the last call's outcome.
    box_ = Toolbox{};
    box_.w = &w_;
    box_.access = kAccessResults;
    box_.limit = 1000;
  }

  // The catalog identity of a table of the shop.
  std::string Key(const std::string& name) const {
    // MariaDB has no schemas below a database, so the database name takes that place:
    // "public"."orders" on PostgreSQL, the quoted db_ and `orders` on MariaDB.
    return w_.Quote(GetParam().postgres ? "public" : db_) + "." + w_.Quote(name);
  }

  // A refused statement still counts as a result here: it comes back as JSON with an "error"
  // member, which tests read themselves. Only a call that returns no JSON text at all fails the
  // test.
  Json Call(const std::string& tool, const Json& args) {
    Result<std::string> out = box_.Call(Context::Background(), tool, args.dump());
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message());
    return out ? Json::parse(*out) : Json();
  }

  std::string Orders() { return Scalar(*counter_, "SELECT count(*) FROM orders"); }

  vantel::testing::TempDir dir_;
  std::string base_, db_, url_;
  db::Workspace w_;
  Toolbox box_;
  std::shared_ptr<db::Client> outside_;
  std::shared_ptr<db::Session> counter_;
};

TEST_P(AnalysisServerTest, JoinPathsInTheServersQuoting) {
  const std::string orders = Key("orders"), customers = Key("customers");
  Json out = Call("join_path", {{"from", orders}, {"to", customers}});
  ASSERT_EQ(out["found"], true) << out.dump();
  ASSERT_EQ(out["joins"].size(), 1u);
  EXPECT_EQ(out["joins"][0]["on"],
            orders + "." + w_.Quote("customer_id") + " = " + customers + "." + w_.Quote("id"));
  if (GetParam().postgres) {
    EXPECT_EQ(out["joins"][0]["on"],
              R"("public"."orders"."customer_id" = "public"."customers"."id")");
  }
  // No foreign key links customers and products directly, so the path runs customers, orders,
  // products and takes two joins.
  out = Call("join_path", {{"from", customers}, {"to", Key("products")}});
  ASSERT_EQ(out["joins"].size(), 2u) << out.dump();
  EXPECT_EQ(out["joins"][0]["to"], orders);
  EXPECT_EQ(out["joins"][1]["on"],
            orders + "." + w_.Quote("product_id") + " = " + Key("products") + "." + w_.Quote("id"));

  // With orders named in the privacy setting, the one table that links the two is out of reach and
  // no path is found, although the note still counts both foreign keys.
  box_.privacy = ParsePrivacy("", "orders");
  out = Call("join_path", {{"from", customers}, {"to", Key("products")}});
  EXPECT_EQ(out["found"], false) << out.dump();
  EXPECT_NE(out["note"].get<std::string>().find("(2 foreign keys visible)"), std::string::npos);
}

TEST_P(AnalysisServerTest, SearchStatisticsAndAViewsSampledProfile) {
  if (!GetParam().postgres) {
    // The backslash escape is gone under this mode; the search must still match "_" literally.
    const std::string mode = Scalar(*counter_, "SELECT @@GLOBAL.sql_mode");
    // A global sql_mode applies only to sessions opened afterwards, which is why Connect follows.
    ASSERT_TRUE(RawExec(url_,
                        "SET GLOBAL sql_mode = CONCAT(@@GLOBAL.sql_mode, "
                        "',NO_BACKSLASH_ESCAPES')")
                    .has_value());
    Connect();
    // The search ignores case: customer_id contains "r_id", while product_id has "t_id", so
    // exactly one column matches.
    const Json out = Call("search_schema", {{"pattern", "R_ID"}});
    // The old mode is put back before the matches are checked, because a failing ASSERT would
    // leave the test with the server still changed.
    ASSERT_TRUE(RawExec(url_, "SET GLOBAL sql_mode = '" + mode + "'").has_value());
    ASSERT_EQ(out["matches"].size(), 1u) << out.dump();
    EXPECT_EQ(out["matches"][0]["column"], "customer_id");
    EXPECT_EQ(out["matches"][0]["table"], Key("orders"));
  }
  // The plain id columns lack the underscore, so only the two foreign key columns may appear.
  Json out = Call("search_schema", {{"pattern", "_id"}});
  std::vector<std::string> columns;
  for (const Json& m : out["matches"]) columns.push_back(m["column"].get<std::string>());
  EXPECT_EQ(columns, (std::vector<std::string>{"customer_id", "product_id"})) << out.dump();

  out = Call("table_stats", {{"table", Key("orders")}});
  for (const char* key : {"estimated_rows", "total_bytes", "table_bytes", "index_bytes"}) {
    EXPECT_TRUE(out["stats"].contains(key)) << key << out.dump();
  }
  EXPECT_TRUE(box_.last.Summary.starts_with("estimated_rows ")) << box_.last.Summary;
  // Statistics arrive as text, hence the conversion. The schema creates two indexes on orders, so
  // the count is at least 2.
  EXPECT_GE(std::stoi(out["stats"]["indexes"].get<std::string>()), 2) << out.dump();

  // The view ends in LIMIT 25, so the sample can hold no more than 25 rows, and a view has no row
  // estimate. The orders table below is small enough to be read whole, all 250 rows.
  out = Call("profile_column", {{"table", Key("recent_orders")}, {"column", "status"}});
  EXPECT_TRUE(box_.last.Summary.starts_with("sample of 25 rows, ")) << box_.last.Summary;
  EXPECT_EQ(out["profile"]["estimated_rows"], "unknown") << out.dump();
  out = Call("profile_column", {{"table", Key("orders")}, {"column", "status"}});
  EXPECT_EQ(out["profile"]["total_rows"], "250") << out.dump();
}

// Tables PostgreSQL never analysed: under 8 MiB the estimate is 0 and the profile reads the
// whole table; over it the size is unknown and the profile samples.
TEST_P(AnalysisServerTest, NeverAnalysedTablesOnPostgreSQL) {
  if (!GetParam().postgres) GTEST_SKIP() << "PostgreSQL's catalog estimate only";
  // Autovacuum is off so that no background analyze fills in the estimate during the test. At 200
  // characters and more a row, 60000 rows take over 12 million bytes, well past 8 MiB, while 100
  // short rows stay far below it.
  for (const char* sql :
       {"CREATE TABLE small_t (v TEXT) WITH (autovacuum_enabled = false)",
        "INSERT INTO small_t SELECT 'v' || (i % 3) FROM generate_series(1, 100) i",
        "CREATE TABLE large_t (v TEXT) WITH (autovacuum_enabled = false)",
        "INSERT INTO large_t SELECT 'v' || (i % 3) || repeat('x', 200) FROM "
        "generate_series(1, 60000) i"}) {
    ASSERT_TRUE(RawExec(url_, sql).has_value()) << sql;
  }
  Connect();
  Json out = Call("profile_column", {{"table", Key("small_t")}, {"column", "v"}});
  EXPECT_EQ(out["profile"]["total_rows"], "100") << out.dump();
  EXPECT_TRUE(out["note"].get<std::string>().starts_with("Computed over the whole table"));
  out = Call("profile_column", {{"table", Key("large_t")}, {"column", "v"}});
  EXPECT_EQ(out["profile"]["estimated_rows"], "unknown") << out.dump();
  // The sample happens to reach every row, yet it is still reported as a sample, because the size
  // was not known beforehand.
  EXPECT_EQ(out["profile"]["sampled_rows"], "60000");
  (void)Call("table_stats", {{"table", Key("small_t")}});
  // Which of the two PostgreSQL keeps for a table never analysed depends on the server's version.
  EXPECT_TRUE(box_.last.Summary == "estimated_rows -1" || box_.last.Summary == "estimated_rows 0")
      << box_.last.Summary;
}

TEST_P(AnalysisServerTest, ExplainAnalyzeMeasuresOrTimesTheQuery) {
  const Json out = Call(
      "explain_analyze",
      {{"sql", "SELECT count(*) FROM orders WHERE status = :s"}, {"params", {{"s", "shipped"}}}});
  ASSERT_TRUE(box_.last.OK) << out.dump();
  if (GetParam().postgres) {
    EXPECT_EQ(out["analyzed"], true) << out.dump();
    EXPECT_NE(out["plan"].dump().find("actual time="), std::string::npos) << out.dump();
    EXPECT_NE(out["plan"].dump().find("Buffers"), std::string::npos) << out.dump();
    EXPECT_TRUE(box_.last.Summary.starts_with("analyzed in ")) << box_.last.Summary;
    EXPECT_TRUE(box_.last.Summary.ends_with(" ms"));
    ASSERT_TRUE(box_.last.Result);
  } else {
    EXPECT_EQ(out["analyzed"], false) << out.dump();
    EXPECT_EQ(out["note"],
              "This server has no EXPLAIN ANALYZE (MariaDB); the query was run and timed instead. "
              "Use explain for its plan.");
    // The query did run and gave one row, the count, but only its summary is returned: no rows are
    // sent and no result is kept in last.
    EXPECT_EQ(out["result"]["rows"].size(), 0u);
    EXPECT_EQ(out["result"]["rows_sent_to_you"], 0);
    EXPECT_EQ(out["result"]["summary"]["rows"], 1);
    EXPECT_EQ(box_.last.Result, nullptr);
  }
  EXPECT_EQ(Call("explain_analyze", {{"sql", "SELECT id FROM orders FOR UPDATE"}})["error"],
            "explain_analyze takes one plain SELECT or WITH without writes, locks or INTO");
}

// A plain SELECT that switches the session's read-only mode off must not let the next one write:
// every measured or timed read runs in a READ ONLY transaction that is rolled back.
TEST_P(AnalysisServerTest, AReadCannotSwitchReadOnlyOffForTheNextOne) {
  // The last argument, false, asks for a change that lasts for the session. PostgreSQL undoes it
  // when the transaction rolls back.
  std::string unlock = "SELECT set_config('default_transaction_read_only', 'off', false)";
  if (!GetParam().postgres) {
    // MariaDB cannot set a variable of this kind inside a SELECT, so a function does it. Rollback
    // does not restore a session variable there, so the next read needs a READ ONLY transaction of
    // its own.
    ASSERT_TRUE(RawExec(url_,
                        "CREATE FUNCTION unlock_writes() RETURNS INT MODIFIES SQL DATA "
                        "BEGIN SET SESSION tx_read_only = 0; RETURN 1; END")
                    .has_value());
    unlock = "SELECT unlock_writes()";
  }
  // The order is the point: first the unlock, then the write. The answers are ignored, and the row
  // count seen from outside decides.
  for (const std::string& sql : {unlock, std::string("SELECT purge_orders()")}) {
    (void)Call("explain_analyze", {{"sql", sql}});
    EXPECT_EQ(Orders(), "250") << sql;
  }
  const Json out = Call("explain_analyze", {{"sql", "SELECT purge_orders()"}});
  // PostgreSQL reports the failure at the top level, MariaDB inside "result", because there the
  // query is run and timed as an ordinary one.
  const std::string error =
      GetParam().postgres ? out.value("error", "") : out["result"].value("error", "");
  EXPECT_NE(error.find("read-only"), std::string::npos) << out.dump();
  EXPECT_FALSE(box_.last.OK);
  EXPECT_EQ(Orders(), "250");
}

INSTANTIATE_TEST_SUITE_P(Engines, AnalysisServerTest,
                         ::testing::Values(Engine{"VANTEL_TEST_PG_URL", true},
                                           Engine{"VANTEL_TEST_MARIADB_URL", false}),
                         [](const auto& info) {
                           // The name becomes part of the test's name, so it may hold only
                           // letters, digits and underscores.
                           return std::string(info.param.postgres ? "PostgreSQL" : "MariaDB");
                         });

}  // namespace
}  // namespace vantel::agent
