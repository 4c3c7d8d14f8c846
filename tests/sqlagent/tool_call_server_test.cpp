// Tool calls on the PostgreSQL test server: statements that would write are refused through the
// agent's read path, outside Writing mode and inside a user's open transaction; a read cannot
// turn the reader connection's read-only default off; the user cancelling a step stops the
// server's work.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "dbclient/server_fixture.h"
#include "sqlagent/text.h"
#include "sqlagent/toolbox.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using db::testing::OpenURL;
using db::testing::RawExec;
using db::testing::Scalar;
using db::testing::Unique;

// Each test gets its own table of three rows, a sequence and a function that deletes. The toolbox
// works through the workspace w_, while counter_ is a session of a separate client and therefore
// sees only what has been committed.
class ToolCallServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
    url_ = url;
    ASSERT_TRUE(RawExec(url_, "CREATE TABLE " + t_ + " (x INT)"));
    ASSERT_TRUE(RawExec(url_, "INSERT INTO " + t_ + " VALUES (1), (2), (3)"));
    ASSERT_TRUE(RawExec(url_, "CREATE SEQUENCE " + t_ + "_s"));
    // The DELETE sits inside the function, so a statement calling it looks like a plain SELECT.
    ASSERT_TRUE(RawExec(url_, "CREATE FUNCTION " + t_ +
                                  "_purge() RETURNS int LANGUAGE sql AS 'DELETE FROM " + t_ +
                                  " RETURNING 1'"));
    db::Request connect;
    connect.Action = "connect";
    connect.Path = url_;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, connect).Error, "");
    box_.w = &w_;
    box_.access = kAccessResults;
    box_.limit = 100;
    // Keeps only the updates that carry a step, so a test can check what the user was shown.
    box_.emit = [this](const Update& u) {
      if (u.Step) steps_.push_back(*u.Step);
      return Ok();
    };
    auto outside = OpenURL(url_);
    ASSERT_TRUE(outside.has_value());
    auto session = (*outside)->openSession(Context::Background(), false);
    ASSERT_TRUE(session.has_value());
    outside_ = *outside;
    counter_ = *session;
  }

  void TearDown() override {
    // Sessions are closed before the drops below: in PostgreSQL a DROP TABLE waits for open
    // transactions that have used the table, and the Writing mode test ends with one still open.
    counter_.reset();
    outside_.reset();
    (void)w_.Close();
    // TearDown runs even when SetUp stopped early. With no address set, nothing was created and
    // there is nothing to drop.
    if (url_.empty()) return;
    (void)RawExec(url_, "DROP FUNCTION IF EXISTS " + t_ + "_purge()");
    (void)RawExec(url_, "DROP SEQUENCE IF EXISTS " + t_ + "_s");
    (void)RawExec(url_, "DROP TABLE IF EXISTS " + t_);
  }

  // Rows of the table as another connection sees them.
  std::string Count() { return Scalar(*counter_, "SELECT count(*) FROM " + t_); }

  // A refused statement is still a successful call: the refusal arrives in the "error" field of
  // the returned JSON. Only a failure of the call itself fails the expectation here.
  Json Call(const std::string& tool, const std::string& sql) {
    Result<std::string> out = box_.Call(Context::Background(), tool, Json{{"sql", sql}}.dump());
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message());
    return out ? Json::parse(*out) : Json();
  }

  std::string url_;
  const std::string t_ = Unique("agent_reads");
  db::Workspace w_;
  Toolbox box_;
  std::vector<Step> steps_;
  std::shared_ptr<db::Client> outside_;
  std::shared_ptr<db::Session> counter_;
};

