// Grid edits on SQLite files: typed values and planning refusals as one table, plans of a
// browsed page in SQLite's quoting, commits read back with the library itself, a key that is not
// unique in fact, writing off, and a corpus of odd byte strings stored byte for byte.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>

#include "dbclient/core/workspace.h"
#include "dbclient/sql/statement_check.h"
#include "dbclient/sql/text.h"
#include "dbclient/writes/apply_edits.h"
#include "dbclient/writes/edit_plan.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using namespace testing;

// The context is built on the first call and lives until the program ends, so the returned
// reference stays valid wherever a test passes it on.
const Context& bg() {
  static const Context ctx = Context::Background();
  return ctx;
}

// Every row of a read through the plain library, cells joined by "|" (NULL as "NULL").
std::vector<std::string> Dump(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // The checks here are EXPECT, not ASSERT, because a fatal assertion returns without a value and
  // this function has to return one. After a failed open or prepare the code therefore runs on.
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::vector<std::string> out;
  // A failed prepare leaves st null. The loop is then skipped and the result is an empty vector,
  // on top of the failure already recorded.
  while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      if (i > 0) row += '|';
      // The type has to be asked for first: sqlite3_column_blob gives a null pointer both for NULL
      // and for a zero-length value, and only the type tells them apart. A stored text 'NULL'
      // would look the same as a real NULL in the result.
      if (sqlite3_column_type(st, i) == SQLITE_NULL) {
        row += "NULL";
        continue;
      }
      // Reading as a blob with its byte count keeps embedded zero bytes, which a C string would
      // cut off. Numbers are converted to text on the way, so an integer 7 arrives as "7".
      const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
      row.append(p == nullptr ? "" : p, static_cast<size_t>(sqlite3_column_bytes(st, i)));
    }
    out.push_back(std::move(row));
  }
  // The statement must be finalized before the close, since sqlite3_close refuses with SQLITE_BUSY
  // while one is open. Finalizing a null statement does nothing.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// Gives each test its own database file and a workspace connected to it. A test usually browses a
// table, plans edits against that page, commits them with ApplyEdits and reads the file back with
// Dump. Dump opens a second connection, so it sees committed data and not what a transaction still
// holds.
class GridEditsSQLite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows are chosen for the tests below: kid points at things 7, so that row cannot be
    // deleted; qty has a default of 7 that shows up in a new row without values; pairs holds the
    // same row twice. The tables exist before the workspace connects.
    Script(file_,
           "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, qty INT DEFAULT 7, "
           "data BLOB);"
           "INSERT INTO items VALUES (1, 'a', 1, NULL), (2, 'b', 2, X'00'), (3, 'c', NULL, "
           "NULL), (4, 'd', 4, NULL);"
           "CREATE TABLE things (id INTEGER PRIMARY KEY, name TEXT NOT NULL, code TEXT UNIQUE, "
           "qty INT CHECK (qty >= 0));"
           "INSERT INTO things VALUES (1, 'p', 'c1', 1), (2, 'q', 'c2', 2), (7, 's', 'c7', 7);"
           "CREATE TABLE kid (id INTEGER PRIMARY KEY, item INT REFERENCES things (id));"
           "INSERT INTO kid VALUES (1, 7);"
           "CREATE TABLE pairs (grp INT, v TEXT);"
           "INSERT INTO pairs VALUES (1, 'x'), (1, 'x'), (2, 'y');");
    Request c;
    c.Action = "connect";
    c.Path = file_.string();
    ASSERT_EQ(w_.Execute(bg(), nullptr, c).Error, "");
  }
  void TearDown() override { (void)w_.Close(); }

  // A failed ASSERT in here leaves this helper, not the calling test. The test goes on and fails
  // again at its commit.
  void WriteMode(bool on) {
    Request r;
    r.Action = "write_mode";
    r.WriteMode = on;
    ASSERT_EQ(w_.Execute(bg(), nullptr, r).Error, "");
  }
  // An error is recorded but the response is still returned, so a test that depends on the page's
  // contents needs its own ASSERT on them.
  Response Browse(const std::string& table) {
    Request r;
    r.Action = "browse";
    r.Table = table;
    r.Refresh = true;
    Response page = w_.Execute(bg(), nullptr, r);
    EXPECT_EQ(page.Error, "");
    return page;
  }
  // A CellEdit holds row, column, the NULL flag and the typed text. Rows and columns count from 0
  // in the loaded page, and a negative row names a new one: -1 is the first, -2 the second, up to
  // newRows. Deletions are row positions too, not key values.
  Result<EditPlan> Plan(const Response& page, const std::vector<CellEdit>& edits, int newRows = 0,
                        const std::vector<int>& deletions = {}) {
    return PlanEdits(w_, page, edits, newRows, deletions);
  }

  // The order of these members matters: file_ is built from dir_, and destruction runs backwards,
  // so the workspace goes first and the directory outlasts it.
  vantel::testing::TempDir dir_;
  const std::filesystem::path file_ = dir_ / "edits.sqlite";
  Workspace w_;
};

