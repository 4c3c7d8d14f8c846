// The catalog reads against real SQLite files: the bounds of catalogRows, objectText, database
// switching, the trigger groups and lists, trigger descriptions, column names and the Indexes,
// Keys and DDL views through Execute.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dbclient/catalog/catalog_objects.h"
#include "dbclient/core/workspace.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::OpenClient;
using testing::Script;

// Exercises the catalog reads through clients opened on SQLite files that each test builds from a
// script, and checks the helpers beside them (text cutting, trigger parsing, profile switching,
// statement building) with tables of cases that need no connection. The fixture keeps one path in
// a temporary directory for the length of a test. Open runs its script on that path before it
// connects, so a second call adds to the same database instead of starting a new one. A test that
// reopens the file closes its earlier client first. The statements for other engines are compared
// as text only.
class CatalogSQLiteTest : public ::testing::Test {
 protected:
  void SetUp() override { file_ = dir_ / "shop.db"; }
  std::shared_ptr<Client> Open(const std::string& script) {
    Script(file_, script);
    return OpenClient(file_);
  }
  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
};

// Reads `sql` inside one catalog read with catalogRows.
Result<catalogResult> ReadRows(Client& client, const std::string& sql, size_t limit) {
  // The callback can hand back only a Status, so the rows leave it through this variable, captured
  // by reference. It reaches the caller only when the whole read succeeded, since an error inside
  // the callback or from catalogRead itself ends the function first.
  catalogResult out;
  VANTEL_TRY_STATUS(
      catalogRead(client, Context::Background(), [&](const Context& ctx, querier& q) -> Status {
        VANTEL_TRY(out, catalogRows(ctx, q, limit, sql, {}));
        return Ok();
      }));
  return out;
}

// Two separate bounds end a read, a count of rows and a total of text bytes, and both report
// through the same flag. Neither is an error: the rows read so far are still returned.
TEST_F(CatalogSQLiteTest, CatalogRowsStopAtTheRowLimitAndTheTextBudget) {
  auto client = Open("CREATE TABLE t (a);");
  // The placeholder takes the wanted number of rows: the recursion starts at 1 and adds one while
  // i is below it, so 1000 yields the rows 1 to 1000. The text is put together at run time, which
  // is why fmt::runtime wraps it below.
  const std::string rows =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) ";
  struct Case {
    std::string sql;
    size_t rows;
    // True only if something was left out. Exactly 1000 rows fill the limit and are still
    // complete, and the 1001st is what sets the flag.
    bool limited;
  } cases[] = {
      {fmt::format(fmt::runtime(rows), 1000) + "SELECT i, NULL FROM n", 1000, false},
      {fmt::format(fmt::runtime(rows), 1001) + "SELECT i, NULL FROM n", 1000, true},
      // Rows of 100,000 bytes: the eleventh passes 1,048,576 and is left out.
      {fmt::format(fmt::runtime(rows), 20) +
           "SELECT replace(hex(zeroblob(50000)), '0', 'x') FROM n",
       10, true},
  };
  for (const Case& c : cases) {
    auto r = ReadRows(*client, c.sql, kCatalogRowLimit);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->rows.size(), c.rows) << c.sql;
    EXPECT_EQ(r->limited, c.limited) << c.sql;
  }
  auto r = ReadRows(*client, "SELECT 7 AS n, NULL AS x, '' AS e", 10);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->columns, (std::vector<std::string>{"n", "x", "e"}));
  // The second member of each cell tells NULL from an empty text. Both have the text "", but x is
  // NULL and has false, while e is a real empty string and has true.
  EXPECT_EQ(r->rows[0], (catalogRow{{"7", true}, {"", false}, {"", true}}));
  // A statement that cannot be prepared must come back as an error, never as an empty result that
  // reads like "no such objects".
  EXPECT_FALSE(ReadRows(*client, "SELECT nope FROM t", 10).has_value());
}

