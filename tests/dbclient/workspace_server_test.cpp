// Execute on the server engines: a read that writes is refused with NeedsWrite, and the same
// statement as a browse filter inside an open transaction is refused on PostgreSQL and undone
// by the savepoint on MariaDB, the transaction staying open either way; a filter that locks rows
// or takes a sequence value is no plain read and is refused there before it runs.
#include <gtest/gtest.h>

#include "dbclient/catalog/table_pages.h"
#include "dbclient/core/workspace.h"
#include "server_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using namespace testing;

struct Engine {
  const char* env;
  const char* schema;  // the test table's schema
  char quote;          // the dialect's identifier quote
  bool filterRefused;
};

class WorkspaceServerTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    const Engine& e = GetParam();
    VANTEL_REQUIRE_SERVER(url, e.env);
    url_ = url;
    const bool pg = url_.starts_with("postgres");
    const std::string q(1, e.quote);
    quoted_ = q + e.schema + q + "." + q + t_ + q;
    ASSERT_TRUE(RawExec(url_, "CREATE TABLE " + t_ + " (x INT)").has_value());
    ASSERT_TRUE(RawExec(url_, "CREATE TABLE " + t_ + "_w (x INT)").has_value());
    ASSERT_TRUE(RawExec(url_, "INSERT INTO " + t_ + " VALUES (1)").has_value());
    auto f = RawExec(url_, pg ? "CREATE FUNCTION " + t_ +
                                    "_f() RETURNS int LANGUAGE sql AS "
                                    "'INSERT INTO " +
                                    t_ + "_w VALUES (9) RETURNING 1'"
                              : "CREATE FUNCTION " + t_ +
                                    "_f() RETURNS INT MODIFIES SQL DATA "
                                    "BEGIN INSERT INTO " +
                                    t_ + "_w VALUES (9); RETURN 1; END");
    ASSERT_TRUE(f.has_value()) << f.error().message();
    Request c;
    c.Action = "connect";
    c.Path = url_;
    Response r = Run(c);
    ASSERT_EQ(r.Error, "");
  }
  void TearDown() override {
    (void)w_.Close();
    if (!url_.empty()) {
      const bool pg = url_.starts_with("postgres");
      (void)RawExec(url_, "DROP FUNCTION IF EXISTS " + t_ + (pg ? "_f()" : "_f"));
      (void)RawExec(url_, "DROP TABLE IF EXISTS " + t_);
      (void)RawExec(url_, "DROP TABLE IF EXISTS " + t_ + "_w");
    }
  }
  Response Run(const Request& r) { return w_.Execute(Context::Background(), nullptr, r); }
  Response Ask(const std::string& action) {
    Request r;
    r.Action = action;
    return Run(r);
  }

  std::string url_, quoted_;
  const std::string t_ = Unique("ws_srv");
  Workspace w_;
};

TEST_P(WorkspaceServerTest, AWritingReadNeedsWritingMode) {
  Request q;
  q.Action = "query";
  q.Query = "SELECT " + t_ + "_f()";
  Response r = Run(q);
  EXPECT_TRUE(r.NeedsWrite);
  EXPECT_NE(r.Error, "");
  auto n = Ask("catalog");
  EXPECT_NE(std::find(n.Tables.begin(), n.Tables.end(), quoted_), n.Tables.end());
}

TEST_P(WorkspaceServerTest, AWritingBrowseFilterLeavesTheTransactionOpen) {
  Request on;
  on.Action = "write_mode";
  on.WriteMode = true;
  ASSERT_EQ(Run(on).Error, "");
  ASSERT_EQ(Ask("begin").Error, "");
  Request b;
  b.Action = "browse";
  b.Table = quoted_;
  b.Filter = t_ + "_f() > 0";
  Response r = Run(b);
  if (GetParam().filterRefused) {
    EXPECT_NE(r.Error, "");
  } else {
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.Rows.size(), 1u);
  }
  EXPECT_TRUE(w_.Transaction().first);
  ASSERT_EQ(Ask("commit").Error, "");
  auto s = OpenURL(url_);
  ASSERT_TRUE(s.has_value());
  auto session = (*s)->openSession(Context::Background(), false);
  EXPECT_EQ(Scalar(**session, "SELECT count(*) FROM " + t_ + "_w"), "0");
}

