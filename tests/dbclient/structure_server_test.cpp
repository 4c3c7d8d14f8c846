// Structure changes on PostgreSQL and MariaDB: loads with their lock reasons, plans applied
// through the writer and read back with psql and the mariadb shell, a failing statement that
// leaves the table as it was, renames that keep every column property, new tables with
// generated ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbclient/core/workspace.h"
#include "dbclient/writes/structure.h"
#include "engine_cli.h"
#include "server_fixture.h"
#include "structure_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using namespace testing;

// Runs structure changes end to end on a real server: a workspace in write mode loads a table, a
// test edits the draft, and the resulting plan is applied through that workspace. Tables and rows
// are prepared over a raw connection, and results are read back with the server's own shell, so
// the checks don't rest on the code under test. Start has to run before the other helpers, because
// the address and the engine flag it sets choose the connection, the quoting and the SQL dialect.
class StructureServerTest : public ::testing::Test {
 protected:
  void Start(const std::string& url) {
    url_ = url;
    postgres_ = url_.starts_with("postgres");
    Connect();
  }
  // Separate from Start so that a test can close the workspace and connect again to the same
  // server, for instance to pick up a changed global setting.
  void Connect() {
    Request c;
    c.Action = "connect";
    c.Path = url_;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, c).Error, "");
    // Write mode is a request of its own, sent once the connection stands; the plans are applied
    // under it.
    Request on;
    on.Action = "write_mode";
    on.WriteMode = true;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, on).Error, "");
  }
  void TearDown() override {
    (void)w_.Close();
    // The workspace closes first, so its own sessions cannot hold locks that the drops would wait
    // for. A failing drop is ignored and does not fail the test.
    for (const std::string& t : tables_) (void)RawExec(url_, "DROP TABLE IF EXISTS " + t);
  }
  // A table of this test process, dropped at the end; its quoted identity.
  std::string Table(const std::string& base, const std::string& columns) {
    const std::string name = Unique(base);
    // The name is recorded before the table is created, so cleanup covers a failed CREATE too.
    // Tests take the bare name from tables_.back(), since the return value is the quoted identity.
    tables_.push_back(name);
    (void)RawExec(url_, "DROP TABLE IF EXISTS " + name);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(RawExec(url_, "CREATE TABLE " + name + " (" + columns + ")").has_value());
    return Identity(name);
  }
  std::string Identity(const std::string& name) {
    // The plans are compared with this text, so it has to match their quoting: \"public\".\"x\" on
    // PostgreSQL and `vantel_test`.`x` on MariaDB.
    return postgres_ ? "\"public\".\"" + name + "\"" : "`vantel_test`.`" + name + "`";
  }
  TableStructure Load(const std::string& identity) {
    auto s = LoadStructure(w_, Context::Background(), identity);
    EXPECT_TRUE(s.has_value()) << s.error().message();
    // A failed load gives an empty structure, so tests check the column count before they index
    // into it.
    return s ? *s : TableStructure{};
  }
  std::string Shell(const std::string& sql) {
    auto r = postgres_ ? vantel::testing::RunPsql(url_, sql + ";\n", dir_.path())
                       : vantel::testing::RunMariaDB(url_, sql + ";\n", dir_.path());
    EXPECT_EQ(r.status, 0) << r.output;
    // The output is returned as printed, with the final newline, and the columns are separated by
    // | from psql and by a tab from mariadb.
    return r.output;
  }
  StructurePlan Plan(const std::vector<ColumnDraft>& d, const TableStructure& t) {
    auto p = PlanStructure(postgres_ ? "postgres" : "mysql", d, {}, t);
    EXPECT_TRUE(p.has_value()) << p.error().message();
    return p ? *p : StructurePlan{};
  }

  std::string url_;
  bool postgres_ = false;
  std::vector<std::string> tables_;
  vantel::testing::TempDir dir_;
  Workspace w_;
};

