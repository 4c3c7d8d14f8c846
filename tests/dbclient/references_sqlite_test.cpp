// References on real SQLite files: the ER diagram of the demo file and of edge-case files,
// declared and guessed references on browsed pages and query answers, reference previews,
// row look-ups with bound values, the tool read's contract, and the cache of foreign-key edges
// counted through SQLite's own trace hook.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>

#include "dbclient/catalog/cell_literals.h"
#include "dbclient/catalog/er_diagram.h"
#include "dbclient/catalog/read_statement.h"
#include "dbclient/catalog/references.h"
#include "dbclient/catalog/row_lookup.h"
#include "dbclient/core/catalog_seam.h"
#include "dbclient/core/dataset_cache.h"
#include "dbclient/core/workspace.h"
#include "dbclient/sql/statement_check.h"
#include "dbclient/transfer/demo_database.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::Script;

// The context is built on the first call and lives as long as the process, so the returned
// reference stays valid in all tests. A test that needs an ended context derives its own with
// WithCancel.
const Context& bg() {
  static const Context ctx = Context::Background();
  return ctx;
}

// ASSERT_EQ needs a void function and returns from this helper alone, so after a failed connect
// the test is marked as failed but still runs its next line. Calling this on a connected workspace
// reconnects it, which two tests below rely on.
void Connect(Workspace& w, const std::filesystem::path& file) {
  Request r;
  r.Action = "connect";
  r.Path = file.string();
  ASSERT_EQ(w.Execute(bg(), nullptr, r).Error, "");
}

Response Browse(Workspace& w, const std::string& table) {
  Request r;
  r.Action = "browse";
  r.Table = table;
  return w.Execute(bg(), nullptr, r);
}

Response Query(Workspace& w, const std::string& sql) {
  Request r;
  r.Action = "query";
  r.Query = sql;
  return w.Execute(bg(), nullptr, r);
}

// "from->to from_column=to_column #constraint" per edge, with node tables for indexes.
std::vector<std::string> EdgeTexts(const ERGraph& g) {
  // An edge stands for one column pair, so a key over two columns gives two texts with the same
  // number. From and To must be valid indexes into Nodes, as operator[] does not check them.
  std::vector<std::string> out;
  for (const EREdge& e : g.Edges) {
    out.push_back(g.Nodes[e.From].Table + "->" + g.Nodes[e.To].Table + " " + e.FromColumn + "=" +
                  e.ToColumn + " #" + e.Constraint);
  }
  return out;
}

// "source columns -> table.targets (constraint) [guess]" per reference.
std::vector<std::string> RefTexts(const Response& r) {
  // Table and Label are both printed, so a one-column reference names its table twice, as in
  // "customer_id -> customers customers.id".
  std::vector<std::string> out;
  for (const Reference& ref : r.References) {
    std::string s;
    for (int i : ref.Sources) s += (s.empty() ? "" : ",") + r.Columns[static_cast<size_t>(i)].Name;
    s += " -> " + ref.Table + " " + ref.Label();
    if (!ref.Constraint.empty()) s += " #" + ref.Constraint;
    if (ref.Guess) s += " guess";
    out.push_back(s);
  }
  return out;
}

TEST(ERDiagramSQLite, DemoFileHasANodePerEntryAndItsTwoKeys) {
  vantel::testing::TempDir dir;
  ASSERT_TRUE(CreateDemo((dir / "demo.db").string()).has_value());
  Workspace w;
  Connect(w, dir / "demo.db");
  auto g = ERDiagram(w, bg());
  ASSERT_TRUE(g.has_value()) << g.error().message();
  ASSERT_EQ(g->Nodes.size(), w.tables().size());
  for (size_t i = 0; i < g->Nodes.size(); ++i) {
    EXPECT_EQ(g->Nodes[i].Table, w.tables()[i]);
    EXPECT_EQ(g->Nodes[i].Label, w.tables()[i]);  // main is never shown
    EXPECT_EQ(g->Nodes[i].Schema, "main");
  }
  EXPECT_FALSE(g->Truncated);
  // SQLite numbers a table's keys from the last declared.
  EXPECT_EQ(EdgeTexts(*g), (std::vector<std::string>{"orders->customers customer_id=id #1",
                                                     "orders->products product_id=id #0"}));
  // Every declared key of the file resolves to an edge.
  EXPECT_EQ(DeclaredForeignKeys(w, bg()).Rows.size(), g->Edges.size());

  Workspace closed;
  EXPECT_EQ(ERDiagram(closed, bg()).error().message(), "open a connection first");
}