// Each row gives a typed text, the column's kind and the dialect, and expects either a literal or
// an error, never both. The comparison is on the whole string, so a changed quote or word fails.
TEST(EditLiteral, TypedValuesBecomeExactLiteralsOrAreRefused) {
  struct Case {
    const char* typed;
    // The kind sets the range. 9223372036854775808 is one more than a signed 64-bit integer holds
    // and is refused for Int, while Uint takes 18446744073709551615, the largest unsigned one.
    // Binary needs the 0x prefix and an even number of digits, so 0xABC fails.
    Kind kind;
    // The same value is spelled differently per dialect: bytes are X'abcd' in SQLite but a decode
    // call in PostgreSQL, and false is 0 for SQL Server. In a PostgreSQL E'' string a backslash
    // has to be doubled again.
    const char* dialect;
    const char* literal;  // null: refused with `error`
    const char* error;
  } cases[] = {
      {"\\x41", Kind::Text, "sqlite", "'A'", nullptr},
      {"it's", Kind::Text, "postgres", "E'it''s'", nullptr},
      {"a\\\\b", Kind::Text, "postgres", "E'a\\\\b'", nullptr},
      {"say \"hi\"", Kind::Text, "sqlite", "'say \"hi\"'", nullptr},
      {"\\t\\101\\u00e9\\U0001F600", Kind::Text, "sqlite",
       "'\t"
       "A\xc3\xa9\xf0\x9f\x98\x80'",
       nullptr},
      {"\\U0010FFFF", Kind::Text, "sqlite", "'\xf4\x8f\xbf\xbf'", nullptr},
      {"\\q", Kind::Text, "sqlite", nullptr,
       "invalid escape; type \\\\ for a backslash (\\n, \\t and \\xNN are escapes)"},
      {"\\\"", Kind::Text, "sqlite", nullptr,
       "invalid escape; type \\\\ for a backslash (\\n, \\t and \\xNN are escapes)"},
      {"a\nb", Kind::Text, "sqlite", nullptr,
       "invalid escape; type \\\\ for a backslash (\\n, \\t and \\xNN are escapes)"},
      {"\\x4", Kind::Text, "sqlite", nullptr,
       "invalid escape; type \\\\ for a backslash (\\n, \\t and \\xNN are escapes)"},
      {"\\400", Kind::Text, "sqlite", nullptr,
       "invalid escape; type \\\\ for a backslash (\\n, \\t and \\xNN are escapes)"},
      {"\\U00110000", Kind::Text, "sqlite", nullptr,
       "invalid escape; type \\\\ for a backslash (\\n, \\t and \\xNN are escapes)"},
      {"\\uD800", Kind::Text, "sqlite", nullptr,
       "invalid escape; type \\\\ for a backslash (\\n, \\t and \\xNN are escapes)"},
      // Bytes that are no UTF-8 stay as typed: SQLite stores them, the others cannot.
      {"\\xFF", Kind::Text, "sqlite", "CAST(X'ff' AS TEXT)", nullptr},
      {"\\xFF", Kind::Text, "postgres", nullptr,
       "this database cannot represent the selected text as a SQL literal"},
      {"\\xFF", Kind::Text, "mysql", nullptr,
       "this database cannot represent the selected text as a SQL literal"},
      {" 12 ", Kind::Int, "sqlite", "12", nullptr},
      {"-9223372036854775808", Kind::Int, "postgres", "-9223372036854775808", nullptr},
      {"9223372036854775808", Kind::Int, "postgres", nullptr,
       "expects an integer, got \"9223372036854775808\"; use Set NULL (Delete) for NULL"},
      {"18446744073709551615", Kind::Uint, "mysql", "18446744073709551615", nullptr},
      {"1.5", Kind::Int, "sqlite", nullptr,
       "expects an integer, got \"1.5\"; use Set NULL (Delete) for NULL"},
      {" 12.5e3", Kind::Float, "sqlite", "12.5e3", nullptr},
      {"1,5", Kind::Decimal, "postgres", nullptr,
       "expects a number such as 12.5, got \"1,5\"; use Set NULL (Delete) for NULL"},
      {"yes", Kind::Bool, "postgres", nullptr, "expects true or false, got \"yes\""},
      {" True", Kind::Bool, "postgres", "TRUE", nullptr},
      {"f", Kind::Bool, "sqlserver", "0", nullptr},
      {"0xABCD", Kind::Binary, "sqlite", "X'abcd'", nullptr},
      {"0xABCD", Kind::Binary, "postgres", "decode('abcd', 'hex')", nullptr},
      {"0x", Kind::Binary, "sqlserver", "0x", nullptr},
      {"ABCD", Kind::Binary, "sqlite", nullptr,
       "expects hexadecimal bytes such as 0x0a1b, got \"ABCD\""},
      {"0xABC", Kind::Binary, "sqlite", nullptr,
       "expects hexadecimal bytes such as 0x0a1b, got \"0xABC\""},
      {"2024-01-02", Kind::Temporal, "mysql", "'2024-01-02'", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + c.dialect);
    CellEdit e;
    e.Value = c.typed;
    auto literal = editLiteral(e, c.kind, c.dialect);
    if (c.literal != nullptr) {
      // This has to be fatal, because the next line dereferences the result. The streamed error()
      // is evaluated only when the assertion fails, so it is not called on a result that holds a
      // value.
      ASSERT_TRUE(literal.has_value()) << literal.error().message();
      EXPECT_EQ(*literal, c.literal);
    } else {
      ASSERT_FALSE(literal.has_value()) << *literal;
      EXPECT_EQ(literal.error().message(), c.error);
    }
  }
  // The NULL flag wins over the text: \q is no integer and would be refused if it were read. An
  // error would turn into "?" and fail the comparison.
  CellEdit null;
  null.Null = true;
  null.Value = "\\q";
  EXPECT_EQ(editLiteral(null, Kind::Int, "sqlite").value_or("?"), "NULL");
}

