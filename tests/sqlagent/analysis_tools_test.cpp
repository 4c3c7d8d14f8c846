// The analysis tools through the toolbox's dispatcher on the demo database (a real SQLite file)
// and small fixtures beside it: schema search, table statistics, join paths, column profiles,
// charts over generated rows and explain analyze's refusals and timed run.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "dbclient/transfer/demo_database.h"
#include "sqlagent/toolbox.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using vantel::testing::RunOnSQLiteFile;

// A table of `n` integer columns named prefix1..prefixN, each with `suffix` after its type.
std::string WideTable(const std::string& name, const std::string& prefix, int n,
                      const std::string& suffix = "") {
  // The id column comes on top of the `n` named ones, so a table of 150 has 151 columns, and the
  // search counts depend on that. The suffix " REFERENCES filler(id)" makes each named column a
  // foreign key of its own.
  std::string sql = "CREATE TABLE " + name + " (id INTEGER PRIMARY KEY";
  for (int i = 1; i <= n; ++i) sql += ", " + prefix + std::to_string(i) + " INTEGER" + suffix;
  return sql + ");";
}

// The demo shop plus: a look-alike column, a table with a rowid past a million, an empty table,
// and two tables whose columns match "hit" 150 and 60 times.
class AnalysisToolsTest : public ::testing::Test {
 protected:
  // The extra tables are added before Open, so the workspace connects to a file that already holds
  // them.
  void SetUp() override {
    file_ = dir_ / "demo.db";
    ASSERT_TRUE(db::CreateDemo(file_.string()).has_value());
    // customerxid tells a literal underscore from a LIKE wildcard: as a wildcard, "_id" would
    // match its "xid". The one row of big has id 2000000, which puts the highest rowid far above
    // the true row count.
    RunOnSQLiteFile(file_,
                    "CREATE TABLE lookalike (customerxid INTEGER);"
                    "CREATE TABLE big (id INTEGER PRIMARY KEY, v TEXT);"
                    "INSERT INTO big VALUES (2000000, 'x');"
                    "CREATE TABLE empty_t (v TEXT);" +
                        WideTable("wide_hits", "hit", 150) + WideTable("secret_hits", "hit", 60));
    Open(file_);
  }

  // Switches to another file or row limit in the middle of a test. The result of closing is
  // ignored because the first call has no connection to close. A fatal failure in here leaves this
  // helper alone; the test that called it goes on.
  void Open(const std::filesystem::path& file, int rowLimit = 0) {
    (void)w_.Close();
    db::Request connect;
    connect.Action = "connect";
    connect.Path = file.string();
    connect.RowLimit = rowLimit;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, connect).Error, "");
    // A new Toolbox drops the privacy rules, the last step and the cached catalog, so nothing
    // learned from the previous connection can answer for the new one.
    box_ = Toolbox{};
    box_.w = &w_;
    box_.access = kAccessResults;
    box_.limit = 1000;
  }

  // A tool's refusal is still a successful result that carries an "error" field, so the tests read
  // refusals from the returned object. A failed Result fails the test here and yields a null Json.
  Json Call(const std::string& tool, const Json& args) {
    Result<std::string> out = box_.Call(Context::Background(), tool, args.dump());
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message());
    return out ? Json::parse(*out) : Json();
  }

  // Members are destroyed in reverse order: the toolbox goes before the workspace it points to,
  // and the workspace before the directory that holds its open file.
  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
  db::Workspace w_;
  Toolbox box_;
};