TEST(ERDiagramSQLite, ImplicitTargetsLetterCaseSelfKeysAndTheNodeBound) {
  vantel::testing::TempDir dir;
  // The composite key in child names no target columns, so they are the primary key of parent by
  // position: b goes with x and a with y. PARENT needs a match without regard to letter case, emp
  // gives an edge from a node to itself, and ghost refers to a table that does not exist and must
  // give no edge.
  std::string script =
      "CREATE TABLE parent (x INTEGER, y INTEGER, PRIMARY KEY (x, y));"
      "CREATE TABLE child (a INTEGER, b INTEGER, p INTEGER, FOREIGN KEY (b, a) REFERENCES "
      "parent, FOREIGN KEY (p) REFERENCES PARENT (x));"
      "CREATE TABLE emp (id INTEGER PRIMARY KEY, boss INTEGER REFERENCES emp (id));"
      "CREATE TABLE ghost (g INTEGER REFERENCES nowhere (id));";
  Script(dir / "er.db", script);
  Workspace w;
  Connect(w, dir / "er.db");
  auto g = ERDiagram(w, bg());
  ASSERT_TRUE(g.has_value()) << g.error().message();
  // The composite key was declared first and the key on p last, hence #1 and #0. The pairs of the
  // composite key come out with a before b although the key lists b first, so the edges do not
  // follow the order inside the declaration.
  EXPECT_EQ(EdgeTexts(*g),
            (std::vector<std::string>{"child->parent a=y #1", "child->parent b=x #1",
                                      "child->parent p=x #0", "emp->emp boss=id #0"}));

  // 200 tables: the first 128 are nodes; a key from the 5th to the 150th gives no edge, one
  // from the 5th to the 6th does.
  std::string many;
  for (int i = 1; i <= 200; ++i) {
    char name[8];
    // Zero padding makes name order equal to creation order, so the first 128 nodes are t001 to
    // t128 in either order. A name takes five of the eight bytes, end mark included.
    std::snprintf(name, sizeof name, "t%03d", i);
    many +=
        std::string("CREATE TABLE ") + name + " (id INTEGER PRIMARY KEY" +
        (i == 5 ? ", far INTEGER REFERENCES t150 (id), near INTEGER REFERENCES t006 (id)" : "") +
        ");";
  }
  Script(dir / "many.db", many);
  Workspace big;
  Connect(big, dir / "many.db");
  auto b = ERDiagram(big, bg());
  ASSERT_TRUE(b.has_value()) << b.error().message();
  EXPECT_EQ(b->Nodes.size(), 128u);
  EXPECT_TRUE(b->Truncated);
  // The key far points at t150, which has no node, and is dropped without an error. The key near
  // was declared last, so its number is 0.
  EXPECT_EQ(EdgeTexts(*b), (std::vector<std::string>{"t005->t006 near=id #0"}));

  // Setting user_version makes SQLite write the file, which leaves a valid database without a
  // table. That gives an empty diagram, where a workspace without a connection gives an error.
  Script(dir / "empty.db", "PRAGMA user_version = 1;");
  Workspace none;
  Connect(none, dir / "empty.db");
  auto e = ERDiagram(none, bg());
  ASSERT_TRUE(e.has_value());
  EXPECT_TRUE(e->Nodes.empty());
  EXPECT_TRUE(e->Edges.empty());
}