TEST_F(StructureServerTest, PostgresTypeAndDefaultChange) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  Start(url);
  const std::string t =
      Table("st_pg",
            "id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, price int DEFAULT 0,"
            " g int GENERATED ALWAYS AS (id * 2) STORED");
  const std::string name = tables_.back();
  ASSERT_TRUE(RawExec(url_, "INSERT INTO " + name + " (price) VALUES (3)").has_value());
  TableStructure s = Load(t);
  ASSERT_EQ(s.Columns.size(), 3u);
  // Identity and generated columns are loaded with the reason they are locked, and the index of
  // the primary key is locked as well.
  EXPECT_EQ(s.Columns[0].Locked, "identity column");
  EXPECT_TRUE(s.Columns[0].PrimaryKey);
  EXPECT_EQ(s.Columns[1].Default, "0");
  EXPECT_EQ(s.Columns[2].Locked, "generated column");
  // The expression of a generated column must not show up as its default.
  EXPECT_EQ(s.Columns[2].Default, "");
  ASSERT_EQ(s.Indexes.size(), 1u);
  EXPECT_EQ(s.Indexes[0].Locked, "primary key");
  EXPECT_EQ(s.Indexes[0].schema, "public");
  EXPECT_EQ(s.Note,
            "PostgreSQL runs every statement in one transaction: an error rolls the whole draft "
            "back.");

  std::vector<ColumnDraft> d = Keep(s);
  d[1].Type = "bigint";
  d[1].Default = "5";
  StructurePlan plan = Plan(d, s);
  // The old default goes first because PostgreSQL may be unable to cast it to the new type. The
  // type then changes with an explicit cast of the stored rows, and the new default is set last.
  ASSERT_EQ(plan.Statements.size(), 3u);
  EXPECT_EQ(plan.Statements[0].SQL, "ALTER TABLE " + t + " ALTER COLUMN \"price\" DROP DEFAULT");
  EXPECT_EQ(plan.Statements[1].SQL,
            "ALTER TABLE " + t + " ALTER COLUMN \"price\" TYPE bigint USING \"price\"::bigint");
  EXPECT_EQ(plan.Statements[2].SQL, "ALTER TABLE " + t + " ALTER COLUMN \"price\" SET DEFAULT 5");
  ScriptResult r = ApplyStructure(w_, Context::Background(), plan);
  EXPECT_TRUE(r.Committed) << r.Outcome;
  // The outcome counts changed columns and not statements: one column here, though it took three.
  EXPECT_EQ(r.Outcome, "Committed 1 structure change(s) to " + t + ".");
  EXPECT_EQ(Shell("SELECT data_type, column_default FROM information_schema.columns WHERE "
                  "table_name = '" +
                  name + "' AND column_name = 'price'"),
            "bigint|5\n");
  // The row written before the change keeps its price of 3, and g is still twice the id of 1.
  EXPECT_EQ(Shell("SELECT price, g FROM " + name), "3|2\n");
}

TEST_F(StructureServerTest, PostgresFailureAtTheThirdOfFive) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  Start(url);
  const std::string t = Table("st_fail", "a int, b text, d int, e text");
  const std::string name = tables_.back();
  ASSERT_TRUE(RawExec(url_, "INSERT INTO " + name + " VALUES (1, 'x', 2, 'abc')").has_value());
  const std::string before = Shell("\\d " + name);
  TableStructure s = Load(t);
  std::vector<ColumnDraft> k = Keep(s);
  // The plan drops a, renames b, retypes e, sets d NOT NULL and adds f. The first two succeed
  // before the third fails, so there is real work to roll back.
  k[0].Drop = true;
  k[1].Name = "bb";
  k[3].Type = "int";
  k[2].NotNull = true;
  // e's retype (which fails on 'abc') is planned before d's NOT NULL.
  std::vector<ColumnDraft> d = {k[0], k[1], k[3], k[2], {-1, false, "f", "int", "", false}};
  StructurePlan plan = Plan(d, s);
  ASSERT_EQ(plan.Statements.size(), 5u);
  ScriptResult r = ApplyStructure(w_, Context::Background(), plan);
  EXPECT_FALSE(r.Committed);
  const std::string head = "Structure change failed at statement 3 of 5; the table is unchanged. ";
  ASSERT_TRUE(r.Outcome.starts_with(head)) << r.Outcome;
  // Statement 3 of the message is index 2 of the results, and its error is repeated word for word.
  EXPECT_EQ(r.Outcome.substr(head.size()), r.Statements[2].Error);
  EXPECT_NE(r.Outcome.find("invalid input syntax for type integer"), std::string::npos)
      << r.Outcome;
  // An equal description shows that the dropped column and the old name of b are both back.
  EXPECT_EQ(Shell("\\d " + name), before);
}