// Orders to customers follows a key forwards; customers to products crosses the first key
// backwards and the second forwards. In both directions the left side of "on" belongs to the hop's
// "from" table.
TEST_F(AnalysisToolsTest, JoinPathsFollowTheDeclaredKeys) {
  const std::string toCustomers =
      R"([{"from":"orders","to":"customers","on":"orders.\"customer_id\" = customers.\"id\""}])";
  const std::string twoHops =
      R"([{"from":"customers","to":"orders","on":"customers.\"id\" = orders.\"customer_id\""},)"
      R"({"from":"orders","to":"products","on":"orders.\"product_id\" = products.\"id\""}])";
  Json out = Call("join_path", {{"from", "orders"}, {"to", "customers"}});
  EXPECT_EQ(out["found"], true) << out.dump();
  EXPECT_EQ(out["joins"].dump(), toCustomers);
  EXPECT_EQ(box_.last.Summary, "1 joins");
  EXPECT_EQ(box_.last.Input, "orders to customers");

  out = Call("join_path", {{"from", "customers"}, {"to", "products"}});
  EXPECT_EQ(out["joins"].dump(), twoHops);

  EXPECT_EQ(Call("join_path", {{"from", "orders"}, {"to", "orders"}})["error"],
            "from and to are the same table");
  // Identities are compared letter for letter: "Orders" is neither the same table as "orders" nor
  // a known one, although SQLite itself ignores case in table names.
  EXPECT_EQ(Call("join_path", {{"from", "Orders"}, {"to", "orders"}})["error"],
            "unknown table \"Orders\": use an exact identity from list_schema or search_schema");

  // The second list hides tables. The path found above ran through orders, so hiding orders has to
  // take the path away too, or the answer would reveal the hidden table. Finding no path is still
  // an answer, and the step stays OK.
  box_.privacy = ParsePrivacy("", "orders");
  out = Call("join_path", {{"from", "customers"}, {"to", "products"}});
  EXPECT_EQ(out["found"], false) << out.dump();
  EXPECT_NE(out["note"].get<std::string>().find("(2 foreign keys visible)"), std::string::npos);
  EXPECT_TRUE(box_.last.OK);
  EXPECT_EQ(box_.last.Summary, "no foreign-key path");
}

// Keys in name order: 1,099 of table a, then b's key to goal as the 1,100th, 94 of c, and a
// chain t0 <- t1 <- ... <- t6 of six more: 1,200 in all.
TEST_F(AnalysisToolsTest, JoinPathsSeeEveryKeyAndAtMostFiveHops) {
  // The toolbox limit is 1000 and b's key is the 1,100th, so a key read cut at that limit would
  // find no path from b to goal.
  const std::filesystem::path keys = dir_ / "keys.db";
  std::string sql =
      "CREATE TABLE filler (id INTEGER PRIMARY KEY);"
      "CREATE TABLE goal (id INTEGER PRIMARY KEY);" +
      WideTable("a", "f", 1099, " REFERENCES filler(id)") +
      "CREATE TABLE b (id INTEGER PRIMARY KEY, g INTEGER REFERENCES goal(id));" +
      WideTable("c", "f", 94, " REFERENCES filler(id)") +
      "CREATE TABLE t0 (id INTEGER PRIMARY KEY);";
  for (int i = 1; i <= 6; ++i) {
    sql += "CREATE TABLE t" + std::to_string(i) + " (id INTEGER PRIMARY KEY, up INTEGER " +
           "REFERENCES t" + std::to_string(i - 1) + "(id));";
  }
  RunOnSQLiteFile(keys, sql);
  Open(keys);

  Json out = Call("join_path", {{"from", "b"}, {"to", "goal"}});
  EXPECT_EQ(out["found"], true) << out.dump();
  EXPECT_EQ(out["joins"][0]["on"], "b.\"g\" = goal.\"id\"");

  // Each `up` points at the table before, so this walk crosses every key backwards and the fifth
  // join reads t4.id = t5.up. t5 is five hops away, the farthest the search goes; t6 needs a sixth
  // and is reported as not found although the chain reaches it.
  out = Call("join_path", {{"from", "t0"}, {"to", "t5"}});
  EXPECT_EQ(out["joins"].size(), 5u) << out.dump();
  EXPECT_EQ(out["joins"][4]["on"], "t4.\"id\" = t5.\"up\"");
  out = Call("join_path", {{"from", "t0"}, {"to", "t6"}});
  EXPECT_EQ(out["found"], false);
  EXPECT_NE(out["note"].get<std::string>().find("(1200 foreign keys visible)"), std::string::npos)
      << out.dump();
}

