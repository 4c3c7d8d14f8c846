// SQL completion through a real Workspace on SQLite files: the demo file's tables, keys and
// columns, CTEs, clause words, functions, typos, refusals and the item cut, and the column
// reads counted through SQLite's own trace hook.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "dbclient/catalog/sql_completion.h"
#include "dbclient/core/workspace.h"
#include "dbclient/transfer/demo_database.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

// One background context for all tests, static so that the returned reference stays valid.
const Context& bg() {
  static const Context ctx = Context::Background();
  return ctx;
}

// Void because of ASSERT_, which on a failed connect returns from here only, not from the calling
// test.
void Connect(Workspace& w, const std::filesystem::path& file) {
  Request r;
  r.Action = "connect";
  r.Path = file.string();
  ASSERT_EQ(w.Execute(bg(), nullptr, r).Error, "");
}

// Completes at the "|" of `marked` (which the SQL then does not hold).
Result<SQLCompletion> Complete(Workspace& w, std::string marked,
                               const std::vector<Snippet>& snippets = {}) {
  // The caret is the byte offset of the first "|". The check prints the offending text before
  // erase() throws for a missing marker.
  const size_t caret = marked.find('|');
  EXPECT_NE(caret, std::string::npos) << marked;
  marked.erase(caret, 1);
  return CompleteSQL(w, bg(), marked, static_cast<long>(caret), snippets);
}

// "label / detail / insert" of the first `n` items.
std::vector<std::string> Items(const SQLCompletion& c, size_t n = SIZE_MAX) {
  // Takes the completion itself, not the Result, so callers must assert has_value() before
  // dereferencing.
  std::vector<std::string> out;
  for (size_t i = 0; i < c.Items.size() && i < n; ++i) {
    const SQLSuggestion& s = c.Items[i];
    out.push_back(s.Label + " / " + s.Detail + " / " + s.Insert);
  }
  return out;
}

// Success maps to a fixed text, so accepted and refused drafts can share one table of expected
// strings.
std::string ErrorOf(const Result<SQLCompletion>& r) { return r ? "no error" : r.error().message(); }

// Gives each test its own newly created demo file and a workspace connected to it, so no test sees
// another's changes.
class CompletionDemoTest : public ::testing::Test {
 protected:
  // Done here and not in a constructor because ASSERT_ needs a void function, and a fatal failure
  // in SetUp makes googletest skip the test body.
  void SetUp() override {
    ASSERT_TRUE(CreateDemo((dir_ / "demo.db").string()).has_value());
    Connect(w_, dir_ / "demo.db");
    ASSERT_EQ(w_.tables(),
              (std::vector<std::string>{"customers", "orders", "products", "recent_orders"}));
  }
  // Members are destroyed in reverse order, so the workspace goes before the directory holding its
  // file; keep dir_ first.
  vantel::testing::TempDir dir_;
  Workspace w_;
};

TEST_F(CompletionDemoTest, TablesAfterFromWithCTEsFirst) {
  auto c = Complete(w_, "WITH recent AS (SELECT 1) SELECT * FROM |");
  ASSERT_TRUE(c.has_value()) << c.error().message();
  EXPECT_EQ(Items(*c),
            (std::vector<std::string>{"recent / CTE / recent", "customers / table / customers",
                                      "orders / table / orders", "products / table / products",
                                      "recent_orders / table / recent_orders"}));
  // Nothing is typed at the caret, so the range is empty and accepting an item inserts without
  // replacing.
  EXPECT_EQ(c->Start, c->End);
  EXPECT_EQ(c->Notice, "");

  // A CTE named like a table lists that name once.
  auto same = Complete(w_, "WITH orders AS (SELECT 1) SELECT * FROM |");
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(Items(*same, 2),
            (std::vector<std::string>{"orders / CTE / orders", "customers / table / customers"}));
  // The CTE plus the three remaining tables: the table orders is left out, since the CTE hides it
  // in this statement.
  EXPECT_EQ(same->Items.size(), 4u);

  // SQLite takes no schema qualifier here.
  auto qualified = Complete(w_, "SELECT * FROM main.us|");
  ASSERT_TRUE(qualified.has_value());
  EXPECT_TRUE(qualified->Items.empty());
  EXPECT_EQ(qualified->Notice,
            "No matches. Use FROM/JOIN for tables, or name a catalog table for columns.");

  // A typed prefix replaces the word; after a comma of a FROM list tables come again.
  auto typed = Complete(w_, "SELECT * FROM customers c, ord|ers");
  ASSERT_TRUE(typed.has_value());
  EXPECT_EQ(Items(*typed), (std::vector<std::string>{"orders / table / orders"}));
  // The caret is in the middle of the word, yet the range takes all six bytes of "orders", 27 to
  // 33. Ending it at the caret would leave "ers" behind the inserted name.
  EXPECT_EQ(typed->Start, 27);
  EXPECT_EQ(typed->End, 33);
}

