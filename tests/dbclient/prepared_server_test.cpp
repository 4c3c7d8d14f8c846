// Statements prepared once on a real connection of each engine and run again with new
// arguments: the rows arrive, a failed run leaves the statement usable, other statements in
// between do not replace it, and PostgreSQL drops it from the server when it goes.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "dbclient/drivers/driver.h"
#include "server_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

struct Engine {
  const char* id;
  const char* env;  // null: a SQLite file
  const char* insert;
  const char* param;  // the first placeholder
};

// The first cell of the statement's first row.
std::string Scalar(driverConn& conn, const std::string& sql) {
  readOptions options;
  options.readOnly = false;
  auto rows = conn.query(sql, {}, options);
  if (!rows) return "error: " + rows.error().message();
  Row row;
  int64_t clipped = 0;
  auto got = (*rows)->next(row, clipped);
  if (!got || !*got || row.empty()) return "no row";
  std::string out = row[0].Data;
  while (got && *got) got = (*rows)->next(row, clipped);
  return out;
}

class PreparedTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    connectTarget t;
    t.role = connRole::writer;
    if (GetParam().env == nullptr) {
      t.path = (dir_ / "prepared.db").string();
      std::ofstream(t.path).flush();  // an empty file is an empty database
    } else {
      VANTEL_REQUIRE_SERVER(url, GetParam().env);
      t.url = url;
    }
    auto conn = driverFor(GetParam().id)->connect(Context::Background(), t);
    ASSERT_TRUE(conn.has_value()) << conn.error().message();
    conn_ = std::move(*conn);
    table_ = testing::Unique("vantel_prepared");
    auto dropped = conn_->exec("DROP TABLE IF EXISTS " + table_, {});
    ASSERT_TRUE(dropped.has_value()) << dropped.error().message();
    ASSERT_TRUE(
        conn_->exec("CREATE TABLE " + table_ + " (a varchar(20) NOT NULL, b int)", {}).has_value());
  }
  void TearDown() override {
    if (conn_ != nullptr) (void)conn_->exec("DROP TABLE IF EXISTS " + table_, {});
  }

  vantel::testing::TempDir dir_;
  std::unique_ptr<driverConn> conn_;
  std::string table_;
};

TEST_P(PreparedTest, RunsAgainWithNewArgumentsAfterFailuresAndOtherStatements) {
  auto stmt = conn_->prepare("INSERT INTO " + table_ + " (a, b) VALUES " + GetParam().insert);
  ASSERT_TRUE(stmt.has_value()) << stmt.error().message();
  const struct {
    Arg a, b;
    bool ok;
  } runs[] = {
      {"x", "1", true},
      {"y", std::nullopt, true},
      {std::nullopt, "3", false},  // NOT NULL
      {"z", "4", true},
  };
  for (const auto& r : runs) {
    auto n = (*stmt)->exec({r.a, r.b});
    ASSERT_EQ(n.has_value(), r.ok) << (n ? "" : n.error().message());
    if (r.ok) {
      EXPECT_EQ(*n, 1);
    }
    // Another statement with arguments in between must not replace the prepared one.
    const std::string other = "SELECT 1 FROM " + table_ + " WHERE a = " + GetParam().param;
    ASSERT_TRUE(conn_->exec(other, {std::string("x")}).has_value());
  }
  EXPECT_EQ(Scalar(*conn_, "SELECT count(*) FROM " + table_), "3");
  EXPECT_EQ(Scalar(*conn_, "SELECT count(*) FROM " + table_ + " WHERE b IS NULL"), "1");
  if (std::string(GetParam().id) == "postgres") {
    EXPECT_EQ(Scalar(*conn_, "SELECT count(*) FROM pg_prepared_statements"), "1");
    stmt->reset();
    EXPECT_EQ(Scalar(*conn_, "SELECT count(*) FROM pg_prepared_statements"), "0");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, PreparedTest,
    ::testing::Values(Engine{"sqlite", nullptr, "(?, ?)", "?"},
                      Engine{"postgres", "VANTEL_TEST_PG_URL", "($1, $2)", "$1"},
                      Engine{"mariadb", "VANTEL_TEST_MARIADB_URL", "(?, ?)", "?"}),
    [](const auto& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace vantel::db