// The limit counts bytes of the result, after replacement, and never splits a character. The input
// is 4 bytes long, yet with a limit of 4 only "ab" fits, because the next replacement needs 3
// bytes; with 5 one replacement fits (2 + 3), and with 8 both do.
TEST_F(CatalogSQLiteTest, ObjectTextReplacesBadBytesAndCutsOnCharacters) {
  // The explicit length keeps the bytes after the NUL, where a plain literal would end. The NUL
  // and the 0xFF get a replacement each, although they are neighbours: the NUL does not join a run
  // of bad bytes.
  const std::string in("ab\0\xff", 4);
  const std::string two = "ab\xEF\xBF\xBD\xEF\xBF\xBD";
  struct Case {
    std::string text;
    size_t limit;
    std::string want;
  } cases[] = {
      {in, 100, two},
      {in, 8, two},
      {in, 5, "ab\xEF\xBF\xBD"},
      {in, 4, "ab"},
      {"x\xff\xfe\xfdy", 100, "x\xEF\xBF\xBDy"},  // one run of bad bytes, one replacement
      {"\xEF\xBF\xBD\xC3\xA9", 100, "\xEF\xBF\xBD\xC3\xA9"},
      {"h\xC3\xA9llo", 2, "h"},
  };
  for (const Case& c : cases) EXPECT_EQ(objectText(c.text, c.limit), c.want) << c.limit;
  EXPECT_EQ(objectText(in, 100).size(), 8u);
}

