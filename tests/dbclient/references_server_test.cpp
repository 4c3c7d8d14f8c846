// References on the PostgreSQL and MariaDB servers of scripts/test, each in a database of its
// own: the ER diagram's labels and edges, declared references on browsed pages with their
// constraint names, previews and row look-ups, schema-aware guesses, and the bounds of 32 keys
// a table and 128 diagram nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "dbclient/catalog/er_diagram.h"
#include "dbclient/catalog/read_statement.h"
#include "dbclient/catalog/references.h"
#include "dbclient/catalog/row_lookup.h"
#include "dbclient/core/workspace.h"
#include "server_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using namespace testing;

void Exec(const std::string& url, const std::string& sql) {
  Status s = RawExec(url, sql);
  ASSERT_TRUE(s.has_value()) << sql.substr(0, 120) << ": " << Chain(s.error());
}

void Connect(Workspace& w, const std::string& url) {
  Request r;
  r.Action = "connect";
  r.Path = url;
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, r).Error, "");
}

Response Browse(Workspace& w, const std::string& table) {
  Request r;
  r.Action = "browse";
  r.Table = table;
  return w.Execute(Context::Background(), nullptr, r);
}

Response Query(Workspace& w, const std::string& sql) {
  Request r;
  r.Action = "query";
  r.Query = sql;
  return w.Execute(Context::Background(), nullptr, r);
}

// "from->to from_column=to_column" per edge (node labels for indexes).
std::set<std::string> EdgeTexts(const ERGraph& g) {
  std::set<std::string> out;
  for (const EREdge& e : g.Edges) {
    out.insert(g.Nodes[e.From].Label + "->" + g.Nodes[e.To].Label + " " + e.FromColumn + "=" +
               e.ToColumn);
  }
  return out;
}

std::string LabelOf(const ERGraph& g, const std::string& table) {
  for (const ERNode& n : g.Nodes) {
    if (n.Table == table) return n.Label;
  }
  return "<no node>";
}

// One engine: its URL variable, how a table key is spelled there, and its fixture statements
// (the shop of customers, products and orders plus the engine's own cases).
struct Engine {
  const char* env;
  bool postgres;
};

class ReferencesServerTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(base, GetParam().env);
    db_ = Unique(GetParam().postgres ? "vantel_refs_pg" : "vantel_refs_my");
    base_ = base;
    Exec(base, "DROP DATABASE IF EXISTS " + db_);
    Exec(base, "CREATE DATABASE " + db_);
    url_ = WithDatabase(base, db_);
    for (const char* sql : {
             "CREATE TABLE customers (id INT PRIMARY KEY, name VARCHAR(20))",
             "CREATE TABLE products (id INT PRIMARY KEY)",
             "CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT, product_id INT, "
             "note VARCHAR(20), FOREIGN KEY (customer_id) REFERENCES customers (id), "
             "FOREIGN KEY (product_id) REFERENCES products (id))",
             "CREATE TABLE pair (x INT, y INT, PRIMARY KEY (x, y))",
             "CREATE TABLE kids (a INT, b INT, CONSTRAINT kids_pair FOREIGN KEY (a, b) "
             "REFERENCES pair (x, y))",
             "CREATE TABLE emp (id INT PRIMARY KEY, boss INT, FOREIGN KEY (boss) REFERENCES "
             "emp (id))",
             "INSERT INTO customers VALUES (1, 'c1'), (7, 'c7'), (8, 'c8')",
             "INSERT INTO products VALUES (1)",
             "INSERT INTO orders VALUES (1, 7, 1, 'n')",
         }) {
      Exec(url_, sql);
    }
    if (GetParam().postgres) {
      Exec(url_, "CREATE SCHEMA sales");
      Exec(url_,
           "CREATE TABLE sales.orders (id INT PRIMARY KEY, customer_id INT REFERENCES "
           "public.customers (id))");
      Exec(url_, "CREATE TABLE sales.category (id INT PRIMARY KEY)");
      Exec(url_, "CREATE TABLE categories (id INT PRIMARY KEY)");
    }
    Connect(w_, url_);
  }
  void TearDown() override {
    (void)w_.Close();
    if (!db_.empty() && !base_.empty()) {
      (void)RawExec(
          base_, "DROP DATABASE IF EXISTS " + db_ + (GetParam().postgres ? " WITH (FORCE)" : ""));
    }
  }
  // The catalog key of a table of this database.
  std::string Key(const std::string& schema, const std::string& name) const {
    if (GetParam().postgres) return w_.Quote(schema) + "." + w_.Quote(name);
    return w_.Quote(db_) + "." + w_.Quote(name);
  }
  std::string Schema() const { return GetParam().postgres ? "public" : db_; }

  std::string db_, base_, url_;
  Workspace w_;
};

