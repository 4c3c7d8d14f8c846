// The performance tool on real SQLite files: the areas SQLite answers and refuses, the
// redundant and missing index analyses over a small catalog, the deny rules on its rows, and an
// index list larger than a plain read keeps.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "golden.h"
#include "sqlagent/performance.h"
#include "sqlagent/toolbox.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using vantel::testing::RunOnSQLiteFile;

class PerformanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "shop.db";
    RunOnSQLiteFile(
        file_,
        "CREATE TABLE p (a INT, b INT, c INT, x INT, y INT);"
        "CREATE INDEX p_ab ON p(a, b); CREATE INDEX p_abc ON p(a, b, c);"
        "CREATE INDEX p_x ON p(x); CREATE INDEX p_yx ON p(y, x);"
        "CREATE TABLE q (a INT, b INT); CREATE INDEX q_a ON q(a); CREATE INDEX q_b ON q(a);"
        "CREATE TABLE u (a INT, b INT); CREATE INDEX u_z ON u(a); CREATE UNIQUE INDEX u_a ON "
        "u(a);"
        "CREATE INDEX u_part ON u(b) WHERE b > 0; CREATE INDEX u_b_part ON u(b, a) WHERE b > 0;"
        "CREATE TABLE parent (a INT, b INT, c INT, PRIMARY KEY (a, b));"
        "CREATE TABLE child (a INT, b INT, c INT, FOREIGN KEY (b, a) REFERENCES parent(a, b),"
        " FOREIGN KEY (a, c) REFERENCES parent(a, b));"
        "CREATE INDEX child_abc ON child(a, b, c);"
        "CREATE TABLE secret (a INT, b INT); CREATE INDEX secret_a ON secret(a);"
        " CREATE INDEX secret_ab ON secret(a, b);");
    Connect();
  }
  void Connect() {
    db::Request connect;
    connect.Action = "connect";
    connect.Path = file_.string();
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, connect).Error, "");
    box_.w = &w_;
    box_.access = kAccessSchema;
  }
  Json Area(const std::string& area) {
    step_ = Step{};
    step_.OK = true;
    return box_.performance(Context::Background(), area, step_);
  }

  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
  db::Workspace w_;
  Toolbox box_;
  Step step_;
};

TEST_F(PerformanceTest, AreasSQLiteAnswersAndRefuses) {
  const std::string areas =
      "area must be one of slow_statements, running, locks, unused_indexes, redundant_indexes, "
      "missing_indexes, table_health";
  for (const std::string area : {"", "slowest", "SLOW_STATEMENTS"}) {
    EXPECT_EQ(Area(area), (Json{{"error", areas}})) << area;
    EXPECT_FALSE(step_.OK);
  }
  for (const std::string area : {"slow_statements", "running", "locks", "unused_indexes"}) {
    EXPECT_EQ(Area(area), (Json{{"error",
                                 "SQLite records no statement, session, lock or index usage "
                                 "statistics"}}))
        << area;
  }
  Json health = Area("table_health");
  ASSERT_FALSE(health.contains("error")) << health.dump();
  EXPECT_EQ(health["columns"],
            (Json{"table_name", "analyzed", "indexes", "free_pages_in_file", "pages_in_file"}));
  EXPECT_EQ(health["rows"][0][0], "child");
  EXPECT_EQ(health["rows"][0][1], "0");
  EXPECT_TRUE(step_.OK);
  EXPECT_EQ(step_.Summary, "table health, 6 rows");
  RunOnSQLiteFile(file_, "INSERT INTO child VALUES (1, 2, 3); ANALYZE;");
  health = Area("table_health");
  EXPECT_EQ(health["rows"][0][1], "1") << health.dump();
}

TEST_F(PerformanceTest, RedundantIndexes) {
  const Json out = Area("redundant_indexes");
  ASSERT_FALSE(out.contains("error")) << out.dump();
  std::vector<std::string> found;
  for (const Json& row : out["rows"]) {
    found.push_back(row[1].get<std::string>() + " by " + row[3].get<std::string>());
  }
  // (a, b) lies under (a, b, c); of the equal q_a and q_b only q_b; a unique index covers
  // whatever the names; (x) is not covered by (y, x); partial indexes take no part.
  EXPECT_EQ(found, (std::vector<std::string>{"p_ab by p_abc", "q_b by q_a", "secret_a by secret_ab",
                                             "u_z by u_a"}));
  EXPECT_EQ(out["rows"][0], (Json{"p", "p_ab", "a, b", "p_abc", "a, b, c"}));

  // A deny pattern drops its table's rows; the summary counts the rest.
  box_.privacy = ParsePrivacy("", "secret");
  EXPECT_EQ(Area("redundant_indexes")["rows"].size(), 3u);
  EXPECT_EQ(step_.Summary, "redundant indexes, 3 rows");
}

TEST_F(PerformanceTest, MissingIndexes) {
  const Json out = Area("missing_indexes");
  ASSERT_FALSE(out.contains("error")) << out.dump();
  // The key (b, a) lies under (a, b, c); (a, c) does not.
  EXPECT_EQ(out["rows"],
            (Json{Json{"child", "foreign key without an index", "a, c -> parent", ""}}));
  EXPECT_EQ(out["note"],
            "A foreign key no index starts with makes joins on it and deletes from the referenced "
            "table scan the whole table. SQLite records no scan statistics; use explain on the "
            "slow query. Confirm with explain on the queries that touch these tables before "
            "adding an index.");
}

TEST_F(PerformanceTest, EveryIndexIsRead) {
  std::string sql = "CREATE TABLE many (c INT);";
  for (int i = 0; i < 1'200; ++i) sql += "CREATE INDEX many_" + std::to_string(i) + " ON many(c);";
  RunOnSQLiteFile(file_, sql);
  Result<std::vector<index>> list = box_.indexes(Context::Background(), "sqlite");
  ASSERT_TRUE(list.has_value()) << list.error().message();
  EXPECT_EQ(list->size(), 1'214u);  // 14 in the fixture
}

TEST(PerformanceNames, NoRowsAndPrivilegeHints) {
  Toolbox box;
  Step step;
  const Json empty = box.performanceResult("locks", "", step, db::Response{});
  EXPECT_EQ(empty["status"], "nothing found");
  EXPECT_EQ(empty["statement_text"],
            "withheld: the connection's access level is Schema; statement text needs Queries");
  EXPECT_EQ(step.Summary, "locks, 0 rows");
  EXPECT_EQ(privilegeHint("Error 1142: denied").substr(0, 38),
            "Error 1142: denied. The connection's a");
  EXPECT_EQ(privilegeHint("Error 1146: no table"), "Error 1146: no table");
}

// Every statement text of every dialect, with and without statement texts. SQL Server has no
// test server here: its texts are checked against this file only.
TEST(PerformanceNames, StatementTextsMatchTheGoldenFile) {
  std::string all;
  for (const std::string_view dialect : {"mysql", "postgres", "sqlserver", "sqlite"}) {
    for (const std::string_view area : kPerformanceAreas) {
      for (const bool texts : {false, true}) {
        const std::string sql = areaStatement(area, dialect, texts);
        if (!sql.empty()) all += fmt::format("-- {} {} {}\n{}\n", dialect, area, texts, sql);
      }
    }
    all += fmt::format("-- {} indexes\n{}\n", dialect, indexesStatement(dialect));
  }
  testing::ExpectGolden("performance_statements.sql", all);
}

}  // namespace
}  // namespace vantel::agent