// Key rows as the foreign-key read gives them: source schema and table, target schema and
// table, source and target columns.
db::Response Keys(const std::vector<std::vector<std::string>>& rows) {
  // All cells are text, and the columns of a composite key share one cell, separated by commas:
  // {"s", "a", "s", "b", "x,y,z", "p,q"} is a key of s.a on s.b.
  db::Response out;
  for (const auto& row : rows) {
    db::Row cells;
    for (const std::string& text : row) {
      db::Cell cell;
      cell.Kind = db::Kind::Text;
      cell.Data = text;
      cells.push_back(cell);
    }
    out.Rows.push_back(std::move(cells));
  }
  return out;
}

// The search is called directly with a made-up catalog and keys, so the test controls the order of
// the key rows, which decides between paths of equal length.
TEST_F(AnalysisToolsTest, TheSearchTakesTheFirstShortestPath) {
  db::Response catalog;
  for (const char* name : {"a", "b", "c", "d"}) {
    catalog.Tables.push_back(std::string("s.") + name);
    catalog.Catalog.push_back({"s", name});
  }
  // In the composite case x pairs with p and y with q, and z, which has no partner, is left out.
  // With two paths of two hops, c wins over b because its key row comes first. A key from a table
  // to itself adds no hop. A table the catalog lacks can still be passed through and is printed by
  // its bare name, x.
  struct Case {
    const char* name;
    db::Response keys;
    const char* from;
    const char* to;
    std::string joins;  // the hops as from>to:on, joined by " | "
  } cases[] = {
      {"a key from the goal to the start", Keys({{"s", "b", "s", "a", "a_id", "id"}}), "a", "b",
       R"(s.a>s.b:s.a."id" = s.b."a_id")"},
      {"a composite key", Keys({{"s", "a", "s", "b", "x,y,z", "p,q"}}), "a", "b",
       R"(s.a>s.b:s.a."x" = s.b."p" AND s.a."y" = s.b."q")"},
      {"a self-referencing key",
       Keys({{"s", "a", "s", "a", "up", "id"}, {"s", "a", "s", "b", "b", "id"}}), "a", "b",
       R"(s.a>s.b:s.a."b" = s.b."id")"},
      {"two paths of one length",
       Keys({{"s", "a", "s", "c", "c", "id"},
             {"s", "a", "s", "b", "b", "id"},
             {"s", "b", "s", "d", "d", "id"},
             {"s", "c", "s", "d", "d", "id"}}),
       "a", "d", R"(s.a>s.c:s.a."c" = s.c."id" | s.c>s.d:s.c."d" = s.d."id")"},
      {"a table the catalog lacks",
       Keys({{"s", "a", "t", "x", "x", "id"}, {"t", "x", "s", "b", "b", "id"}}), "a", "b",
       R"(s.a>x:s.a."x" = x."id" | x>s.b:x."b" = s.b."id")"},
  };
  for (const Case& c : cases) {
    Step step;
    const Json out = box_.shortestJoin({"s", c.from}, {"s", c.to}, catalog, c.keys, step).ToJSON();
    std::string joins;
    for (const Json& hop : out["joins"]) {
      joins += std::string(joins.empty() ? "" : " | ") + hop["from"].get<std::string>() + ">" +
               hop["to"].get<std::string>() + ":" + hop["on"].get<std::string>();
    }
    EXPECT_EQ(joins, c.joins) << c.name << " " << out.dump();
  }
}