TEST(ReferencesSQLite, JSONKeysLeaveOutEmptyConstraintAndFalseGuess) {
  Reference declared{.Table = "\"s\".\"t\"",
                     .Name = "t",
                     .Sources = {0, 2},
                     .Targets = {"x", "y"},
                     .Constraint = "fk",
                     .Guess = false};
  Reference guess{.Table = "customers",
                  .Name = "customers",
                  .Sources = {1},
                  .Targets = {"id"},
                  .Constraint = "",
                  .Guess = true};
  EXPECT_EQ(declared.MarshalJSON(),
            R"({"table":"\"s\".\"t\"","name":"t","sources":[0,2],"targets":["x","y"],)"
            R"("constraint":"fk"})");
  EXPECT_EQ(guess.MarshalJSON(),
            R"({"table":"customers","name":"customers","sources":[1],"targets":["id"],)"
            R"("guess":true})");
  EXPECT_EQ(declared.Label(), "t (x, y)");
  EXPECT_EQ(guess.Label(), "customers.id");
}

class ReferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Forty keys are more than the 32 references a page may carry. With id at position 0, column
    // kN sits at position N.
    std::string keys;
    for (int i = 1; i <= 40; ++i) {
      keys += ", k" + std::to_string(i) + " INTEGER REFERENCES customers (id)";
    }
    // The length makes a browsed page clip the cell. The same text is stored in tags, so the key
    // does have a row to refer to.
    const std::string longTag(70'000, 'x');
    // Order 1 refers to customer 7, order 2 has a NULL key and order 3 holds the long tag. The id
    // of widgets is not unique and 3 occurs twice, tags has no id column at all, and category
    // stands beside categories so that category_id has two candidates.
    Script(dir_ / "r.db",
           "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT);"
           "CREATE TABLE companies (id INTEGER PRIMARY KEY);"
           "CREATE TABLE category (id INTEGER PRIMARY KEY);"
           "CREATE TABLE categories (id INTEGER PRIMARY KEY);"
           "CREATE TABLE widgets (id INTEGER, label TEXT);"
           "CREATE TABLE tags (code TEXT PRIMARY KEY);"
           "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES "
           "Customers (id), tag TEXT REFERENCES tags (code), note TEXT);"
           "CREATE TABLE wide (id INTEGER PRIMARY KEY" +
               keys +
               ");"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)"
               " INSERT INTO customers SELECT i, 'c' || i FROM n;"
               "INSERT INTO widgets VALUES (3, 'a'), (3, 'b'), (4, 'c');"
               "INSERT INTO tags VALUES ('" +
               longTag +
               "');"
               "INSERT INTO orders VALUES (1, 7, NULL, 'n1'), (2, NULL, NULL, 'n2'), (3, 1, '" +
               longTag + "', 'n3');");
    Connect(w_, dir_ / "r.db");
  }

  // Members are destroyed in reverse order, so the workspace goes before the folder that holds its
  // database file.
  vantel::testing::TempDir dir_;
  Workspace w_;
};

TEST_F(ReferencesTest, BrowsedPagesCarryDeclaredKeysFirstAndAtMost32) {
  Response page = Browse(w_, "orders");
  ASSERT_EQ(page.Error, "");
  // The key names Customers; the reference takes the catalog's spelling and no constraint.
  EXPECT_EQ(RefTexts(page), (std::vector<std::string>{"tag -> tags tags.code",
                                                      "customer_id -> customers customers.id"}));
  Response wide = Browse(w_, "wide");
  ASSERT_EQ(wide.Error, "");
  // The first 32 in the read's order: SQLite lists the last declared first (k40 ... k9).
  ASSERT_EQ(wide.References.size(), 32u);
  // Entry 0 is k40 at column 40 and entry 31 is k9 at column 9, so k8 to k1 are the ones cut off.
  for (size_t i = 0; i < 32; ++i) {
    EXPECT_EQ(wide.References[i].Sources, (std::vector<int>{40 - static_cast<int>(i)}));
    EXPECT_FALSE(wide.References[i].Guess);
  }
  EXPECT_EQ(foreignKeys(w_, bg(), "wide").size(), 32u);
  EXPECT_TRUE(foreignKeys(w_, bg(), "no such table").empty());
}

