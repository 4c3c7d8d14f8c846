// The write impact preview on PostgreSQL and MariaDB: the shared table of counted and refused
// statements, and a count held up by another connection's lock ending after 3 seconds with its
// backend gone.
#include <gtest/gtest.h>

#include <thread>

#include "dbclient/core/workspace.h"
#include "dbclient/writes/write_impact.h"
#include "impact_cases.h"
#include "server_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using namespace testing;

// A writer connection of the driver kept open, past the Writing-mode checks.
std::unique_ptr<driverConn> RawConn(const std::string& url) {
  // Returns null when the URL or the connect fails. The expectations here only record the failure,
  // so the caller must check the pointer before using it.
  Config c;
  c.Path = url;
  auto loc = c.locator();
  EXPECT_TRUE(loc.has_value());
  if (!loc) return nullptr;
  connectTarget t;
  t.url = url;
  t.role = connRole::writer;
  auto conn = driverFor(loc->URL->Engine->ID)->connect(Context::Background(), t);
  EXPECT_TRUE(conn.has_value()) << (conn ? "" : conn.error().message());
  return conn ? std::move(*conn) : nullptr;
}

// The parameter is the name of an environment variable that holds a server URL, not the URL
// itself.
class WriteImpactServer : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, GetParam());
    url_ = url;
    std::string rows;
    // Builds ten rows such as (1, 1, 'n1') and (3, 0, 'n3'). With a = id % 3, the value 1 occurs
    // four times, 0 and 2 three times each. The second table stays empty.
    for (int i = 1; i <= 10; ++i) {
      rows += (i > 1 ? ", (" : "(") + std::to_string(i) + ", " + std::to_string(i % 3) + ", 'n" +
              std::to_string(i) + "')";
    }
    for (const std::string& sql : {
             "CREATE TABLE " + t_ + " (id INT PRIMARY KEY, a INT, name VARCHAR(20))",
             "CREATE TABLE " + e_ + " (id INT PRIMARY KEY, a INT, name VARCHAR(20))",
             "INSERT INTO " + t_ + " VALUES " + rows,
         }) {
      ASSERT_TRUE(RawExec(url_, sql)) << sql;
    }
    Request c;
    c.Action = "connect";
    c.Path = url_;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, c).Error, "");
  }
  void TearDown() override {
    (void)w_.Close();
    // TearDown also runs when SetUp stopped early; an empty URL means that no tables were made.
    // The workspace is closed before the drops, so its sessions cannot hold them up.
    if (url_.empty()) return;
    for (const std::string& t : {t_, e_}) (void)RawExec(url_, "DROP TABLE IF EXISTS " + t);
  }
  bool Postgres() const { return url_.starts_with("postgres"); }

  std::string url_;
  // Fresh names keep runs that share a server from touching each other's tables.
  const std::string t_ = Unique("impact_t");
  const std::string e_ = Unique("impact_e");
  Workspace w_;
};

TEST_P(WriteImpactServer, CountsTheRecognisedStatementsAndRefusesTheRest) {
  CheckImpacts(w_, t_, e_);
}

TEST_P(WriteImpactServer, ACountPastThreeSecondsEndsOnTheServer) {
  std::unique_ptr<driverConn> holder = RawConn(url_);
  ASSERT_TRUE(holder);
  // PostgreSQL holds a table lock until the transaction ends, hence the BEGIN, and needs this
  // strongest mode to block plain reads. In MariaDB the lock belongs to the session and needs no
  // transaction.
  if (Postgres()) {
    ASSERT_TRUE(holder->exec("BEGIN", {}));
    ASSERT_TRUE(holder->exec("LOCK TABLE " + t_ + " IN ACCESS EXCLUSIVE MODE", {}));
  } else {
    ASSERT_TRUE(holder->exec("LOCK TABLES " + t_ + " WRITE", {}));
  }
  WriteImpact r =
      PreviewWrite(w_, Context::Background(), "DELETE FROM " + t_ + " WHERE id = 5", {});
  EXPECT_FALSE(r.Counted);
  EXPECT_EQ(r.Reason, "Read-only count timed out (3 seconds); no write was executed.");

  // The count's own connection is gone, so nothing of it still waits on the server.
  const std::string marker = "COUNT(CASE WHEN (id = 5";
  // The polling query contains the marker itself, so without the second condition it would find
  // itself and the count would not reach zero.
  const std::string waiting =
      Postgres() ? "SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%" + marker +
                       "%' AND query NOT LIKE '%pg_stat_activity%'"
                 : "SELECT count(*) FROM information_schema.processlist WHERE info LIKE '%" +
                       marker + "%' AND info NOT LIKE '%processlist%'";
  auto client = OpenURL(url_);
  ASSERT_TRUE(client.has_value()) << ErrorOf(client);
  auto session = (*client)->openSession(Context::Background(), false);
  ASSERT_TRUE(session.has_value());
  std::string left = "?";
  // The server may take a moment to drop the backend, so this polls up to 100 times, 50 ms apart,
  // about five seconds in all.
  for (int i = 0; i < 100 && left != "0"; ++i) {
    left = Scalar(**session, waiting);
    if (left != "0") std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The holder still has its lock here, so the count cannot have gone away by getting the table
  // and finishing.
  EXPECT_EQ(left, "0");
  (void)(*session)->Close();
  (void)(*client)->Close();
  (void)holder->exec(Postgres() ? "ROLLBACK" : "UNLOCK TABLES", {});
}

INSTANTIATE_TEST_SUITE_P(Engines, WriteImpactServer,
                         ::testing::Values("VANTEL_TEST_PG_URL", "VANTEL_TEST_MARIADB_URL"),
                         [](const auto& info) {
                           // Test names allow only letters, digits and underscores, so the
                           // engine's name is used, picked by the `PG` in the variable's name.
                           return std::string(info.param).find("PG") != std::string::npos
                                      ? "PostgreSQL"
                                      : "MariaDB";
                         });

}  // namespace
}  // namespace vantel::db