TEST_F(StructureServerTest, MariaDBRenamesKeepEveryProperty) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
  Start(url);
  // Saved without its newline so that the same text can be put back at the end.
  std::string global = Shell("SELECT @@GLOBAL.sql_mode");
  while (global.ends_with('\n')) global.pop_back();
  for (const std::string mode : {"", "NO_BACKSLASH_ESCAPES"}) {
    SCOPED_TRACE(mode.empty() ? "backslash escapes" : mode);
    if (!mode.empty()) {
      (void)w_.Close();
      // The mode is added to those already set. A session takes its sql_mode from the global value
      // when it connects, so the workspace must be closed before and connected again after.
      ASSERT_TRUE(RawExec(url_,
                          "SET GLOBAL sql_mode = CONCAT(@@GLOBAL.sql_mode, ',NO_BACKSLASH_"
                          "ESCAPES')")
                      .has_value());
      Connect();
    }
    // In C++ terms the first literal is a\\\\b in SQL, which the server reads as a\\b. With
    // backslash escapes off, the single backslash is already literal.
    const std::string slash = mode.empty() ? "a\\\\b" : "a\\b";  // a\b in the mode's quoting
    const std::string t =
        Table("st_my" + std::to_string(mode.size()),
              "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20) COLLATE utf8mb4_bin "
              "COMMENT '" +
                  slash +
                  " it''s', ts TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE "
                  "CURRENT_TIMESTAMP, note VARCHAR(10) DEFAULT '" +
                  slash + "'");
    const std::string name = tables_.back();
    const std::string before = Shell("SHOW CREATE TABLE " + name);
    TableStructure s = Load(t);
    ASSERT_EQ(s.Columns.size(), 4u);
    // The tail and the collation start with a space, ready to be appended to a column definition.
    EXPECT_EQ(s.Columns[0].tail, " AUTO_INCREMENT");
    EXPECT_EQ(s.Columns[1].collate, " COLLATE utf8mb4_bin");
    std::vector<ColumnDraft> d = Keep(s);
    // Only the names change, so whatever else differs afterwards was lost by the rename.
    for (ColumnDraft& c : d) c.Name += "2";
    StructurePlan plan = Plan(d, s);
    // Four renames go into one ALTER TABLE, so they succeed or fail together.
    ASSERT_EQ(plan.Statements.size(), 1u);
    EXPECT_NE(plan.Summary.find("MySQL/MariaDB applies it as one ALTER TABLE: every change or "
                                "none. It commits on success and cannot be rolled back "
                                "afterwards."),
              std::string::npos);
    ScriptResult r = ApplyStructure(w_, Context::Background(), plan);
    ASSERT_TRUE(r.Committed) << r.Outcome;
    std::string after = Shell("SHOW CREATE TABLE " + name);
    for (const char* col : {"id", "name", "ts", "note"}) {
      const std::string renamed = std::string("`") + col + "2`";
      // Turns `id2` back into `id` wherever it stands, in the key as well as in the column list.
      // The backticks limit the match to whole names, and each replacement removes one match, so
      // the loop ends.
      for (size_t at; (at = after.find(renamed)) != std::string::npos;) {
        after.replace(at, renamed.size(), std::string("`") + col + "`");
      }
    }
    EXPECT_EQ(after, before);
    // CHAR(92) is a backslash, which keeps this check independent of the quoting mode. The insert
    // sets only name2, so note2 has to come from the kept default.
    EXPECT_EQ(Shell("INSERT INTO " + name +
                    " (name2) VALUES ('n'); SELECT note2 = CONCAT('a', "
                    "CHAR(92), 'b') FROM " +
                    name +
                    "; SELECT column_comment = CONCAT('a', "
                    "CHAR(92), 'b it''s') FROM information_schema.columns WHERE table_schema = "
                    "DATABASE() AND table_name = '" +
                    name + "' AND column_name = 'name2'"),
              "1\n1\n");
  }
  (void)w_.Close();
  // A global setting outlives the connections of this test and would apply to sessions opened
  // later.
  ASSERT_TRUE(RawExec(url_, "SET GLOBAL sql_mode = '" + global + "'").has_value());
}

TEST_F(StructureServerTest, CreatedTablesHandOutIds) {
  for (const char* env : {"VANTEL_TEST_PG_URL", "VANTEL_TEST_MARIADB_URL"}) {
    VANTEL_REQUIRE_SERVER(url, env);
    (void)w_.Close();
    Start(url);
    const std::string name = Unique(postgres_ ? "st_made_pg" : "st_made_my");
    // The plan creates this table, not Table(), so its name is recorded by hand.
    tables_.push_back(name);
    (void)RawExec(url_, "DROP TABLE IF EXISTS " + name);
    // A default is written as SQL, so the text n carries its own quotes.
    auto plan = PlanCreateTable(
        postgres_ ? "postgres" : "mysql", postgres_ ? "public" : "vantel_test", name,
        {{"id", "bigint", "", false, true, true}, {"v", "varchar(10)", "'n'", true, false, false}});
    ASSERT_TRUE(plan.has_value()) << plan.error().message();
    ScriptResult r = ApplyStructure(w_, Context::Background(), *plan);
    ASSERT_TRUE(r.Committed) << r.Outcome;
    // For a new table each column counts as a change, which makes two.
    EXPECT_EQ(r.Outcome, "Committed 2 structure change(s) to " + Identity(name) + ".");
    // Neither insert names id, so 1 and 2 must come from the server's own generator.
    EXPECT_EQ(Shell("INSERT INTO " + name + " (v) VALUES ('a'); INSERT INTO " + name +
                    " (v) VALUES ('b'); SELECT id, v FROM " + name + " ORDER BY id"),
              postgres_ ? "1|a\n2|b\n" : "1\ta\n2\tb\n");
  }
}

}  // namespace
}  // namespace vantel::db