TEST_F(ReferencesTest, QueryAnswersGuessFromIdNames) {
  // A guess needs a stem in front of the id part, which id and _id lack. The plural is tried with
  // s and with ies, as in company to companies. Two tables that fit give no guess, not the first
  // of them, and customerID without an underscore gives none either.
  struct Case {
    std::string column, target;  // target empty: no guess
  } cases[] = {
      {"customer_id", "customers"},
      {"Customer_ID", "customers"},
      {"CUSTOMER_ID", "customers"},
      {"customerId", "customers"},
      {"customerID", ""},
      {"URLId", ""},
      {"id", ""},
      {"_id", ""},
      {"company_id", "companies"},
      {"category_id", ""},  // category and categories: ambiguous
      {"widget_id", "widgets"},
  };
  for (const Case& c : cases) {
    Response r = Query(w_, "SELECT 1 AS \"" + c.column + "\"");
    ASSERT_EQ(r.Error, "") << c.column;
    if (c.target.empty()) {
      EXPECT_TRUE(r.References.empty()) << c.column;
      continue;
    }
    ASSERT_EQ(r.References.size(), 1u) << c.column;
    EXPECT_EQ(r.References[0].Table, c.target);
    EXPECT_EQ(r.References[0].Label(), c.target + ".id");
    EXPECT_TRUE(r.References[0].Guess);
    EXPECT_EQ(r.References[0].Constraint, "");
  }
  auto company = guessTarget(w_, "company_id", "main");
  ASSERT_TRUE(company.has_value());
  EXPECT_EQ(w_.tables()[*company], "companies");
  // A name twice is neither guessed nor used by a declared key.
  EXPECT_TRUE(Query(w_, "SELECT customer_id, customer_id FROM orders").References.empty());
  // Positions 0 and 1 share a name, so the key on customer_id cannot tell which of them it means
  // and is left out. The key on tag is not affected and points at position 2.
  std::vector<Column> twice(3);
  twice[0].Name = twice[1].Name = "customer_id";
  twice[2].Name = "tag";
  auto refs = references(w_, bg(), "orders", twice);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].Table, "tags");
  EXPECT_EQ(refs[0].Sources, (std::vector<int>{2}));
}