TEST_F(CompletionDemoTest, ForeignKeyJoinsAndConditions) {
  // One item per foreign key between orders and another table, before the tables; the keys
  // come in the order the database lists them.
  auto join = Complete(w_, "SELECT * FROM orders o JOIN |");
  ASSERT_TRUE(join.has_value()) << join.error().message();
  // Only the first two items are sorted, because the order of the keys is not fixed; the check
  // after it shows that plain tables start right behind them.
  std::vector<std::string> keys = Items(*join, 2);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "customers ON customers.id = o.customer_id / foreign key / customers ON "
                      "customers.id = o.customer_id",
                      "products ON products.id = o.product_id / foreign key / products ON "
                      "products.id = o.product_id"}));
  EXPECT_EQ(Items(*join, 3).back(), "customers / table / customers");
  auto typed = Complete(w_, "SELECT * FROM orders o JOIN cu|");
  ASSERT_TRUE(typed.has_value());
  // The typed prefix filters the joins as well: products is gone, and the customers join still
  // precedes the plain table.
  EXPECT_EQ(Items(*typed, 2),
            (std::vector<std::string>{"customers ON customers.id = o.customer_id / foreign key / "
                                      "customers ON customers.id = o.customer_id",
                                      "customers / table / customers"}));

  auto on = Complete(w_, "SELECT * FROM orders o JOIN customers c ON |");
  ASSERT_TRUE(on.has_value()) << on.error().message();
  ASSERT_GE(on->Items.size(), 3u);
  // The key's condition leads, then the columns of o. id exists in both tables and is written
  // o.id, while customer_id exists in orders alone and stays bare.
  EXPECT_EQ(Items(*on, 3),
            (std::vector<std::string>{"c.id = o.customer_id / foreign key / c.id = o.customer_id",
                                      "id / integer · o / o.id",
                                      "customer_id / integer · o / customer_id"}));
  // Gathers the inserts of three names in the order offered. id and notes are in both tables and
  // come twice, each with its alias; email is in customers alone and comes once without one.
  std::vector<std::string> shared;
  for (const SQLSuggestion& s : on->Items) {
    if (s.Label == "id" || s.Label == "notes" || s.Label == "email") shared.push_back(s.Insert);
  }
  EXPECT_EQ(shared, (std::vector<std::string>{"o.id", "o.notes", "c.id", "email", "c.notes"}));
}