TEST_P(ReferencesServerTest, DiagramLabelsAndEdges) {
  auto g = ERDiagram(w_, Context::Background());
  ASSERT_TRUE(g.has_value()) << g.error().message();
  EXPECT_EQ(g->Nodes.size(), w_.tables().size());
  EXPECT_FALSE(g->Truncated);
  // On MySQL the schema is the database: labels read database.table.
  const std::string prefix = GetParam().postgres ? "" : db_ + ".";
  EXPECT_EQ(LabelOf(*g, Key(Schema(), "orders")), prefix + "orders");
  std::set<std::string> want = {
      prefix + "orders->" + prefix + "customers customer_id=id",
      prefix + "orders->" + prefix + "products product_id=id",
      prefix + "kids->" + prefix + "pair a=x",
      prefix + "kids->" + prefix + "pair b=y",
      prefix + "emp->" + prefix + "emp boss=id",
  };
  if (GetParam().postgres) {
    EXPECT_EQ(LabelOf(*g, Key("sales", "orders")), "sales.orders");
    want.insert("sales.orders->customers customer_id=id");
  }
  EXPECT_EQ(EdgeTexts(*g), want);
  EXPECT_TRUE(std::is_sorted(g->Edges.begin(), g->Edges.end(), [](const auto& a, const auto& b) {
    return std::tie(a.From, a.To, a.FromColumn) < std::tie(b.From, b.To, b.FromColumn);
  }));
  for (const EREdge& e : g->Edges) {
    const std::string& from = g->Nodes[e.From].Table;
    if (from == Key(Schema(), "kids")) {
      EXPECT_EQ(e.Constraint, "kids_pair");
    }
    if (from == Key(Schema(), "emp")) {
      EXPECT_EQ(e.From, e.To);
    }
  }
  // Every declared key resolves: as many column pairs as the database-wide list names.
  auto edges = foreignKeyEdges(w_, Context::Background());
  ASSERT_TRUE(edges.has_value()) << edges.error().message();
  size_t pairs = 0;
  for (const foreignKeyEdge& e : *edges) {
    EXPECT_EQ(e.fromCols.size(), e.toCols.size());
    pairs += e.fromCols.size();
  }
  EXPECT_EQ(pairs, g->Edges.size());
}

TEST_P(ReferencesServerTest, BrowsedOrdersReferTheirCustomers) {
  Response page = Browse(w_, Key(Schema(), "orders"));
  ASSERT_EQ(page.Error, "");
  ASSERT_EQ(page.References.size(), 2u);
  const Reference& ref = page.References[0];
  const std::string constraint = GetParam().postgres ? "orders_customer_id_fkey" : "orders_ibfk_1";
  EXPECT_EQ(ref.Table, Key(Schema(), "customers"));
  EXPECT_EQ(ref.Label(), "customers.id");
  EXPECT_EQ(ref.Sources, (std::vector<int>{1}));
  EXPECT_EQ(ref.Constraint, constraint);
  EXPECT_FALSE(ref.Guess);

  auto p = InspectReference(w_, Context::Background(), 0, 1, page);
  ASSERT_TRUE(p.has_value()) << p.error().message();
  EXPECT_EQ(p->Title, "customers · id = 7");
  EXPECT_EQ(p->Note, "Foreign key " + constraint + ": customer_id → customers.id");
  EXPECT_EQ(p->Matches, 1);
  ASSERT_EQ(p->Result.Rows.size(), 1u);
  EXPECT_EQ(p->Result.Rows[0][1].Data, "c7");

  const std::string customers = Key(Schema(), "customers");
  EXPECT_EQ(LookUpRow(w_, Context::Background(), customers, "id", "7").Rows.size(), 1u);
  Response injected = LookUpRow(w_, Context::Background(), customers, "name", "c7' OR '1'='1");
  EXPECT_EQ(injected.Error, "");
  EXPECT_EQ(injected.Rows.size(), 0u);
  Response unknown = LookUpRow(w_, Context::Background(), customers, "nope", "7");
  EXPECT_NE(unknown.Error.find("nope"), std::string::npos) << unknown.Error;
}