TEST_F(ReferencesTest, PreviewsOfTheReferencedRow) {
  Response page = Browse(w_, "orders");
  ASSERT_EQ(page.Error, "");
  ASSERT_EQ(page.Rows.size(), 3u);
  // Row 0, column 1 is the customer_id of order 1. Its value 7 leads to the customer whose name
  // the fixture built as 'c' || 7.
  auto p = InspectReference(w_, bg(), 0, 1, page);
  ASSERT_TRUE(p.has_value()) << p.error().message();
  EXPECT_EQ(p->Title, "customers · id = 7");
  EXPECT_EQ(p->Note, "Foreign key: customer_id → customers.id");
  EXPECT_EQ(p->Filter, "\"customers\".\"id\" = 7");
  EXPECT_EQ(p->Matches, 1);
  ASSERT_EQ(p->Result.Rows.size(), 1u);
  EXPECT_EQ(p->Result.Rows[0][1].Data, "c7");
  EXPECT_EQ(p->Reference.Label(), "customers.id");

  // This result comes from no table, so the reference rests on the column name and the note has to
  // say so. The value 3 occurs twice in widgets, and Matches must report both rows.
  Response guessed = Query(w_, "SELECT 3 AS widget_id");
  auto g = InspectReference(w_, bg(), 0, 0, guessed);
  ASSERT_TRUE(g.has_value()) << g.error().message();
  EXPECT_EQ(g->Note,
            "Guess from the column name; no foreign key declares widget_id → widgets.id. It may "
            "be the wrong table.");
  EXPECT_EQ(g->Matches, 2);
  // A guessed table without an id column is an error, not a match of every row ('id' = 'id').
  Response noID = Query(w_, "SELECT 'id' AS tag_id");
  // SQLite can read a double-quoted name that fits no column as a text. The cell holds the word
  // id, so a filter "id" = 'id' would then be true for each row of tags; the read has to fail
  // instead.
  auto missing = InspectReference(w_, bg(), 0, 0, noID);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message().rfind("reading tags: ", 0), 0u) << missing.error().message();

  // The expected refusal is taken from explorationLiteral itself, so the test checks that its
  // message is passed on unchanged.
  Cell clipped;
  clipped.Kind = Kind::Text;
  clipped.Truncated = true;
  const std::string clippedText = explorationLiteral(clipped, "sqlite").error().message();
  // On the browsed page (1,1) is the NULL customer, (2,2) the clipped tag and (0,3) the plain note
  // column. The last two cases lie just past the last row and beyond the last column.
  struct Case {
    int row, column;
    std::string error;
  } refusals[] = {
      {1, 1, "the key is NULL; it refers to no row"},
      {2, 2, clippedText},
      {0, 3, "no foreign key or id-name match for this column"},
      {3, 1, "select a Data cell first"},
      {0, 9, "select a Data cell first"},
  };
  ASSERT_TRUE(page.Rows[2][2].Truncated);
  for (const Case& c : refusals) {
    auto r = InspectReference(w_, bg(), c.row, c.column, page);
    ASSERT_FALSE(r.has_value()) << c.row << "," << c.column;
    EXPECT_EQ(r.error().message(), c.error);
  }

  // A page read before a reconnect belongs to the earlier connection.
  Connect(w_, dir_ / "r.db");
  // The cell is the one that gave a preview at the start, and the file is unchanged. The refusal
  // can therefore come only from the new connection.
  auto old = InspectReference(w_, bg(), 0, 1, page);
  ASSERT_FALSE(old.has_value());
  EXPECT_EQ(old.error().message(),
            "this result belongs to a previous connection; run it again first");
}

