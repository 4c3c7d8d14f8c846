// The write impact preview on SQLite files: the shared table of counted and refused statements,
// the script review's lines for a write without WHERE, and counts when the pool is full.
#include <gtest/gtest.h>

#include "dbclient/core/workspace.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/writes/script_review.h"
#include "dbclient/writes/write_impact.h"
#include "impact_cases.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using namespace testing;

// Each test gets its own file with three tables: t holds ids 1 to 10 with a set to id % 3, e stays
// empty and f holds five rows. SetUp opens no connection, so a test can also ask for a preview
// without one.
class WriteImpactSQLite : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string rows;
    for (int i = 1; i <= 10; ++i) {
      // Only the first tuple goes without a leading comma: i = 4 adds ", (4, 1, 'n4')".
      rows += (i > 1 ? ", (" : "(") + std::to_string(i) + ", " + std::to_string(i % 3) + ", 'n" +
              std::to_string(i) + "')";
    }
    Script(file_,
           "CREATE TABLE t (id INTEGER PRIMARY KEY, a INT, name TEXT);"
           "CREATE TABLE e (id INTEGER PRIMARY KEY, a INT, name TEXT);"
           "CREATE TABLE f (id INTEGER PRIMARY KEY);"
           "INSERT INTO f VALUES (1), (2), (3), (4), (5);"
           "INSERT INTO t VALUES " +
               rows);
  }
  void TearDown() override { (void)w_.Close(); }
  Response Ask(Request r) { return w_.Execute(Context::Background(), nullptr, r); }
  void Connect(int pool = 0) {
    Request c;
    c.Action = "connect";
    c.Path = file_.string();
    c.Pool.MaxConnections = pool;
    ASSERT_EQ(Ask(c).Error, "");
  }
  // Sends a request that needs only an action. The tests pass on as true for write_mode and leave
  // it false for begin and rollback.
  void Word(const std::string& action, bool on = false) {
    Request r;
    r.Action = action;
    r.WriteMode = on;
    ASSERT_EQ(Ask(r).Error, "");
  }

  // The order counts: file_ is built from dir_, and w_ is destroyed before the folder that holds
  // its file.
  vantel::testing::TempDir dir_;
  const std::filesystem::path file_ = dir_ / "impact.sqlite";
  Workspace w_;
};

TEST_F(WriteImpactSQLite, CountsTheRecognisedStatementsAndRefusesTheRest) {
  EXPECT_EQ(PreviewWrite(w_, Context::Background(), "DELETE FROM t", {}).Reason,
            "Open a connection first.");
  Connect();
  CheckImpacts(w_, "t", "e");
}

TEST_F(WriteImpactSQLite, AReviewOfADeleteWithoutWhereAsksForAllRows) {
  Connect();
  auto statements = SplitScript("DELETE FROM f", "sqlite", 0, 0);
  ASSERT_TRUE(statements.has_value());
  ScriptReview review = ReviewScript(w_, Context::Background(), *statements);
  // Without a WHERE the matched count equals the whole table, here the five rows of f.
  EXPECT_EQ(review.Message, "Matches 5 of 5 rows");
  EXPECT_EQ(review.Warning, "NO WHERE: changes every row.");
  EXPECT_EQ(review.Phrase, "ALL ROWS");
  EXPECT_TRUE(review.AllRows);
}

TEST_F(WriteImpactSQLite, AFullPoolCountsOnTheTabsSessionUnlessATransactionIsOpen) {
  Connect(2);
  Word("write_mode", true);  // the read session and the writer take both slots
  WriteImpact shared = PreviewWrite(w_, Context::Background(), "DELETE FROM t WHERE id = 5", {});
  EXPECT_TRUE(shared.Counted) << shared.Reason;
  EXPECT_EQ(shared.Matched, 1);
  // Begin is the only change before the same statement is asked again, so the refusal comes from
  // the open transaction and not from the full pool alone.
  Word("begin");
  WriteImpact blocked = PreviewWrite(w_, Context::Background(), "DELETE FROM t WHERE id = 5", {});
  EXPECT_FALSE(blocked.Counted);
  EXPECT_EQ(blocked.Reason,
            "The read-only count needs a free connection while a transaction is open; raise Pool "
            "size in the profile.");
  // Ends the transaction before TearDown closes the workspace.
  Word("rollback");
}

}  // namespace
}  // namespace vantel::db