// The engine is checked before the name, so the valid name "x" still fails for SQLite and for an
// unknown engine. A name of blanks alone counts as missing, but the leading blank of " sales" is
// part of the name and must survive. 255 bytes is the longest name accepted.
TEST(CatalogProfiles, WithDatabaseChecksTheNameAndKeepsItExactly) {
  Profile pg;
  pg.Engine = "postgres";
  pg.Database = "old";
  Profile file;
  file.Engine = "sqlite";
  Profile unknown;
  unknown.Engine = "nope";
  struct Case {
    const Profile* profile;
    std::string name;
    // Empty for the cases that must succeed; otherwise the whole message, compared exactly because
    // users read it.
    std::string error;
  } cases[] = {
      {&file, "x", "SQLite opens one database file at a time"},
      {&unknown, "x", "database switching is not supported for this engine"},
      {&pg, "  ", "enter a database name"},
      {&pg, "", "enter a database name"},
      {&pg, "db\n", "invalid or oversized database name"},
      {&pg, "a\rb", "invalid or oversized database name"},
      {&pg, std::string("a\0b", 3), "invalid or oversized database name"},
      {&pg, "bad\xff", "invalid or oversized database name"},
      {&pg, std::string(256, 'd'), "invalid or oversized database name"},
      {&pg, std::string(255, 'd'), ""},
      {&pg, " sales", ""},
  };
  for (const Case& c : cases) {
    auto r = WithDatabase(*c.profile, c.name);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << r.error().message();
      EXPECT_EQ(r->Database, c.name);
      EXPECT_EQ(r->Engine, "postgres");
    } else {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
  // The successful cases changed only the returned copy. The profile passed in keeps its old
  // database, so a switch that fails later leaves the caller's profile usable.
  EXPECT_EQ(pg.Database, "old");
}

TEST_F(CatalogSQLiteTest, TriggerGroupsAndLists) {
  auto client = Open("CREATE TABLE items (a, b);");
  auto none = ObjectGroups(*client, Context::Background());
  ASSERT_TRUE(none.has_value()) << none.error().message();
  // A kind without objects gives no group at all, not a group with a count of 0.
  EXPECT_TRUE(none->empty());
  (void)client->Close();
  // The file still holds the table items from the first script, so this script only adds triggers
  // to it.
  client = Open(
      "CREATE TRIGGER tb AFTER INSERT ON items BEGIN SELECT 1; END;"
      "CREATE TRIGGER ta AFTER DELETE ON items BEGIN SELECT 1; END;"
      "CREATE TRIGGER \"t c\" AFTER DELETE ON items BEGIN SELECT 1; END;");
  auto groups = ObjectGroups(*client, Context::Background());
  ASSERT_TRUE(groups.has_value());
  EXPECT_EQ(*groups, (std::vector<ObjectGroup>{{"main", kKindTriggers, 3}}));
  auto list = Objects(*client, Context::Background(), kKindTriggers);
  ASSERT_TRUE(list.has_value());
  EXPECT_FALSE(list->Limited);
  // Each entry holds the schema, the label to show (name and table) and the bare name that
  // identifies the trigger. The order is by name, not by creation: "t c" comes first because a
  // blank sorts before the letters of "ta" and "tb".
  EXPECT_EQ(list->Objects, (std::vector<SchemaObject>{{"main", "t c (items)", "t c"},
                                                      {"main", "ta (items)", "ta"},
                                                      {"main", "tb (items)", "tb"}}));
  // Kinds SQLite does not have are answered without a read, even on a closed client.
  (void)client->Close();
  for (int kind :
       {kKindFunctions, kKindProcedures, kKindSequences, kKindMaterializedViews, kKindTypes, 9}) {
    auto empty = Objects(*client, Context::Background(), kind);
    ASSERT_TRUE(empty.has_value()) << kind;
    EXPECT_TRUE(empty->Objects.empty());
    EXPECT_FALSE(empty->Limited);
  }
  // The counterpart of the loop above: triggers do need a read, so the closed client fails here.
  // This shows that the client really is closed and that the empty answers did not come from it.
  EXPECT_FALSE(Objects(*client, Context::Background(), kKindTriggers).has_value());
}

// Keywords match in either case and come out in capitals with single blanks, so "instead   of"
// gives "INSTEAD OF", while column names keep their spelling, as in "UPDATE OF Col_A". Without a
// timing word SQLite fires before the event, and the text marks that as a default. The trigger
// names cover each quoting style, a doubled quote and a schema prefix, since the parser must step
// over the name to reach the timing.
TEST(CatalogTriggerParse, TimingAndEventOfCreationTexts) {
  struct Case {
    std::string sql;
    std::string timing;
    std::string event;
  } cases[] = {
      {"CREATE TRIGGER t1 AFTER update of a, b ON items BEGIN SELECT 1; END", "AFTER",
       "UPDATE OF a, b"},
      {"CREATE TRIGGER t2 delete ON items BEGIN SELECT 1; END", "BEFORE (default)", "DELETE"},
      {"  create temp trigger if not exists main . \"we\"\"ird\" instead   of insert ON v\n"
       "BEGIN SELECT 1; END",
       "INSTEAD OF", "INSERT"},
      {"CREATE TEMPORARY TRIGGER [x y] BEFORE UPDATE\n  OF\n  Col_A ON items BEGIN SELECT 1; END",
       "BEFORE", "UPDATE OF Col_A"},
      {"CREATE TRIGGER `q` AFTER UPDATE ON items BEGIN SELECT 1; END", "AFTER", "UPDATE"},
  };
  for (const Case& c : cases) {
    std::string timing, event;
    ASSERT_TRUE(sqliteTriggerParts(c.sql, timing, event)) << c.sql;
    EXPECT_EQ(timing, c.timing) << c.sql;
    EXPECT_EQ(event, c.event) << c.sql;
  }
  std::string timing, event;
  // A text that creates something other than a trigger is refused through the return value.
  EXPECT_FALSE(sqliteTriggerParts("CREATE VIEW v AS SELECT 1", timing, event));
}

TEST_F(CatalogSQLiteTest, DescribeTriggersAndColumns) {
  auto client = Open(
      "CREATE TABLE items (a, b, c AS (a + b));"
      "CREATE TRIGGER t1 AFTER update of a, b ON items BEGIN SELECT 1; END;"
      "CREATE TRIGGER t2 DELETE ON items BEGIN SELECT 2; END;");
  // The label "t1 (items)" and the bare name "t1" are separate arguments. The lookup of t2 below
  // passes an empty label and still succeeds, so the bare name is what finds the trigger.
  auto d =
      DescribeObject(*client, Context::Background(), kKindTriggers, "main", "t1 (items)", "t1");
  ASSERT_TRUE(d.has_value()) << d.error().message();
  using Props = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(d->Properties,
            (Props{{"Table", "items"}, {"Timing", "AFTER"}, {"Event", "UPDATE OF a, b"}}));
  // The definition is the creation text as SQLite stores it: the small letters of "update of"
  // remain, unlike in the Event property, and the semicolon that ended the statement is gone.
  EXPECT_EQ(d->Definition, "CREATE TRIGGER t1 AFTER update of a, b ON items BEGIN SELECT 1; END");
  EXPECT_EQ(d->Note, "");
  auto t2 = DescribeObject(*client, Context::Background(), kKindTriggers, "main", "", "t2");
  ASSERT_TRUE(t2.has_value());
  EXPECT_EQ(t2->Properties[1], (std::pair<std::string, std::string>{"Timing", "BEFORE (default)"}));
  // A trigger missing from the catalog is an error with advice to refresh, not an empty
  // description, because the list it was picked from may be out of date.
  auto gone = DescribeObject(*client, Context::Background(), kKindTriggers, "main", "", "t9");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().message(),
            "the object no longer exists or is not visible to this account; refresh the catalog");

  auto cols = TableColumns(*client, Context::Background(), "items");
  ASSERT_TRUE(cols.has_value()) << cols.error().message();
  EXPECT_EQ(*cols, (std::vector<std::string>{"a", "b", "c"}));
  auto bad = TableColumns(*client, Context::Background(), "");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "invalid or oversized table name");
}