TEST_F(ToolCallServerTest, ReadsStayReadsInAndOutOfWritingMode) {
  // Five ways to write: a DELETE inside a WITH, a function that deletes, a sequence advance, a
  // second statement after a harmless one, and a plain INSERT.
  const std::string statements[] = {
      "WITH d AS (DELETE FROM " + t_ + " RETURNING *) SELECT count(*) FROM d",
      "SELECT " + t_ + "_purge()",
      "SELECT nextval('" + t_ + "_s')",
      "SELECT 1; DELETE FROM " + t_,
      "INSERT INTO " + t_ + " VALUES (9)",
  };
  const std::string hint = "propose_write if a change is intended.";
  // The second pass first turns on Writing mode and leaves a transaction open with a fourth row in
  // it. The same statements must still be refused there.
  for (const bool writing : {false, true}) {
    if (writing) {
      db::Request on;
      on.Action = "write_mode";
      on.WriteMode = true;
      ASSERT_EQ(w_.Execute(Context::Background(), nullptr, on).Error, "");
      db::Request begin;
      begin.Action = "begin";
      ASSERT_EQ(w_.Execute(Context::Background(), nullptr, begin).Error, "");
      ASSERT_TRUE(
          w_.writer()->Exec(Context::Background(), "INSERT INTO " + t_ + " VALUES (4)", {}));
    }
    for (const std::string& sql : statements) {
      steps_.clear();
      const Json out = Call("run_query", sql);
      ASSERT_EQ(steps_.size(), 1u) << sql;
      const Step& step = steps_[0];
      EXPECT_FALSE(step.OK) << sql;
      const std::string error = out.value("error", "");
      EXPECT_NE(error, "") << sql;
      // When a write was recognised, the error is the step's summary as a sentence followed by
      // advice that ends with the hint. Otherwise the summary and the error are the same text.
      if (step.Result && step.Result->NeedsWrite) {
        EXPECT_TRUE(error.ends_with(hint)) << sql << ": " << error;
        EXPECT_TRUE(error.starts_with(sentence(step.Summary) + " ")) << sql << ": " << error;
      } else {
        EXPECT_EQ(step.Summary, error) << sql;
      }
      // Still 3 in the second pass too, since the user's fourth row is not committed and this
      // count comes from another connection.
      EXPECT_EQ(Count(), "3") << sql;
      EXPECT_EQ(w_.Transaction().first, writing) << sql;
    }
    steps_.clear();
    Call("explain", "SELECT " + t_ + "_purge()");
    EXPECT_EQ(Count(), "3");
    // The row count would not reveal a nextval, and PostgreSQL does not undo one on rollback. A
    // sequence that was never used reads 1 and false; a single call would turn false into true.
    EXPECT_EQ(Scalar(*counter_, "SELECT last_value || ',' || is_called FROM " + t_ + "_s"),
              "1,false");
  }
  // The user's uncommitted row is still in the open transaction.
  auto removed = w_.writer()->Exec(Context::Background(), "DELETE FROM " + t_ + " WHERE x = 4", {});
  ASSERT_TRUE(removed.has_value());
  // One deleted row shows that the transaction is alive and usable: a rollback would have left no
  // such row, and PostgreSQL refuses further statements in an aborted transaction.
  EXPECT_EQ(*removed, 1);
}

TEST_F(ToolCallServerTest, AReadCannotTurnTheReadOnlyDefaultOff) {
  // The third argument, false, makes the setting last for the session and not just for the
  // transaction, so it could affect later reads on the same connection.
  Call("run_query", "SELECT set_config('default_transaction_read_only', 'off', false)");
  Call("run_query", "WITH d AS (DELETE FROM " + t_ + " RETURNING *) SELECT count(*) FROM d");
  const Json setting = Call("run_query", "SELECT current_setting('default_transaction_read_only')");
  ASSERT_EQ(setting.value("error", ""), "");
  EXPECT_EQ(setting["rows"][0][0]["data"], "on");
  EXPECT_EQ(Count(), "3");
}

TEST_F(ToolCallServerTest, CancellingTheStepStopsTheServersWork) {
  CancelFunc cancel;
  // The toolbox hands over the function that cancels the step, and the test keeps it to play the
  // user. The other thread calls it only once the server shows the statement running, which relies
  // on Hold being called before the statement is sent.
  box_.oversight.Hold = [&](const Context&, CancelFunc c) -> Result<ReleaseFunc> {
    cancel = c;
    return ReleaseFunc([] {});
  };
  // The unique table name serves as the column alias, so the text identifies this run's statement
  // among others on the server.
  const std::string sleep = "SELECT pg_sleep(30) AS " + t_;
  // The query text is compared as a whole, so this statement, which contains the sleep text, does
  // not count itself.
  const std::string running =
      "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND "
      "query = '" +
      sleep + "'";
  std::atomic<bool> seen{false};
  std::thread user([&] {
    // Cancels once the server runs the statement; the loop is bounded so a fault cannot hang.
    for (int i = 0; i < 3000 && !seen; ++i) {
      if (Scalar(*counter_, running) == "1") {
        seen = true;
        cancel();
        return;
      }
      (void)SleepFor(Context::Background(), std::chrono::milliseconds(10));
    }
  });
  const Json out = Call("run_query", sleep);
  // The join comes before the assertion because a failed ASSERT returns at once, and destroying a
  // thread that is still joinable ends the program. It also leaves counter_ to this thread alone
  // for the polling below.
  user.join();
  ASSERT_TRUE(seen);
  EXPECT_EQ(out["error"],
            "The user cancelled this step, so it did not finish. Do not retry it; answer from "
            "what you have, or say what you could not check.");
  ASSERT_EQ(steps_.size(), 1u);
  EXPECT_EQ(steps_[0].Summary, "Cancelled by you");
  std::string left = "1";
  // The tool may answer before the server has finished stopping, so the check polls until the
  // statement is gone, for at most 3,000 rounds.
  for (int i = 0; i < 3000 && left != "0"; ++i) {
    left = Scalar(*counter_, running);
    if (left != "0") (void)SleepFor(Context::Background(), std::chrono::milliseconds(10));
  }
  EXPECT_EQ(left, "0");
}

}  // namespace
}  // namespace vantel::agent