TEST_F(AnalysisToolsTest, SchemaSearchMatchesFragmentsLiterally) {
  // The pattern is trimmed and lower-cased, and the answer gives it back in that form. Its
  // underscore stands for itself, so customerxid in lookalike stays out.
  Json out = Call("search_schema", {{"pattern", " _ID "}});
  EXPECT_EQ(out["pattern"], "_id");
  std::vector<std::string> columns;
  for (const Json& m : out["matches"])
    columns.push_back(m["table"].get<std::string>() + "." + m["column"].get<std::string>());
  EXPECT_EQ(columns, (std::vector<std::string>{"orders.customer_id", "orders.product_id"}));
  EXPECT_EQ(out["matches"][0]["type"], "INTEGER");
  EXPECT_EQ(box_.last.Summary, "2 columns in 1 tables");

  const std::string refused = "give a name fragment of at most 64 characters";
  // 65 characters are refused, while 64 are searched and simply match nothing. Two spaces are
  // empty once trimmed and get the same refusal as too long a fragment.
  EXPECT_EQ(Call("search_schema", {{"pattern", std::string(65, 'x')}})["error"], refused);
  EXPECT_EQ(Call("search_schema", {{"pattern", "  "}})["error"], refused);
  EXPECT_EQ(Call("search_schema", {{"pattern", std::string(64, 'x')}})["matches"].size(), 0u);

  // A match on the table name counts for all its columns, so wide_hits offers 151 and secret_hits
  // 61, together 212; the answer stops at 200.
  out = Call("search_schema", {{"pattern", "HIT"}});
  EXPECT_EQ(out["matches"].size(), 200u);
  EXPECT_EQ(out["limited"], true);
  box_.privacy = ParsePrivacy("", "secret*");
  out = Call("search_schema", {{"pattern", "hit"}});
  EXPECT_EQ(out["matches"].size(), 139u);  // wide_hits's own name matches too: id and 138 more
  EXPECT_EQ(out["limited"], false);
  EXPECT_EQ(box_.last.Summary, "139 columns in 1 tables");
}

TEST_F(AnalysisToolsTest, TableStatisticsCountOnlyWhatTheRowidBounds) {
  const std::string noRowid =
      " It has no rowid to bound its size (a view or WITHOUT ROWID table), so no COUNT(*) was "
      "run, to avoid a full scan.";
  // Access 1 gets statistics without a count. At 3 the highest rowid bounds the table first, and
  // COUNT(*) runs unless that is over 1000000. So orders is counted and big is not, although it
  // has one row: its rowid 2000000 is all the tool knows beforehand.
  struct Case {
    int access;
    const char* table;
    std::vector<std::string> keys;
    const char* summary;
    std::string noteEnd;
  } cases[] = {
      {1,
       "orders",
       {"database_bytes", "indexes"},
       "statistics",
       "database_bytes is the whole file."},
      {3,
       "orders",
       {"database_bytes", "exact_rows", "indexes"},
       "exact_rows 250",
       " exact_rows is a COUNT(*)."},
      {3,
       "big",
       {"database_bytes", "indexes", "max_rowid"},
       "statistics",
       " max_rowid bounds the row count; it is over 1000000, so no COUNT(*) was run, to avoid a "
       "full scan."},
      // A view answers max(rowid) with NULL, which must not pass for an empty table.
      {3, "recent_orders", {"database_bytes", "indexes"}, "statistics", noRowid},
  };
  for (const Case& c : cases) {
    box_.access = c.access;
    const Json out = Call("table_stats", {{"table", c.table}});
    std::vector<std::string> keys;
    // Comparing the full list of names makes an unexpected statistic fail the case as well, such
    // as an exact_rows for the view.
    for (const auto& [key, value] : out["stats"].items()) keys.push_back(key);
    EXPECT_EQ(keys, c.keys) << c.table << " " << out.dump();
    EXPECT_EQ(box_.last.Summary, c.summary) << c.table;
    EXPECT_TRUE(out["note"].get<std::string>().ends_with(c.noteEnd)) << out.dump();
    // value() falls back to the expected figure when the key is absent, so these two lines check a
    // figure where it is reported; which keys must be there was settled above.
    EXPECT_EQ(out["stats"].value("exact_rows", "250"), "250");
    EXPECT_EQ(out["stats"].value("max_rowid", "2000000"), "2000000");
  }
  EXPECT_EQ(Call("table_stats", {{"table", "orders"}})["stats"]["indexes"], "2");
}