TEST_F(CatalogSQLiteTest, DatabaseListingIsRefusedOnFiles) {
  auto client = Open("CREATE TABLE t (a);");
  auto r = ListDatabases(client.get(), Context::Background());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "SQLite opens one database file at a time");
  const std::string none = "open a SQLite file or PostgreSQL/MySQL connection first";
  // The casts choose the overload: a bare nullptr would fit both the Client and the Workspace
  // version and not compile. Either null pointer gives a message instead of a crash, and so does a
  // workspace that never connected.
  EXPECT_EQ(ListDatabases(static_cast<Client*>(nullptr), Context::Background()).error().message(),
            none);
  EXPECT_EQ(
      ListDatabases(static_cast<Workspace*>(nullptr), Context::Background()).error().message(),
      none);
  Workspace w;
  EXPECT_EQ(ListDatabases(&w, Context::Background()).error().message(), none);
}

TEST_F(CatalogSQLiteTest, CatalogViewsThroughExecute) {
  // Each part of this schema feeds a view below: a key over two columns, a UNIQUE column for which
  // SQLite makes its own index, a foreign key with only a delete rule, two named indexes and a
  // trigger.
  Script(file_,
         "CREATE TABLE parent (x INTEGER PRIMARY KEY);"
         "CREATE TABLE items (a, b, u UNIQUE, p REFERENCES parent (x) ON DELETE CASCADE,"
         " PRIMARY KEY (a, b));"
         "CREATE INDEX items_u2 ON items (u, p);"
         "CREATE INDEX items_p ON items (p);"
         "CREATE TRIGGER items_t AFTER INSERT ON items BEGIN SELECT 1; END;");
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = file_.string();
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, connect).Error, "");
  // Runs one catalog action on items and makes the checks shared by the three views. It returns
  // the response along with the first two cells of each row joined by a slash, so that one
  // comparison covers both the rows and their order.
  auto view = [&](const std::string& action) {
    Request r;
    r.Action = action;
    r.Table = "items";
    Response resp = w.Execute(Context::Background(), nullptr, r);
    EXPECT_EQ(resp.Error, "") << action;
    // The query shown with the answer must be the one metadataSQL builds for the same request.
    EXPECT_EQ(resp.Query, w.metadataSQL(r)) << action;
    EXPECT_EQ(resp.MetadataNote,
              "Catalog visibility depends on privileges. Empty results do not prove absence; "
              "NULL means unknown or not applicable.");
    std::vector<std::string> firsts;
    for (const Row& row : resp.Rows) firsts.push_back(row[0].Data + "/" + row[1].Data);
    return std::make_pair(resp, firsts);
  };
  auto [keys, keyRows] = view("constraints");
  // The primary key appears twice because there is one row for each key column, a and then b, as
  // the checks of cell 3 below confirm.
  EXPECT_EQ(keyRows, (std::vector<std::string>{
                         "FOREIGN KEY/0", "PRIMARY KEY/PRIMARY", "PRIMARY KEY/PRIMARY",
                         "UNIQUE/sqlite_autoindex_items_1", "table_definition/items"}));
  // Only ON DELETE was declared, so the update rule shows SQLite's default, NO ACTION.
  EXPECT_EQ(keys.Rows[0][6].Data, "on update NO ACTION; on delete CASCADE; match NONE");
  EXPECT_EQ(keys.Rows[1][3].Data, "a");
  EXPECT_EQ(keys.Rows[2][3].Data, "b");
  auto [ddl, ddlRows] = view("ddl");
  // The index SQLite made for the UNIQUE column is absent, since it has no creation text to show.
  // The parent table is absent too, as the view covers only items.
  EXPECT_EQ(ddlRows, (std::vector<std::string>{"index/items_p", "index/items_u2", "table/items",
                                               "trigger/items_t"}));
  auto [idx, idxRows] = view("indexes");
  EXPECT_FALSE(idxRows.empty());
  EXPECT_EQ(idx.Columns[0].Name, "index_name");
}