TEST_F(CompletionDemoTest, ColumnsClauseWordsAndCTEColumns) {
  auto dot = Complete(w_, "SELECT o.| FROM orders o");
  ASSERT_TRUE(dot.has_value()) << dot.error().message();
  ASSERT_EQ(dot->Items.size(), 9u);  // only orders' columns: no keywords or functions
  EXPECT_EQ(Items(*dot, 2), (std::vector<std::string>{"id / integer · o / id",
                                                      "customer_id / integer · o / customer_id"}));

  auto clause = Complete(w_, "SELECT * FROM orders |");
  ASSERT_TRUE(clause.has_value());
  // After a complete table reference the next word can only be a clause, so the exact count shows
  // that no columns are mixed in.
  ASSERT_EQ(clause->Items.size(), 22u);
  EXPECT_EQ(Items(*clause, 2),
            (std::vector<std::string>{"WHERE / keyword / where", "JOIN / keyword / join"}));
  EXPECT_EQ(clause->Items.back().Insert, "returning");

  auto w = Complete(w_, "SELECT * FROM orders W|");
  ASSERT_TRUE(w.has_value());
  // The inserted case follows the typed word: "W" gives WHERE, while the empty word above gives
  // "where" although that statement is in capitals.
  EXPECT_EQ(Items(*w),
            (std::vector<std::string>{"WHERE / keyword / WHERE", "WINDOW / keyword / WINDOW"}));

  auto cte = Complete(w_, "WITH t(a, b) AS (SELECT 1, 2) SELECT | FROM t");
  ASSERT_TRUE(cte.has_value());
  // The list in t(a, b) names the columns, so the body's unnamed 1 and 2 do not matter.
  EXPECT_EQ(Items(*cte, 2), (std::vector<std::string>{"a / CTE · t / a", "b / CTE · t / b"}));

  // Columns of a body's SELECT list, and of a star over a table.
  auto body =
      Complete(w_, "WITH t AS (SELECT id, name AS n FROM customers) SELECT * FROM t WHERE |");
  ASSERT_TRUE(body.has_value());
  // The alias n replaces name, as the outer query can only see the new one.
  EXPECT_EQ(Items(*body, 2), (std::vector<std::string>{"id / CTE · t / id", "n / CTE · t / n"}));
  auto star = Complete(w_, "WITH t AS (SELECT * FROM orders o) SELECT | FROM t");
  ASSERT_TRUE(star.has_value());
  EXPECT_EQ(Items(*star, 1), (std::vector<std::string>{"id / CTE · t / id"}));

  // Inside a CTE body only that body's tables; after the CTEs never theirs.
  auto inside = Complete(w_, "WITH t AS (SELECT | FROM products) SELECT * FROM orders");
  ASSERT_TRUE(inside.has_value());
  // id is the first column of products and of orders alike, so it is the detail that shows which
  // table was used, here and in the next two checks.
  EXPECT_EQ(Items(*inside, 1), (std::vector<std::string>{"id / integer · products / id"}));
  auto outside = Complete(w_, "WITH t AS (SELECT 1 FROM products) SELECT | FROM orders");
  ASSERT_TRUE(outside.has_value());
  EXPECT_EQ(Items(*outside, 1), (std::vector<std::string>{"id / integer · orders / id"}));

  // Only the statement around the caret; a caret right after ";" is in the next one.
  auto next = Complete(w_, "SELECT * FROM products;| SELECT * FROM orders");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(Items(*next, 1), (std::vector<std::string>{"id / integer · orders / id"}));
}

TEST_F(CompletionDemoTest, FunctionsKeywordsSnippetsAndTypos) {
  // Looks an item up by label wherever it ranks. Every return must be a std::string, as a lambda
  // without a declared type cannot mix types; hence the explicit one around "missing".
  const auto insertOf = [&](const std::string& marked, const std::string& label) {
    auto c = Complete(w_, marked);
    if (!c) return "error: " + c.error().message();
    for (const SQLSuggestion& s : c->Items) {
      if (s.Label == label) return s.Insert;
    }
    return std::string("missing");
  };
  // A call without arguments is inserted whole. One that needs arguments, such as count(expr),
  // stops after "(" so the caret lands where they go.
  EXPECT_EQ(insertOf("SELECT row_n|", "row_number()"), "row_number()");
  EXPECT_EQ(insertOf("SELECT cou|", "count(*)"), "count(*)");
  EXPECT_EQ(insertOf("SELECT cou|", "count(expr)"), "count(");
  EXPECT_EQ(insertOf("SELECT rou|", "round(x [, digits])"), "round(");
  // One capital at the start is enough for the whole function name to come in capitals.
  EXPECT_EQ(insertOf("SELECT Rou|", "round(x [, digits])"), "ROUND(");
  EXPECT_EQ(insertOf("SELECT ROW_N|", "row_number()"), "ROW_NUMBER()");
  EXPECT_EQ(insertOf("SELECT x AS f|", "FROM"), "from");
  EXPECT_EQ(insertOf("SELECT 1 FROM orders WHERE st|", "status"), "status");

  auto as = Complete(w_, "SELECT x AS |");
  ASSERT_TRUE(as.has_value());
  // A new name is expected after AS, so nothing is offered until a letter is typed; "AS f" above
  // does offer FROM.
  EXPECT_TRUE(as->Items.empty());

  // A typed name equal to a column ranks it first; one typo in four to seven letters ranks 7,
  // after every item that merely starts with the text.
  auto exact = Complete(w_, "SELECT * FROM orders WHERE status|");
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(Items(*exact, 1), (std::vector<std::string>{"status / text · orders / status"}));
  auto typo = Complete(w_, "SELECT * FROM orders WHERE custmer|");
  ASSERT_TRUE(typo.has_value());
  // "custmer" has seven letters and lacks one "o" to match the start of customer_id.
  EXPECT_EQ(Items(*typo, 1),
            (std::vector<std::string>{"customer_id / integer · orders / customer_id"}));
  auto mixed = Complete(w_, "SELECT * FROM orders WHERE ordre|");
  ASSERT_TRUE(mixed.has_value());
  ASSERT_GE(mixed->Items.size(), 2u);
  // Both one typo away (rank 7), in the order of addition: columns before keywords.
  EXPECT_EQ(mixed->Items[0].Label, "ordered_at");
  EXPECT_EQ(mixed->Items[1].Label, "ORDER");

  const std::vector<Snippet> snippets = {{"recent", "SELECT * FROM orders\nLIMIT 10"}};
  auto snip = Complete(w_, "SELECT 1 FROM products WHERE rece|", snippets);
  ASSERT_TRUE(snip.has_value());
  // The detail shows only the snippet's first line, while the insert keeps the whole text with its
  // line break.
  EXPECT_EQ(Items(*snip, 1),
            (std::vector<std::string>{"recent / snippet · SELECT * FROM orders / SELECT * FROM "
                                      "orders\nLIMIT 10"}));
}