TEST_F(AnalysisToolsTest, ColumnProfilesWholeSampledAndMasked) {
  box_.privacy = ParsePrivacy("email", "");
  Json out = Call("profile_column", {{"table", "orders"}, {"column", "status"}});
  EXPECT_EQ(out["profile"]["total_rows"], "250") << out.dump();
  EXPECT_EQ(out["profile"]["null_percent"], "0.0");
  EXPECT_TRUE(out["note"].get<std::string>().starts_with("Computed over the whole table"));
  EXPECT_EQ(out["most_common"]["columns"][0]["name"], "value");
  EXPECT_LE(out["most_common"]["rows"].size(), 10u);
  ASSERT_TRUE(box_.last.Result);
  int64_t counted = 0;
  for (const db::Row& row : box_.last.Result->Rows) counted += std::stoll(row[1].Data);
  EXPECT_EQ(counted, 250);  // every status has its own row, so the counts cover the table
  EXPECT_EQ(box_.last.Summary, "250 rows, " + out["profile"]["distinct_values"].get<std::string>() +
                                   " distinct, 0.0% null");

  // A minimum or a most common value is real data from the column, so both are left out for a
  // masked one while the counts stay.
  out = Call("profile_column", {{"table", "customers"}, {"column", "email"}});
  EXPECT_FALSE(out["profile"].contains("min_value")) << out.dump();
  EXPECT_FALSE(out.contains("most_common"));
  EXPECT_TRUE(out["note"].get<std::string>().ends_with(
      " The column is masked: only counts are returned, no values."));

  // Without rows there is no share of NULLs to compute: null_percent is left out instead of
  // reading 0.0, and the summary has nothing in front of its percent sign.
  out = Call("profile_column", {{"table", "empty_t"}, {"column", "v"}});
  EXPECT_EQ(box_.last.Summary, "0 rows, 0 distinct, % null");
  EXPECT_FALSE(out["profile"].contains("null_percent"));

  // The size of a view is unknown, so the profile covers a sample. total_rows has to be absent, or
  // the 25 sampled rows would pass for the whole.
  out = Call("profile_column", {{"table", "recent_orders"}, {"column", "status"}});
  EXPECT_TRUE(box_.last.Summary.starts_with("sample of 25 rows, ")) << box_.last.Summary;
  EXPECT_EQ(out["profile"]["estimated_rows"], "unknown");
  EXPECT_EQ(out["profile"]["sampled_rows"], "25");
  EXPECT_FALSE(out["profile"].contains("total_rows"));
  EXPECT_NE(out["note"].get<std::string>().find("of unknown size (a view, or no row estimate)"),
            std::string::npos);

  // Too long a name is refused before the catalog or any table is read.
  Open(file_);
  out = Call("profile_column", {{"table", "orders"}, {"column", std::string(1025, 'c')}});
  EXPECT_EQ(out["error"], "name one column of the table");
  // Open emptied the cache, so a null pointer here proves that the refusal came before the catalog
  // was read.
  EXPECT_EQ(box_.catalogCache, nullptr);
  // One character less passes the length check; the call then goes on to the catalog, which fills
  // the cache, and fails with a different error.
  out = Call("profile_column", {{"table", "orders"}, {"column", std::string(1024, 'c')}});
  EXPECT_NE(out.value("error", ""), "name one column of the table");
  EXPECT_NE(box_.catalogCache, nullptr);
}

// `n` rows: labels day 0, `every` days apart from 2024-01-01 (or "p<i>" when `every` is 0),
// values i + 1, with the value of row `nullAt` NULL.
std::string Rows(int n, int every, int nullAt = -1) {
  // The recursion runs from 0 to n - 1, so n = 1 gives the single row 0. The default nullAt of -1
  // equals no i and leaves every value in place. Rows(3, 2) yields 2024-01-01, 2024-01-03 and
  // 2024-01-05 with the values 1, 2 and 3.
  const std::string label =
      every > 0 ? "date('2024-01-01', '+' || (i * " + std::to_string(every) + ") || ' days')"
                : "'p' || i";
  return "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < " +
         std::to_string(n - 1) + ") SELECT " + label +
         " AS label, CASE WHEN i = " + std::to_string(nullAt) +
         " THEN NULL ELSE i + 1 END AS v FROM s";
}