TEST_F(GridEditsSQLite, PlanningRefusals) {
  Response page = Browse("items");
  ASSERT_EQ(page.TablePage->Key, std::vector<std::string>{"id"});
  // Makes n edits of column 1 that go round the four loaded rows, so 257 edits touch just four
  // different cells. The limit of 256 thus counts entries in the list, not distinct cells.
  auto cells = [](int n) {
    std::vector<CellEdit> out;
    for (int i = 0; i < n; ++i) out.push_back({i % 4, 1, false, "v" + std::to_string(i)});
    return out;
  };
  // Each variant is a copy of the good page with one thing changed, so a refusal can be traced to
  // that change.
  Response keyless = page;
  keyless.TablePage->Key.clear();
  Response clipped = page;
  clipped.Rows[3][0].Truncated = true;
  Response nullKey = page;
  // A default-made Cell counts as NULL here, which leaves the row with index 1 without a usable
  // key. The message counts from 1 and calls it row 2.
  nullKey.Rows[1][0] = Cell{};
  Response other = page;
  // Planning compares the page's session with the workspace's, so a page from another connection
  // is turned away even if its rows look right.
  other.SessionID += 1;
  Response freeform = page;
  freeform.Query = "SELECT * FROM other";
  Response missing = page;
  missing.TablePage->Key = {"nope"};
  Response clippedValue = page;
  clippedValue.Rows[0][1].Truncated = true;

  struct Case {
    const char* what;
    // Points at the local responses above, which must outlive the table. They are not changed once
    // it is built.
    const Response* page;
    std::vector<CellEdit> edits;
    int newRows;
    // Positions run from 0 to 3 on this page, so 4 is the first one outside, and naming a row
    // twice is refused with the same message. Edits in rows marked for deletion still count toward
    // the limit: the third case deletes all four rows and is refused for its 257 edits.
    std::vector<int> deletions;
    const char* error;  // null: plans
  } cases[] = {
      {"256 cells", &page, cells(256), 0, {}, nullptr},
      {"257 cells", &page, cells(257), 0, {}, "at most 256 pending cells per commit"},
      {"257 counting deleted rows",
       &page,
       cells(257),
       0,
       {0, 1, 2, 3},
       "at most 256 pending cells per commit"},
      {"100 new rows", &page, {}, 100, {}, nullptr},
      {"101 new rows", &page, {}, 101, {}, "at most 100 new rows per commit"},
      {"nothing", &page, {}, 0, {}, "no pending changes"},
      {"empty key",
       &keyless,
       cells(1),
       0,
       {},
       "this table has no primary key or NOT NULL unique key, so rows cannot be identified "
       "safely; use explicit SQL in the SQL scratchpad"},
      {"clipped key",
       &clipped,
       {{3, 1, false, "x"}},
       0,
       {},
       "row 4: key column id is NULL or clipped; this row cannot be identified"},
      {"NULL key of a deletion",
       &nullKey,
       {},
       0,
       {1},
       "row 2: key column id is NULL or clipped; this row cannot be identified"},
      {"other workspace",
       &other,
       cells(1),
       0,
       {},
       "inline edits apply to a table Data page from the current connection; reload the table"},
      {"arbitrary SQL",
       &freeform,
       cells(1),
       0,
       {},
       "inline edits require a table Data page, not arbitrary SQL"},
      {"key not in page", &missing, cells(1), 0, {}, "key column nope is not in this page"},
      {"deletion outside",
       &page,
       {},
       0,
       {4},
       "a row marked for deletion is outside the loaded page; discard changes and reload"},
      {"deletion twice",
       &page,
       {},
       0,
       {1, 1},
       "a row marked for deletion is outside the loaded page; discard changes and reload"},
      {"edit of a new row not made",
       &page,
       {{-1, 1, false, "x"}},
       0,
       {},
       "a pending edit is outside the loaded page; discard changes and reload"},
      {"edit of a column not there",
       &page,
       {{0, 4, false, "x"}},
       0,
       {},
       "a pending edit is outside the loaded page; discard changes and reload"},
      {"clipped loaded value",
       &clippedValue,
       {{0, 1, false, "x"}},
       0,
       {},
       "row 1, name: the loaded value is clipped and cannot be edited inline"},
      {"bad value in a loaded row",
       &page,
       {{2, 0, false, "x"}},
       0,
       {},
       "row 3 (id = 3), column id: expects an integer, got \"x\"; use Set NULL (Delete) for "
       "NULL"},
      {"bad value in a new row",
       &page,
       {{-2, 3, false, "zz"}},
       2,
       {},
       "new row 2, column data: expects hexadecimal bytes such as 0x0a1b, got \"zz\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto plan = Plan(*c.page, c.edits, c.newRows, c.deletions);
    if (c.error == nullptr) {
      EXPECT_TRUE(plan.has_value()) << plan.error().message();
    } else {
      ASSERT_FALSE(plan.has_value());
      EXPECT_EQ(plan.error().message(), c.error);
    }
  }
}

TEST_F(GridEditsSQLite, PlansInSQLiteQuotingAndCommits) {
  Response page = Browse("items");
  // The edits are mixed on purpose. The plan puts the delete first, then updates in page order,
  // then inserts. The edit of row index 3 is dropped because that row is deleted, and the second
  // new row has no edits, so it becomes DEFAULT VALUES.
  auto plan = Plan(page,
                   {{1, 1, false, "B"},
                    {0, 2, true, ""},
                    {0, 1, false, "a2"},
                    {3, 1, false, "gone"},
                    {-1, 2, false, "9"},
                    {-1, 1, false, "n\\x41"},
                    {1, 3, false, "0x0102"},
                    {2, 2, false, " 30 "}},
                   2, {3});
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  // Each update matches the key and the loaded value of each column it sets, which is how a change
  // made by someone else is noticed. A loaded NULL needs IS NULL, since = NULL matches nothing.
  // Updates keep the order of the edits (qty before name in row 1), while the insert lists its
  // columns in table order.
  EXPECT_EQ(plan->SQL(),
            "DELETE FROM \"items\" WHERE \"id\" = 4;\n"
            "UPDATE \"items\" SET \"qty\" = NULL, \"name\" = 'a2' WHERE \"id\" = 1 AND \"qty\" = 1 "
            "AND \"name\" = 'a';\n"
            "UPDATE \"items\" SET \"name\" = 'B', \"data\" = X'0102' WHERE \"id\" = 2 AND \"name\" "
            "= 'b' AND \"data\" = X'00';\n"
            "UPDATE \"items\" SET \"qty\" = 30 WHERE \"id\" = 3 AND \"qty\" IS NULL;\n"
            "INSERT INTO \"items\" (\"name\", \"qty\") VALUES ('nA', 9);\n"
            "INSERT INTO \"items\" DEFAULT VALUES;");
  // Labels run parallel to the statements, one for each, and are what an error uses to name the
  // row.
  EXPECT_EQ(plan->Labels,
            (std::vector<std::string>{"row id = 4 (delete)", "row id = 1", "row id = 2",
                                      "row id = 3", "new row 1", "new row 2"}));
  EXPECT_EQ(plan->Rows, 3);
  // Five cells: two in row 1, two in row 2 and one in row 3. The values of new rows and the
  // dropped edit of the deleted row are not counted.
  EXPECT_EQ(plan->Cells, 5);
  EXPECT_EQ(plan->Inserts, 2);
  EXPECT_EQ(plan->Deletes, 1);

  // Writing off: nothing is sent.
  Response off = ApplyEdits(w_, bg(), *plan);
  EXPECT_EQ(off.Error,
            "write mode is off; nothing was committed. Turn write mode on and commit again");
  EXPECT_FALSE(off.Committed);
  EXPECT_FALSE(off.WriteMode);
  EXPECT_EQ(Dump(file_, "SELECT count(*) FROM items"), std::vector<std::string>{"4"});

  WriteMode(true);
  // A refused commit leaves the plan usable, so the same object is applied again once write mode
  // is on.
  Response done = ApplyEdits(w_, bg(), *plan);
  EXPECT_EQ(done.Error, "");
  EXPECT_TRUE(done.Committed);
  EXPECT_TRUE(done.WriteMode);
  EXPECT_EQ(done.SessionID, page.SessionID);
  // The delete runs before the inserts, so the largest id left is 3 and SQLite gives the new rows
  // 4 and 5. Row 5 shows the default qty of 7. hex() of NULL is an empty string, hence the empty
  // last cells.
  EXPECT_EQ(
      Dump(file_, "SELECT id, name, qty, hex(data) FROM items ORDER BY id"),
      (std::vector<std::string>{"1|a2|NULL|", "2|B|2|0102", "3|c|30|", "4|nA|9|", "5|NULL|7|"}));

  // The same plan again: its delete now meets the new row 4, but the update of row 1 finds the
  // loaded values gone, which undoes the delete too.
  Response again = ApplyEdits(w_, bg(), *plan);
  EXPECT_EQ(again.Error,
            "row id = 1 changed or deleted since it was loaded (key or edited value no longer "
            "matches). Nothing was committed; your changes are still pending. Discard them and "
            "refresh to see current data");
  EXPECT_FALSE(again.Committed);
  // Had the delete been kept, id 4 would be missing from this list.
  EXPECT_EQ(Dump(file_, "SELECT group_concat(id) FROM items"),
            std::vector<std::string>{"1,2,3,4,5"});
}

TEST_F(GridEditsSQLite, ConstraintViolationsAreNamedBeforeTheDatabasesText) {
  WriteMode(true);
  // One page serves all the cases, because each commit is rolled back and the loaded values stay
  // true.
  Response page = Browse("things");
  struct Case {
    std::vector<CellEdit> edits;
    std::vector<int> deletions;
    // The text is built from the row's label, the kind of violation in plain words, SQLite's own
    // message and the outcome. SQLite reports a repeated primary key as a UNIQUE failure, so
    // editing id 1 to 2 falls under unique violation.
    const char* error;
  } cases[] = {
      {{},
       {2},
       "row id = 7 (delete): foreign key violation: the referenced row does not exist, or other "
       "rows still reference this one. FOREIGN KEY constraint failed. Nothing was committed; "
       "your changes are still pending"},
      {{{0, 1, true, ""}},
       {},
       "row id = 1: NOT NULL violation: a required column has no value and no default; enter a "
       "value. NOT NULL constraint failed: things.name. Nothing was committed; your changes are "
       "still pending"},
      {{{0, 2, false, "c2"}},
       {},
       "row id = 1: unique violation: another row already has this key or unique value. UNIQUE "
       "constraint failed: things.code. Nothing was committed; your changes are still pending"},
      {{{0, 0, false, "2"}},
       {},
       "row id = 1: unique violation: another row already has this key or unique value. UNIQUE "
       "constraint failed: things.id. Nothing was committed; your changes are still pending"},
      {{{0, 3, false, "-1"}},
       {},
       "row id = 1: CHECK violation: a value is outside what the table allows. CHECK constraint "
       "failed: qty >= 0. Nothing was committed; your changes are still pending"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto plan = Plan(page, c.edits, 0, c.deletions);
    // Planning must succeed here: these constraints are found by the database at commit, not by
    // the planner.
    ASSERT_TRUE(plan.has_value()) << plan.error().message();
    EXPECT_EQ(ApplyEdits(w_, bg(), *plan).Error, c.error);
  }
  EXPECT_EQ(Dump(file_, "SELECT * FROM things"),
            (std::vector<std::string>{"1|p|c1|1", "2|q|c2|2", "7|s|c7|7"}));
}

TEST_F(GridEditsSQLite, AStatementWritingModeRefusesStopsThePlanBeforeAnythingRuns) {
  WriteMode(true);
  EditPlan plan;
  // The harmless update comes first so that it would leave a trace if statements were run one by
  // one as they were checked. Name still being 'a' at the end shows that the second statement
  // stopped both.
  plan.Statements = {"UPDATE items SET name = 'x' WHERE id = 1;", "PRAGMA foreign_keys = OFF;"};
  plan.Labels = {"row id = 1", "row id = 2"};
  // The expected message is taken from the check itself, so the test does not depend on its
  // wording.
  Status refused = validateStatement(plan.Statements[1], "sqlite", true);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(ApplyEdits(w_, bg(), plan).Error, refused.error().message());
  EXPECT_EQ(Dump(file_, "SELECT name FROM items WHERE id = 1"), std::vector<std::string>{"a"});
}

TEST_F(GridEditsSQLite, AKeyThatIsNotUniqueInFactIsRefused) {
  Response page = Browse("pairs");
  page.TablePage->Key = {"grp"};  // made by hand: grp repeats
  auto plan = Plan(page, {{0, 1, false, "z"}});
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  // The loaded value in the WHERE clause does not help here, because both rows are 1|x. Planning
  // accepts the key it is given, and the repeat comes to light at commit, when the update matches
  // two rows.
  EXPECT_EQ(plan->SQL(), "UPDATE \"pairs\" SET \"v\" = 'z' WHERE \"grp\" = 1 AND \"v\" = 'x';");
  WriteMode(true);
  Response r = ApplyEdits(w_, bg(), *plan);
  EXPECT_EQ(r.Error, "row grp = 1 matched 2 rows, not exactly one. Nothing was committed");
  EXPECT_EQ(Dump(file_, "SELECT grp, v FROM pairs ORDER BY rowid"),
            (std::vector<std::string>{"1|x", "1|x", "2|y"}));
}

// Random byte strings typed as the grid shows them come back byte for byte.
TEST_F(GridEditsSQLite, OddByteStringsAreStoredByteForByte) {
  Script(file_, "CREATE TABLE corpus (id INTEGER PRIMARY KEY, v TEXT)");
  Response page = Browse("corpus");
  ASSERT_TRUE(page.TablePage.has_value());
  WriteMode(true);
  // The fixed seed gives the same strings on each run, so a failing index can be looked up again.
  std::mt19937 rng(42);
  std::vector<std::string> corpus;
  for (int i = 0; i < 2000; ++i) {
    std::string x(rng() % 24, '\0');
    // Three bytes in four are below 0x80, control characters and zero included. The rest can be
    // any byte, which makes many strings invalid as UTF-8. Lengths run from 0 to 23, so empty
    // strings occur and must not come back as NULL.
    for (char& b : x) b = static_cast<char>(rng() % 4 ? rng() % 0x80 : rng() % 0x100);
    // Adds a backslash and the letter n, not a newline. If the display form did not escape the
    // backslash, this would be stored as a line break.
    if (i % 5 == 0) x += "\\n";
    corpus.push_back(std::move(x));
  }
  // A commit takes at most 100 new rows, so the 2000 strings go in 20 batches. With two edits per
  // row a batch has 200 cells, which stays under the limit of 256.
  for (size_t start = 0; start < corpus.size(); start += kMaxNewRows) {
    std::vector<CellEdit> edits;
    int rows = 0;
    for (size_t i = start; i < std::min(corpus.size(), start + kMaxNewRows); ++i) {
      ++rows;
      // The id is set explicitly to the index plus one, so reading back by id gives the strings in
      // corpus order.
      edits.push_back({-rows, 0, false, std::to_string(i + 1)});
      edits.push_back({-rows, 1, false, DisplayText(corpus[i])});
    }
    auto plan = Plan(page, edits, rows);
    ASSERT_TRUE(plan.has_value()) << plan.error().message();
    Response r = ApplyEdits(w_, bg(), *plan);
    ASSERT_EQ(r.Error, "");
  }
  std::vector<std::string> stored = Dump(file_, "SELECT v FROM corpus ORDER BY id");
  ASSERT_EQ(stored.size(), corpus.size());
  for (size_t i = 0; i < corpus.size(); ++i) {
    EXPECT_EQ(stored[i], corpus[i]) << i << " " << DisplayText(corpus[i]);
  }
}

// The preview limit guards what is read for display: the plan, the review's row check and the
// commit of an edit beside a 300,000-byte blob run, and the blob comes back byte for byte.
TEST_F(GridEditsSQLite, AnEditBesideALargeBlobCommitsAndKeepsEveryOtherValue) {
  std::mt19937 rng(7);
  std::string blob(300'000, '\0');
  // The cast keeps the low byte of each number, so the blob holds zero bytes and other values that
  // are not text.
  for (char& b : blob) b = static_cast<char>(rng());
  {
    Script(file_, "CREATE TABLE big (id INTEGER PRIMARY KEY, name TEXT, data BLOB, note TEXT)");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "INSERT INTO big VALUES (1, 'old', ?, 'kept')", -1, &st, nullptr),
        SQLITE_OK);
    // SQLITE_STATIC tells SQLite not to copy the bytes, so blob has to stay alive and unchanged
    // until the statement is finalized.
    sqlite3_bind_blob(st, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  Response page = Browse("big");
  ASSERT_EQ(page.Rows.size(), 1u);
  EXPECT_TRUE(page.Rows[0][2].Truncated);  // the page shows a preview of the blob
  WriteMode(true);
  // Only name is edited, so the clipped blob is neither set nor compared. An edit of the blob cell
  // itself would be refused as a clipped value.
  auto plan = Plan(page, {{0, 1, false, "new"}});
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  Response done = ApplyEdits(w_, bg(), *plan);
  EXPECT_EQ(done.Error, "");
  EXPECT_TRUE(done.Committed);
  const std::vector<std::string> rows = Dump(file_, "SELECT id, name, data, note FROM big");
  ASSERT_EQ(rows.size(), 1u);
  // A plain comparison inside EXPECT_TRUE keeps a failure from printing 300,000 bytes twice; the
  // message shows the first 12 characters and the length instead.
  EXPECT_TRUE(rows[0] == "1|new|" + blob + "|kept")
      << rows[0].substr(0, 12) << "... " << rows[0].size() << " bytes";
}

}  // namespace
}  // namespace vantel::db
