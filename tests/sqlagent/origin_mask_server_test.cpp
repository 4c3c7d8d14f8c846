// Masks follow a value, not only its name: on SQLite, PostgreSQL and MariaDB a masked column
// read through a common table expression's column list, under an alias or out of a subquery
// reaches the model as "[masked]", through the tab's agent and through the MCP gateway alike,
// while a column of the same table that no rule covers, and a computed value, stay readable.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dbclient/core/session.h"
#include "dbclient/core/shared_origins.h"
#include "dbclient/server_fixture.h"
#include "sqlagent/mcp/gateway.h"
#include "sqlagent/toolbox.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using db::testing::RawExec;
using db::testing::Unique;

struct Engine {
  const char* env;  // null for a SQLite file
  const char* name;
};

class OriginMaskServerTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (GetParam().env == nullptr) {
      url_ = (dir_ / "origins.sqlite").string();
    } else {
      VANTEL_REQUIRE_SERVER(url, GetParam().env);
      url_ = url;
    }
    ASSERT_TRUE(Exec("CREATE TABLE " + t_ +
                     " (id INTEGER PRIMARY KEY, name VARCHAR(40), email VARCHAR(80), "
                     "secret_note VARCHAR(40))"));
    ASSERT_TRUE(Exec("INSERT INTO " + t_ +
                     " VALUES (1, 'Ann', 'ann@example.com', 'ann-note'), (2, 'Bo', "
                     "'bo@example.com', 'bo-note')"));
    db::Request connect;
    connect.Action = "connect";
    connect.Path = url_;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, connect).Error, "");
  }

  void TearDown() override {
    (void)w_.Close();
    if (GetParam().env != nullptr && !url_.empty()) (void)RawExec(url_, "DROP TABLE " + t_);
  }

  // One statement on the test's database, past the agent's checks.
  Status Exec(const std::string& sql) {
    if (GetParam().env != nullptr) return RawExec(url_, sql);
    vantel::testing::RunOnSQLiteFile(url_, sql);
    return Ok();
  }

  // The model's copy of one run_query answer through `box`.
  static std::string Read(Toolbox& box, const std::string& sql) {
    Result<std::string> out =
        box.Call(Context::Background(), "run_query", Json{{"sql", sql}}.dump());
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message());
    return out ? *out : "";
  }

  vantel::testing::TempDir dir_;
  std::string url_;
  const std::string t_ = Unique("people");
  db::Workspace w_;
};

TEST_P(OriginMaskServerTest, AMaskedValueStaysMaskedUnderAnyName) {
  const Privacy rules = ParsePrivacy("*email*", "");
  Toolbox agent;
  agent.w = &w_;
  agent.access = kAccessResults;
  agent.limit = 100;
  agent.privacy = rules;
  const std::string cte = "WITH t(a, b, c, d) AS (SELECT * FROM " + t_ + ") ";
  struct readCase {
    std::string sql;
    bool hidden;  // whether the e-mail addresses are to be masked
  };
  const readCase cases[] = {
      {cte + "SELECT c FROM t ORDER BY a", true},
      {cte + "SELECT c AS contact, b AS who FROM t ORDER BY a", true},
      {"SELECT s.c FROM (" + cte + "SELECT * FROM t) s ORDER BY s.a", true},
      // A computed value: the engine cannot tell where it comes from, so the name rule alone
      // decides, as before.
      {cte + "SELECT lower(c) AS shout FROM t ORDER BY a", false},
  };
  for (const readCase& c : cases) {
    Toolbox gateway = GatewayToolbox(&w_, kAccessResults, false, rules, {}, nullptr);
    for (Toolbox* box : {&agent, &gateway}) {
      const std::string out = Read(*box, c.sql);
      const char* via = box == &agent ? "agent" : "gateway";
      EXPECT_EQ(out.find("\"error\""), std::string::npos) << via << ": " << c.sql << "\n" << out;
      EXPECT_EQ(out.find("ann@example.com") == std::string::npos, c.hidden)
          << via << ": " << c.sql << "\n"
          << out;
      EXPECT_EQ(out.find("[masked]") != std::string::npos, c.hidden) << via << ": " << c.sql << "\n"
                                                                     << out;
    }
  }
  // A column no rule covers keeps its values beside the masked one where the engine traces it
  // to its table. MariaDB names the common table expression instead, so each of its columns
  // may carry any column the statement reads, and is masked under any rule.
  const bool traced = std::string_view(GetParam().name) != "MariaDB";
  EXPECT_EQ(Read(agent, cases[1].sql).find("\"Ann\"") != std::string::npos, traced);
}