TEST_F(AnalysisToolsTest, ChartsFitTheRowsOrFallBackToATable) {
  // Many cases sit on two sides of a rule. With dates two days apart, 30 rows span 58 days and
  // draw a calendar, 27 span 52 and draw a line. Five labels make a donut and seven a bar, but the
  // values -1, 0 and 1 make a bar despite having three labels. 400 daily rows fit a calendar; 401
  // are judged as a line, which takes 64, and end as a table.
  struct Case {
    std::string sql;
    const char* kind;   // requested
    const char* drawn;  // empty: shown as a table
    std::string note;   // the chart's note, or the table's reason
  } cases[] = {
      {Rows(30, 2), "", "calendar", ""},
      {Rows(27, 2), "", "line", ""},
      {Rows(5, 0), "auto", "donut", ""},
      {Rows(7, 0), "", "bar", ""},
      {"SELECT '2024-0' || (i % 9 + 1) AS label, i AS v FROM (SELECT 1 AS i UNION SELECT 2)", "",
       "line", ""},
      {"SELECT label || ' 10:00:00' AS label, v FROM (" + Rows(3, 1) + ")", "", "line", ""},
      {"SELECT 'p' || i AS label, i - 2 AS v FROM (SELECT 1 AS i UNION SELECT 2 UNION SELECT 3)",
       "", "bar", ""},
      {Rows(65, 0), "", "", "a bar chart takes at most 64 rows; aggregate or LIMIT the query"},
      {Rows(400, 1), "", "calendar", ""},
      {Rows(401, 1), "", "", "a line chart takes at most 64 rows; aggregate or LIMIT the query"},
      {Rows(1, 0), "bar", "metric", "a bar chart needs at least 2 rows; drew metric instead"},
      {Rows(5, 0), "graph", "donut", "a graph needs target_column; drew donut instead"},
      {Rows(5, 0, 2), "", "", "value columns must be numeric and non-NULL in every row"},
      {"SELECT 'a' AS label, 'x' AS v UNION SELECT 'b', 'y'", "", "",
       "value columns must be numeric and non-NULL in every row"},
      {"SELECT 1 AS label, 2 AS v WHERE 0", "", "", "the query returned no rows to chart"},
  };
  for (const Case& c : cases) {
    const Json out = Call("render_chart", {{"sql", c.sql},
                                           {"kind", c.kind},
                                           {"label_column", "label"},
                                           {"value_columns", {"v"}},
                                           {"title", "t"}});
    const Step& step = box_.last;
    EXPECT_TRUE(step.OK) << c.sql << out.dump();
    // Falling back to a table is no error: the step stays OK and Show has the rows displayed. The
    // summary and the note carry the same reason, which lets the model send a query that fits.
    if (std::string(c.drawn).empty()) {
      EXPECT_TRUE(step.Show) << c.sql;
      EXPECT_EQ(step.Chart, nullptr) << c.sql;
      EXPECT_TRUE(step.Summary.ends_with("; shown as a table: " + c.note)) << step.Summary;
      EXPECT_EQ(out["note"], "No chart was drawn (" + c.note +
                                 "). The user sees these rows as a table; answer from them, or "
                                 "call render_chart again with a query that fits.");
      continue;
    }
    ASSERT_NE(step.Chart, nullptr) << c.sql << out.dump();
    EXPECT_FALSE(step.Show);
    EXPECT_EQ(step.Chart->Kind, c.drawn) << c.sql;
    EXPECT_EQ(out["kind"], c.drawn) << c.sql;
    EXPECT_EQ(out.value("note", ""), c.note) << c.sql;
    // For a drawn chart the model is told the number of points and does not get the rows.
    EXPECT_EQ(out["points"], step.Result->Rows.size());
    EXPECT_FALSE(out.contains("rows"));
  }

  // The title keeps 80 bytes at most and drops a character the cut splits.
  const std::string title = std::string(79, 't') + "\xC3\xA9";
  // The title is 81 bytes: 79 letters and one character of two bytes. A cut at 80 would keep half
  // of that character, which is invalid UTF-8, so 79 bytes remain.
  Call("render_chart",
       {{"sql", Rows(3, 0)}, {"label_column", "label"}, {"value_column", "v"}, {"title", title}});
  ASSERT_NE(box_.last.Chart, nullptr);
  EXPECT_EQ(box_.last.Chart->Title, std::string(79, 't'));
  // The chart stores columns as positions in the result: label is 0, v is 1, and -1 stands for a
  // column that was not given. A single value_column ends up in the same list as value_columns.
  EXPECT_EQ(box_.last.Chart->Values, (std::vector<int>{1}));
  EXPECT_EQ(box_.last.Chart->Target, -1);
  EXPECT_EQ(box_.last.Summary, "donut chart, 3 rows");

  // A target column is enough to select a graph, with no kind and no value column given.
  const Json graph = Call("render_chart", {{"sql", "SELECT 'orders' AS src, 'customers' AS dst"},
                                           {"label_column", "src"},
                                           {"target_column", "dst"}});
  EXPECT_EQ(graph["kind"], "graph") << graph.dump();
  ASSERT_NE(box_.last.Chart, nullptr);
  EXPECT_EQ(box_.last.Chart->Target, 1);
  EXPECT_EQ(box_.last.Chart->Value, -1);
}