TEST_F(ReferencesTest, LookUpRowBindsTheValue) {
  // The value is compared as a whole: 7 finds the integer key 7, while 7' OR '1'='1 is a single
  // value that fits no row, where the same text read as SQL would fit all ten. The string with the
  // zero byte is built with its length, as it would otherwise end after the i.
  struct Case {
    std::string column, value;
    size_t rows;
    std::string error;
  } cases[] = {
      {"id", "7", 1, ""},
      {"id", "7' OR '1'='1", 0, ""},
      {"name", "c3", 1, ""},
      {"", "7", 0, "name one column of the table"},
      {std::string(1'025, 'c'), "7", 0, "name one column of the table"},
      {std::string("i\0d", 3), "7", 0, "name one column of the table"},
  };
  for (const Case& c : cases) {
    Response r = LookUpRow(w_, bg(), "customers", c.column, c.value);
    EXPECT_EQ(r.Table, "customers");
    EXPECT_EQ(r.Rows.size(), c.rows) << c.value;
    EXPECT_EQ(r.Error, c.error) << c.column.size();
    // A refused name reads nothing at all.
    if (c.error == "name one column of the table") {
      EXPECT_EQ(r.Query, "");
    }
  }
  // A name the table lacks is the database's error, never compared as a text of its own.
  Response unknown = LookUpRow(w_, bg(), "customers", "nope", "nope");
  // Column and value are the same word, so if the unknown name were taken as a text, 'nope' =
  // 'nope' would return all ten customers.
  EXPECT_NE(unknown.Error.find("no such column"), std::string::npos) << unknown.Error;
  EXPECT_TRUE(unknown.Rows.empty());
  // 1,024 bytes is still a name (the database decides whether it exists).
  Response longest = LookUpRow(w_, bg(), "customers", std::string(1'024, 'c'), "7");
  EXPECT_NE(longest.Error, "name one column of the table");
  // A filled Query shows that the name passed the length check and a statement was built from it.
  EXPECT_NE(longest.Query, "");

  Workspace closed;
  Response none = LookUpRow(closed, bg(), "customers", "id", "7");
  EXPECT_EQ(none.Error, "Open a connection first.");
  EXPECT_EQ(none.Table, "customers");
}

TEST_F(ReferencesTest, ReadStatementIsTheToolReadContract) {
  Statement update;
  update.SQL = "UPDATE customers SET name = 'x'";
  Response refused = ReadStatement(w_, bg(), update);
  EXPECT_EQ(refused.Error, validateStatement(update.SQL, "sqlite", false).error().message());
  EXPECT_EQ(refused.Query, update.SQL);
  EXPECT_EQ(refused.Dialect, "sqlite");

  Statement many;
  // The recursion yields 5,000 rows without a table, five times the cap. Reaching the cap is no
  // error: Error stays empty and the summary alone tells that rows were left out.
  many.SQL =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) SELECT i "
      "FROM n";
  Response capped = ReadStatement(w_, bg(), many);
  ASSERT_EQ(capped.Error, "");
  EXPECT_EQ(capped.Rows.size(), 1'000u);
  EXPECT_EQ(capped.Summary.Rows, 1'000);
  EXPECT_TRUE(capped.Summary.Truncated);
  EXPECT_FALSE(capped.Summary.Complete);
  EXPECT_EQ(capped.Summary.Stop, "rows");
  EXPECT_EQ(capped.SessionID, w_.id());
  ASSERT_EQ(capped.Columns.size(), 1u);

  // Dataset ids come from the one counter Execute draws from.
  Statement one;
  one.SQL = "SELECT 1";
  // Three reads in a row must give n, n + 1 and n + 2. With a counter of its own, ReadStatement
  // could hand out an id that a query result already has.
  const uint64_t first = ReadStatement(w_, bg(), one).DatasetID;
  const uint64_t between = Query(w_, "SELECT 2").DatasetID;
  const uint64_t second = ReadStatement(w_, bg(), one).DatasetID;
  EXPECT_EQ(between, first + 1);
  EXPECT_EQ(second, first + 2);

  Workspace closed;
  Response none = ReadStatement(closed, bg(), one);
  EXPECT_EQ(none.Error, "Open a connection first.");
  EXPECT_TRUE(none.Query.empty());

  // With a transaction open on the writer, the read sees its uncommitted row.
  Request on;
  on.Action = "write_mode";
  on.WriteMode = true;
  ASSERT_EQ(w_.Execute(bg(), nullptr, on).Error, "");
  Request begin;
  begin.Action = "begin";
  ASSERT_EQ(w_.Execute(bg(), nullptr, begin).Error, "");
  // The insert goes straight to the writer, so row 11 is part of its open transaction and other
  // connections do not see it before a commit.
  ASSERT_TRUE(w_.writer()->Exec(bg(), "INSERT INTO customers VALUES (11, 'new')", {}).has_value());
  Statement count;
  count.SQL = "SELECT count(*) FROM customers";
  Response inside = ReadStatement(w_, bg(), count);
  ASSERT_EQ(inside.Error, "");
  // Ten customers come from the fixture and one from the open transaction; a read on another
  // connection would count 10.
  EXPECT_EQ(inside.Rows[0][0].Data, "11");
  EXPECT_EQ(LookUpRow(w_, bg(), "customers", "id", "11").Rows.size(), 1u);
  // A preview reads where the tab's own rows are: on the writer, inside its guarded read.
  Response mine = Query(w_, "SELECT 11 AS customer_id");
  auto preview = InspectReference(w_, bg(), 0, 0, mine);
  ASSERT_TRUE(preview.has_value()) << preview.error().message();
  EXPECT_EQ(preview->Matches, 1);
  EXPECT_EQ(w_.Transaction(), std::make_pair(true, false));
  Request rollback;
  rollback.Action = "rollback";
  ASSERT_EQ(w_.Execute(bg(), nullptr, rollback).Error, "");
}

// Statements that read the database-wide foreign-key list, counted on every connection.
std::atomic<int> edgeReads{0};

// SQLite calls this when a statement starts to run, with the statement as the third argument, so
// preparing one does not count. The match is on a piece of the edge read's own SQL: if that text
// changes, the counter stays at 0 and the test below fails.
int countEdgeReads(unsigned, void*, void* stmt, void*) {
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
  if (sql != nullptr && std::strstr(sql, "pragma_foreign_key_list(m.name)") != nullptr) {
    ++edgeReads;
  }
  return 0;
}

// The signature is that of an extension entry point, which SQLite calls for each connection it
// opens after the registration. A trace belongs to one connection, so this is how it reaches those
// the workspace opens by itself.
int traceEveryConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countEdgeReads, nullptr);
  return SQLITE_OK;
}

TEST(ForeignKeyEdgesSQLite, ReadOncePerDatasetGeneration) {
  using entry = void (*)();
  const auto hook = reinterpret_cast<entry>(&traceEveryConnection);
  // The registration holds for the whole process and has to come before Connect, as connections
  // that are already open would not be traced.
  ASSERT_EQ(sqlite3_auto_extension(hook), SQLITE_OK);
  vantel::testing::TempDir dir;
  ASSERT_TRUE(CreateDemo((dir / "demo.db").string()).has_value());
  Workspace w;
  Connect(w, dir / "demo.db");
  const int start = edgeReads.load();

  auto edges = foreignKeyEdges(w, bg());
  ASSERT_TRUE(edges.has_value()) << edges.error().message();
  std::vector<foreignKeyEdge> want = {
      {{"main", "orders"}, {"main", "customers"}, {"customer_id"}, {"id"}},
      {{"main", "orders"}, {"main", "products"}, {"product_id"}, {"id"}},
  };
  // The read has no order of its own.
  std::sort(edges->begin(), edges->end(),
            [](const auto& a, const auto& b) { return a.to.Name < b.to.Name; });
  EXPECT_EQ(*edges, want);
  // The second call is answered from the cache, so the count stays at one read.
  EXPECT_TRUE(foreignKeyEdges(w, bg()).has_value());
  EXPECT_EQ(edgeReads.load() - start, 1);

  // A browse puts a page in the dataset cache; clearing it makes the next call read again.
  ASSERT_EQ(Browse(w, "orders").Error, "");
  // The edges go when the dataset cache is emptied, although no table changed. Of the next two
  // calls the first reads and the second does not, which brings the total to 2.
  w.cache()->clear();
  EXPECT_TRUE(foreignKeyEdges(w, bg()).has_value());
  EXPECT_TRUE(foreignKeyEdges(w, bg()).has_value());
  EXPECT_EQ(edgeReads.load() - start, 2);

  // A failed read returns its error and stores nothing.
  w.cache()->clear();
  auto [ended, cancel] = WithCancel(bg());
  cancel();
  auto failed = foreignKeyEdges(w, ended);
  EXPECT_FALSE(failed.has_value());
  // The baseline is taken after the failure, because a cancelled read may or may not have started
  // its statement. One more read then shows that the failure was not stored as an answer.
  const int afterFailure = edgeReads.load();
  EXPECT_TRUE(foreignKeyEdges(w, bg()).has_value());
  EXPECT_EQ(edgeReads.load() - afterFailure, 1);

  // A reconnect drops the cache.
  Connect(w, dir / "demo.db");
  EXPECT_TRUE(foreignKeyEdges(w, bg()).has_value());
  EXPECT_TRUE(foreignKeyEdges(w, bg()).has_value());
  EXPECT_EQ(edgeReads.load() - afterFailure, 2);
  // Without this, connections opened by later tests in the same process would still be traced.
  sqlite3_cancel_auto_extension(hook);
}

}  // namespace
}  // namespace vantel::db