TEST_P(OriginMaskServerTest, ColumnsOfADeniedTableAreMaskedUnderAView) {
  // The view's own name passes the scan of the SQL text; its columns read the denied table.
  const std::string view = t_ + "_v";
  ASSERT_TRUE(Exec("CREATE VIEW " + view + " AS SELECT id AS k, name AS who FROM " + t_));
  Toolbox agent;
  agent.w = &w_;
  agent.access = kAccessResults;
  agent.limit = 100;
  agent.privacy = ParsePrivacy("", t_);
  const std::string out = Read(agent, "SELECT k, who FROM " + view + " ORDER BY k");
  if (GetParam().env != nullptr) (void)RawExec(url_, "DROP VIEW " + view);
  EXPECT_EQ(out.find("\"error\""), std::string::npos) << out;
  // SQLite traces a view's column to its table; PostgreSQL and MariaDB name the view itself,
  // whose columns may carry any column the statement reads, so they are masked too.
  EXPECT_EQ(out.find("Ann"), std::string::npos) << out;
  EXPECT_NE(out.find("[masked]"), std::string::npos) << out;
}

// The user's own read is traced as a tool read is, when a cell of it is shared into a
// question: the cell is masked by the origin of its column, whatever its alias. The read itself
// runs only its statement.
TEST_P(OriginMaskServerTest, TheUsersOwnReadIsTracedToItsTableColumns) {
  const Privacy rules = ParsePrivacy("*email*", "");
  db::Request q;
  q.Action = "query";
  q.Query = "SELECT email AS contact, name AS who, lower(name) AS low FROM " + t_ + " ORDER BY id";
  const uint64_t before = w_.session()->reads();
  db::Response r = w_.Execute(Context::Background(), nullptr, q);
  ASSERT_EQ(r.Error, "");
  EXPECT_EQ(w_.session()->reads() - before, 1u);  // no catalog read beside the statement
  db::NameSharedOrigins(w_, Context::Background(), r.SessionID, r.Columns);
  ASSERT_EQ(r.Columns.size(), 3u);
  EXPECT_TRUE(rules.hides(r.Columns[0])) << r.Columns[0].MarshalJSON();
  EXPECT_FALSE(rules.hides(r.Columns[1])) << r.Columns[1].MarshalJSON();
  EXPECT_FALSE(rules.hides(r.Columns[2])) << r.Columns[2].MarshalJSON();
  ASSERT_EQ(r.Rows.size(), 2u);
  EXPECT_EQ(r.Rows[0][0].Data, "ann@example.com");  // the user's own rows keep their values
}

// A shared cell whose origin cannot be named (a read of an earlier connection, whose table
// numbers may name other tables here) or is a view counts as unknown: under any rule it is
// masked, with no rule it is not. SQLite traces a view's column to its table.
TEST_P(OriginMaskServerTest, ASharedCellWhoseOriginIsUnknownIsMaskedUnderAnyRule) {
  const std::string view = t_ + "_w";
  ASSERT_TRUE(Exec("CREATE VIEW " + view + " AS SELECT id AS k, name AS who FROM " + t_));
  db::Request q;
  q.Action = "query";
  q.Query = "SELECT who FROM " + view;
  const db::Response r = w_.Execute(Context::Background(), nullptr, q);
  if (GetParam().env != nullptr) (void)RawExec(url_, "DROP VIEW " + view);
  ASSERT_EQ(r.Error, "");
  q.Query = "SELECT name FROM " + t_;
  const db::Response plain = w_.Execute(Context::Background(), nullptr, q);
  ASSERT_EQ(plain.Error, "");
  const Privacy anyRule = ParsePrivacy("*email*", ""), none = ParsePrivacy("", "");
  struct shareCase {
    const char* name;
    const db::Response* read;
    uint64_t session;  // the connection the read is named on
    bool hidden;       // under a rule that names neither the column nor its table
  };
  const bool server = GetParam().env != nullptr;
  const shareCase cases[] = {
      {"a view's column", &r, r.SessionID, server},
      {"another connection's read", &plain, plain.SessionID + 1, true},
      {"a base table's column", &plain, plain.SessionID, false},
  };
  for (const shareCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<db::Column> columns = c.read->Columns;
    db::NameSharedOrigins(w_, Context::Background(), c.session, columns);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(anyRule.hides(columns[0]), c.hidden) << columns[0].MarshalJSON();
    EXPECT_FALSE(none.hides(columns[0])) << columns[0].MarshalJSON();
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, OriginMaskServerTest,
                         ::testing::Values(Engine{nullptr, "SQLite"},
                                           Engine{"VANTEL_TEST_PG_URL", "PostgreSQL"},
                                           Engine{"VANTEL_TEST_MARIADB_URL", "MariaDB"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantel::agent