TEST_F(AnalysisToolsTest, ChartArgumentsAreCheckedBeforeTheQueryRuns) {
  const std::vector<std::string> seven{"a", "b", "c", "d", "e", "f", "g"};
  // Each case breaks one rule and keeps the others, so its message can come from one check alone:
  // seven value columns where six are allowed, an unknown kind, no label, no values.
  struct Case {
    Json args;
    std::string error;
  } cases[] = {
      {Json::object({{"label_column", "l"}, {"value_columns", seven}}), "at most 6 value_columns"},
      {Json::object({{"label_column", "l"}, {"value_column", "v"}, {"kind", "pie"}}),
       "kind must be one of auto, bar, line, donut, stacked, metric, calendar, graph"},
      {Json::object({{"value_column", "v"}}), "label_column must name a column of the result"},
      {Json::object({{"label_column", "l"}}),
       "value_columns must name at least one numeric column"},
  };
  for (Case& c : cases) {
    c.args["sql"] = "SELECT nosuchfunction()";  // would fail if it ran
    EXPECT_EQ(Call("render_chart", c.args)["error"], c.error) << c.args.dump();
    EXPECT_EQ(box_.last.Result, nullptr);
  }
}

TEST_F(AnalysisToolsTest, ExplainAnalyzeTakesOnePlainReadAndTimesItOnSQLite) {
  const std::string refusal =
      "explain_analyze takes one plain SELECT or WITH without writes, locks or INTO";
  // The WITH statement has to be examined beyond its first word, because the DELETE sits inside
  // it, and a run for timing would really carry that DELETE out.
  for (const char* sql : {"", "EXPLAIN SELECT 1", "SELECT * FROM orders FOR UPDATE",
                          "SELECT id INTO kept FROM orders", "SELECT 1; SELECT 2",
                          "WITH d AS (DELETE FROM orders RETURNING id) SELECT count(*) FROM d",
                          "DELETE FROM orders"}) {
    EXPECT_EQ(Call("explain_analyze", {{"sql", sql}})["error"], refusal) << sql;
  }
  const Json out = Call("explain_analyze", {{"sql", "select id from orders where status = :s"},
                                            {"params", {{"s", "delivered"}}}});
  EXPECT_EQ(out["analyzed"], false) << out.dump();
  EXPECT_EQ(out["note"],
            "SQLite has no EXPLAIN ANALYZE; the query was run and timed instead. Use explain "
            "for its plan.");
  // The query ran, yet its rows stay out of the answer and of the step; the row count in the
  // summary is what shows that something was read.
  EXPECT_EQ(out["result"]["rows"].size(), 0u);
  EXPECT_EQ(out["result"]["rows_sent_to_you"], 0);
  EXPECT_GT(out["result"]["summary"]["rows"].get<int>(), 0);
  EXPECT_EQ(box_.last.Result, nullptr);
  EXPECT_TRUE(box_.last.OK);

  // The timed run reads what a tool read may, and its summary says where it stopped.
  Open(file_, db::kMaxRowLimit);
  // This is one row more than a tool read takes, so the run stops at 10,000 and complete turns
  // false. The toolbox limit of 1000 does not cut a timed run.
  const Json many = Call("explain_analyze", {{"sql", Rows(10'001, 0)}});
  EXPECT_EQ(many["result"]["summary"]["rows"], 10'000) << many["result"]["summary"].dump();
  EXPECT_EQ(many["result"]["summary"]["complete"], false);
  EXPECT_NE(box_.last.Summary.find("10000 rows, limited"), std::string::npos) << box_.last.Summary;
}

}  // namespace
}  // namespace vantel::agent