TEST(CatalogStatements, StatementsOfEnginesWithoutATestServer) {
  // A trigger is found by its quoted schema-qualified name, so that a dot, bracket or blank in
  // a name cannot make OBJECT_ID find another object; its events come as one row.
  catalogStatement tr = describeSQL("sqlserver", kKindTriggers, "sales.eu", "t (x)", "t]x y");
  // Schema and name are bracketed separately and joined into one parameter. A closing bracket
  // inside a name is doubled, so "t]x y" becomes "[t]]x y]", and the dot in "sales.eu" stays
  // inside its brackets.
  EXPECT_EQ(tr.Args, (std::vector<Arg>{"[sales.eu].[t]]x y]"}));
  EXPECT_NE(tr.SQL.find("WHERE t.object_id = OBJECT_ID(@p1) AND t.parent_class = 1"),
            std::string::npos);
  EXPECT_NE(tr.SQL.find("STUFF((SELECT ' OR ' + te.type_desc FROM sys.trigger_events te"),
            std::string::npos);
  catalogStatement fn = describeSQL("sqlserver", kKindFunctions, "dbo", "f", "f");
  // Functions are matched on two plain parameters, so their names need no quoting.
  EXPECT_EQ(fn.Args, (std::vector<Arg>{"dbo", "f"}));
  EXPECT_TRUE(fn.SQL.ends_with("WHERE s.name = @p1 AND o.name = @p2"));
  EXPECT_EQ(objectListSQL("sqlserver", kKindTriggers).SQL,
            "SELECT s.name, o.name + ' (' + OBJECT_NAME(t.parent_id) + ')', o.name\n"
            "FROM sys.objects o JOIN sys.schemas s ON s.schema_id = o.schema_id\n"
            "JOIN sys.triggers t ON t.object_id = o.object_id AND t.parent_class = 1\n"
            "WHERE o.type = 'TR' AND o.is_ms_shipped = 0 ORDER BY s.name, o.name");
  catalogStatement seq = describeSQL("mysql", kKindSequences, "d`b", "s", "s");
  // A name in a FROM clause cannot be a bound parameter, so it is quoted into the statement, the
  // backtick of "d`b" doubled, and no arguments remain.
  EXPECT_TRUE(seq.SQL.ends_with("AS `Next uncached value` FROM `d``b`.`s`"));
  EXPECT_TRUE(seq.Args.empty());
  // Kinds a dialect does not have, and plug-in dialects, have no statement.
  struct Case {
    std::string dialect;
    int kind;
  } none[] = {{"sqlserver", kKindSequences},
              {"sqlserver", kKindTypes},
              {"mysql", kKindMaterializedViews},
              {"mysql", kKindTypes},
              {"plugged", kKindFunctions},
              {"plugged", kKindTriggers},
              {"postgres", 6}};
  for (const Case& c : none) {
    // An empty SQL text is the sign for "no such statement", and the describe and list builders
    // must agree on it for every pair.
    EXPECT_EQ(describeSQL(c.dialect, c.kind, "s", "n", "i").SQL, "") << c.dialect << c.kind;
    EXPECT_EQ(objectListSQL(c.dialect, c.kind).SQL, "") << c.dialect << c.kind;
  }
}

}  // namespace
}  // namespace vantel::db