TEST_F(CompletionDemoTest, Refusals) {
  struct Case {
    std::string marked;
    std::string error;
  };
  const std::string literal = "no completion inside SQL literals or comments";
  // A caret touching either end of a literal or comment counts as inside it. The ten-name FROM
  // list passes because only orders is in the catalog, and unknown names do not count towards the
  // limit of eight. The "{" is byte 8 counting from one.
  const std::vector<Case> cases = {
      {"SELECT 'a|bc'", literal},
      {"SELECT |'abc'", literal},
      {"SELECT 'abc'|", literal},
      {"SELECT 1 -- no|te", literal},
      {"SELECT 1 /* a */| FROM orders", literal},
      {"SELECT 'open|", literal},
      {"SELECT * FROM a, b, c, d, orders, f, g, h, i, j WHERE |", "no error"},
      {"SELECT {|", "unsupported SQL character at byte 8; draft unchanged"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(Complete(w_, c.marked)), c.error) << c.marked;

  // "é" takes bytes 7 and 8 in UTF-8, so caret 8 would split it. The next two lie past the end and
  // before the start; a caret equal to the length is valid.
  EXPECT_EQ(ErrorOf(CompleteSQL(w_, bg(), "SELECT é", 8, {})), "invalid SQL caret");
  EXPECT_EQ(ErrorOf(CompleteSQL(w_, bg(), "SELECT", 7, {})), "invalid SQL caret");
  EXPECT_EQ(ErrorOf(CompleteSQL(w_, bg(), "SELECT", -1, {})), "invalid SQL caret");
  Workspace closed;
  EXPECT_EQ(ErrorOf(CompleteSQL(closed, bg(), "SELECT ", 7, {})),
            "connect first for schema completion");
  // Cancelled before the call, so it must fail; the message is left open.
  auto [ended, cancel] = WithCancel(bg());
  cancel();
  EXPECT_FALSE(CompleteSQL(w_, ended, "SELECT ", 7, {}).has_value());
}

TEST(CompletionSQLite, ReferenceBoundAndItemCut) {
  vantel::testing::TempDir dir;
  std::string script;
  // Starting at 1000 keeps every name at four digits, so sorting by name is also sorting by number
  // and the last item of the cut can be predicted.
  for (int i = 0; i < 1000; ++i) script += "CREATE TABLE t" + std::to_string(1000 + i) + " (a);";
  testing::Script(dir / "many.db", script);
  Workspace w;
  Connect(w, dir / "many.db");
  // Exactly 1,000 tables still count as a full catalog; the end of this test adds one more and
  // crosses the limit.
  ASSERT_FALSE(w.catalogLimited());

  // Builds t1000 to t1008, nine tables that exist, so each counts. Cutting at the last comma drops
  // t1008 and leaves eight, the largest number accepted.
  std::string nine = "SELECT * FROM t1000";
  for (int i = 1; i < 9; ++i) nine += ", t" + std::to_string(1000 + i);
  EXPECT_EQ(ErrorOf(Complete(w, nine + " WHERE |")),
            "completion supports at most eight table references");
  EXPECT_EQ(ErrorOf(Complete(w, nine.substr(0, nine.rfind(',')) + " WHERE |")), "no error");
  // The same table twice under one alias is one reference; under two, two.
  EXPECT_EQ(ErrorOf(Complete(w,
                             "SELECT * FROM t1000, t1000, t1000, t1000, t1000, t1000, t1000, "
                             "t1000, t1000 WHERE |")),
            "no error");

  // 1,000 tables and 200 CTEs: the first 1,000 items, CTEs first.
  std::string ctes = "WITH ";
  for (int i = 0; i < 200; ++i) ctes += (i ? ", c" : "c") + std::to_string(i) + " AS (SELECT 1)";
  auto cut = Complete(w, ctes + " SELECT * FROM |");
  ASSERT_TRUE(cut.has_value()) << cut.error().message();
  // The 200 CTEs leave room for 800 tables, t1000 to t1799, which is why the last label is t1799.
  EXPECT_EQ(cut->Items.size(), 1000u);
  EXPECT_EQ(cut->Items.front().Label, "c0");
  EXPECT_EQ(cut->Items.back().Label, "t1799");
  EXPECT_EQ(cut->Notice, "First 1000 matches; type a longer prefix and press Ctrl+Space");

  // One table more and the catalog is limited: its notice replaces the cut's.
  testing::Script(dir / "many.db", "CREATE TABLE t2000 (a);");
  // A new workspace, so that the catalog is read with the 1,001st table in it.
  Workspace limited;
  Connect(limited, dir / "many.db");
  ASSERT_TRUE(limited.catalogLimited());
  auto lim = Complete(limited, ctes + " SELECT * FROM |");
  ASSERT_TRUE(lim.has_value());
  EXPECT_EQ(lim->Items.size(), 1000u);
  EXPECT_EQ(lim->Notice, "Catalog is limited; not all tables are available");
}

TEST(CompletionSQLite, TypoToleranceEndsAtSixtyTwoRunes) {
  vantel::testing::TempDir dir;
  // Longer than both typed names, so the typed length alone decides the outcome.
  const std::string column(70, 'a');
  testing::Script(dir / "long.db", "CREATE TABLE t (" + column + " INT);");
  Workspace w;
  Connect(w, dir / "long.db");
  struct Case {
    size_t runes;
    bool offered;
  };
  // 62 typed letters are 61 "a" and one "b", a single typo against the start of the column; 63 has
  // the same single typo but is past the bound.
  for (const Case& c : {Case{62, true}, Case{63, false}}) {
    // The typed name has one wrong letter at its end.
    const std::string typed = std::string(c.runes - 1, 'a') + "b";
    auto r = Complete(w, "SELECT * FROM t WHERE " + typed + "|");
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // The emptiness check comes first, since the longer name may leave no items to index.
    const bool offered = !r->Items.empty() && r->Items[0].Label == column;
    EXPECT_EQ(offered, c.offered) << c.runes;
  }
}

// Column reads of the schema view, counted on every connection.
std::atomic<int> columnReads{0};

// For SQLITE_TRACE_STMT the third argument is the prepared statement. The event fires when a
// statement starts to run, so a statement prepared once and run twice counts twice. sqlite3_sql
// may return null, hence the check before strstr.
int countColumnReads(unsigned, void*, void* stmt, void*) {
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
  if (sql != nullptr && std::strstr(sql, "pragma_table_xinfo") != nullptr) ++columnReads;
  return 0;
}

// SQLite calls this for each connection it opens, which reaches the ones the workspace opens
// itself. Any result other than SQLITE_OK would make the open fail.
int traceEveryConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, countColumnReads, nullptr);
  return SQLITE_OK;
}