TEST_P(WorkspaceServerTest, AFilterInsideATransactionMustBeAPlainRead) {
  const bool pg = url_.starts_with("postgres");
  const std::string seq = t_ + "_s";
  if (pg) {
    ASSERT_TRUE(RawExec(url_, "CREATE SEQUENCE " + seq).has_value());
  }
  Request on;
  on.Action = "write_mode";
  on.WriteMode = true;
  ASSERT_EQ(Run(on).Error, "");
  ASSERT_EQ(Ask("begin").Error, "");
  const std::string refused =
      "a filter must be a plain read while a transaction is open; no writes, locking or INTO";
  const std::vector<std::string> filters = {
      "x IN (SELECT x FROM " + t_ + " FOR UPDATE)",
      pg ? "nextval('" + seq + "') > 0" : "x IN (SELECT x FROM " + t_ + " LOCK IN SHARE MODE)",
  };
  for (const std::string& f : filters) {
    auto n = CountRows(w_, Context::Background(), quoted_, f);
    ASSERT_FALSE(n.has_value()) << f;
    EXPECT_EQ(n.error().message(), refused) << f;
    Request b;
    b.Action = "browse";
    b.Table = quoted_;
    b.Filter = f;
    EXPECT_EQ(Run(b).Error, refused) << f;
  }
  auto plain = CountRows(w_, Context::Background(), quoted_, "x = 1");
  ASSERT_TRUE(plain.has_value()) << plain.error().message();
  EXPECT_EQ(*plain, 1);
  EXPECT_TRUE(w_.Transaction().first);
  if (pg) {
    // A sequence value taken would not roll back with the transaction.
    auto s = OpenURL(url_);
    ASSERT_TRUE(s.has_value());
    auto session = (*s)->openSession(Context::Background(), false);
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(Scalar(**session,
                     "SELECT CASE WHEN is_called THEN 'taken' ELSE 'untouched' END "
                     "FROM " +
                         seq),
              "untouched");
  } else {
    // No row lock was left behind: another connection changes the row while the transaction is
    // still open (the short lock wait only keeps a leftover lock from hanging the test).
    auto update =
        RawExec(url_, "SET STATEMENT innodb_lock_wait_timeout = 2 FOR UPDATE " + t_ + " SET x = 2");
    EXPECT_TRUE(update.has_value()) << update.error().message();
  }
  ASSERT_EQ(Ask("rollback").Error, "");
  if (pg) (void)RawExec(url_, "DROP SEQUENCE IF EXISTS " + seq);
}

TEST_P(WorkspaceServerTest, ExplainGivesThePlanTree) {
  Request q;
  q.Action = "explain";
  q.Query = "SELECT * FROM " + t_ + " WHERE x > 0";
  Response r = Run(q);
  ASSERT_EQ(r.Error, "");
  ASSERT_FALSE(r.Plan.Nodes.empty());
  EXPECT_EQ(r.Plan.Notice, "Estimated plan; the statement was not run.");
  const bool pg = url_.starts_with("postgres");
  const PlanNode& scan = r.Plan.Nodes.back();
  EXPECT_EQ(scan.Title, pg ? "Seq Scan on " + t_ : t_ + " (ALL)");
  EXPECT_NE(scan.Detail.find(pg ? "Filter: (x > 0)" : "attached_condition"), std::string::npos)
      << scan.Detail;
  if (!pg) {
    EXPECT_EQ(scan.Parent, 0);
  }
  if (pg) {
    q.Action = "explain_analyze";
    Response a = Run(q);
    ASSERT_EQ(a.Error, "");
    ASSERT_FALSE(a.Plan.Nodes.empty());
    EXPECT_NE(a.Plan.Nodes[0].Detail.find("actual time="), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, WorkspaceServerTest,
    ::testing::Values(Engine{"VANTEL_TEST_PG_URL", "public", '"', true},
                      Engine{"VANTEL_TEST_MARIADB_URL", "vantel_test", '`', false}),
    [](const auto& info) { return std::string(info.param.quote == '"' ? "postgres" : "mariadb"); });

}  // namespace
}  // namespace vantel::db