// Cases of schemas within one database, and the bounds, shown on one engine.
class ReferencesPostgresTest : public ReferencesServerTest {};

TEST_P(ReferencesPostgresTest, GuessesPreferTheirOwnSchema) {
  // category lives in another schema, categories in public: the query's schema wins.
  Response r = Query(w_, "SELECT 1 AS category_id, 2 AS customer_id");
  ASSERT_EQ(r.Error, "");
  ASSERT_EQ(r.References.size(), 2u);
  EXPECT_EQ(r.References[0].Table, "\"public\".\"categories\"");
  EXPECT_EQ(r.References[1].Table, "\"public\".\"customers\"");
  EXPECT_TRUE(r.References[0].Guess);
}

TEST_P(ReferencesPostgresTest, FortyKeysGiveTheFirst32) {
  Exec(url_,
       "DO $$ BEGIN EXECUTE 'CREATE TABLE wide (id INT PRIMARY KEY' || (SELECT string_agg("
       "format(', k%s INT REFERENCES customers (id)', i), '') FROM generate_series(1, 40) i) || "
       "')'; END $$");
  auto keys = foreignKeys(w_, Context::Background(), Key("public", "wide"));
  ASSERT_EQ(keys.size(), 32u);
  std::vector<std::string> names;
  for (int i = 1; i <= 40; ++i) names.push_back("wide_k" + std::to_string(i) + "_fkey");
  std::sort(names.begin(), names.end());  // the read's constraint order
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(keys[i].Reference.Constraint, names[i]);
}

TEST_P(ReferencesPostgresTest, TwoHundredTablesGive128Nodes) {
  // Schema big lists first; its 5th table refers to its 150th and to its 6th.
  Exec(url_, "CREATE SCHEMA big");
  Exec(url_,
       "DO $$ BEGIN FOR i IN 1..200 LOOP EXECUTE format('CREATE TABLE big.t%s (id INT PRIMARY "
       "KEY)', lpad(i::text, 3, '0')); END LOOP; END $$");
  Exec(url_,
       "ALTER TABLE big.t005 ADD far INT REFERENCES big.t150 (id), ADD near INT "
       "REFERENCES big.t006 (id)");
  Connect(w_, url_);
  ASSERT_EQ(w_.tables()[4], Key("big", "t005"));
  auto g = ERDiagram(w_, Context::Background());
  ASSERT_TRUE(g.has_value()) << g.error().message();
  EXPECT_EQ(g->Nodes.size(), 128u);
  EXPECT_TRUE(g->Truncated);
  EXPECT_EQ(EdgeTexts(*g), (std::set<std::string>{"big.t005->big.t006 near=id"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, ReferencesServerTest,
                         ::testing::Values(Engine{"VANTEL_TEST_PG_URL", true},
                                           Engine{"VANTEL_TEST_MARIADB_URL", false}),
                         [](const auto& info) {
                           return std::string(info.param.postgres ? "PostgreSQL" : "MariaDB");
                         });
INSTANTIATE_TEST_SUITE_P(Engines, ReferencesPostgresTest,
                         ::testing::Values(Engine{"VANTEL_TEST_PG_URL", true}),
                         [](const auto&) { return std::string("PostgreSQL"); });

}  // namespace
}  // namespace vantel::db