TEST_F(CompletionDemoTest, ColumnListsAreReadOncePerTable) {
  using entry = void (*)();
  // Must come before Connect, since connections already open, such as the fixture's, are not
  // traced. SQLite declares the parameter as void (*)() but calls it with three arguments, hence
  // the cast.
  ASSERT_EQ(sqlite3_auto_extension(reinterpret_cast<entry>(&traceEveryConnection)), SQLITE_OK);
  Workspace w;
  Connect(w, dir_ / "demo.db");
  const std::string draft =
      "WITH t AS (SELECT * FROM orders) SELECT | FROM t JOIN orders o ON o.id = t.id JOIN "
      "customers c ON c.id = o.customer_id";
  // Taken after connecting, so reads made by the connect itself are not counted.
  const int start = columnReads.load();
  auto first = Complete(w, draft);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  // The draft uses orders twice, through the star in t and as o, so one read per reference would
  // give 3.
  EXPECT_EQ(columnReads.load() - start, 2);  // orders once, customers once
  auto second = Complete(w, draft);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(columnReads.load() - start, 2);  // the dataset cache answers
  // An answer from the cache must offer the same items in the same order.
  EXPECT_EQ(Items(*first), Items(*second));
  // The registration holds for the whole process; left in place, it would trace the connections of
  // later tests too.
  sqlite3_cancel_auto_extension(reinterpret_cast<entry>(&traceEveryConnection));
}

}  // namespace
}  // namespace vantel::db
