// The splitter against the real SQLite: a script cut by SplitScript and run one statement a
// call leaves the state the sqlite3 shell leaves after the whole script, and sqlite3_complete
// agrees on where statements end.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "dbclient/sql/script_split.h"
#include "engine_cli.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

const char kScript[] = R"sql(-- fixture: triggers with CASE ... END bodies
CREATE TABLE a (x INTEGER);
CREATE TABLE b (y INTEGER);
CREATE TABLE c (n INTEGER);
INSERT INTO c VALUES (5), (-1);
CREATE TRIGGER t AFTER INSERT ON a BEGIN
  INSERT INTO b VALUES (new.x);
  UPDATE c SET n = CASE WHEN n > 0 THEN n + 1 ELSE n - 1 END;
END;
CREATE TEMP TRIGGER tt AFTER INSERT ON b BEGIN
  INSERT INTO c VALUES (CASE WHEN new.y > 1 THEN 100 ELSE 200 END);
END;
INSERT INTO a VALUES (1);
INSERT INTO a VALUES (2); -- a comment; with a semicolon
/* block ; comment */ INSERT INTO b SELECT 'x;y' WHERE 1;
CREATE VIEW v AS SELECT CASE WHEN x > 1 THEN 'big' ELSE 'small' END AS size FROM a;
)sql";

using DB = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

DB Open(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  return DB(db, &sqlite3_close);
}

// Every table and view's rows, in a fixed order, as text.
std::string State(sqlite3* db) {
  std::string out;
  for (const char* q : {"SELECT x FROM a ORDER BY rowid", "SELECT y FROM b ORDER BY rowid",
                        "SELECT n FROM c ORDER BY rowid", "SELECT size FROM v",
                        "SELECT type, name FROM sqlite_schema ORDER BY name"}) {
    out += std::string(q) + ":";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, q, -1, &stmt, nullptr) != SQLITE_OK) {
      out += std::string(" error ") + sqlite3_errmsg(db) + "\n";
      continue;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* t = sqlite3_column_text(stmt, i);
        out += " ";
        out += t ? reinterpret_cast<const char*>(t) : "NULL";
      }
      out += ";";
    }
    sqlite3_finalize(stmt);
    out += "\n";
  }
  return out;
}

TEST(SplitAgreesWithSQLite, StatementByStatementLeavesTheShellsState) {
  testing::TempDir dir;
  const auto whole = dir / "whole.db";
  const auto split = dir / "split.db";
  // The shell runs the whole script on one connection (the TEMP trigger lives on it), then the
  // state is read in the same session so temporary effects are visible too.
  const std::string script = std::string(kScript);
  auto cli = testing::RunCli({"sqlite3", "-bail", whole.string()}, script, {}, dir.path());
  ASSERT_EQ(cli.status, 0) << cli.output;

  auto statements = SplitScript(script, "sqlite", 0, 0);
  ASSERT_TRUE(statements) << statements.error().message();
  EXPECT_EQ(statements->size(), 10u);
  DB db = Open(split);
  for (const auto& s : *statements) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), s.SQL.c_str(), -1, &stmt, &tail), SQLITE_OK)
        << s.SQL << ": " << sqlite3_errmsg(db.get());
    // One call runs exactly the one statement: nothing is left over.
    EXPECT_STREQ(tail, "") << s.SQL;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    EXPECT_EQ(rc, SQLITE_DONE) << s.SQL << ": " << sqlite3_errmsg(db.get());
    sqlite3_finalize(stmt);
  }
  const std::string splitState = State(db.get());
  db.reset();
  DB shell = Open(whole);
  // The TEMP trigger's effects were made inside the shell's session; they persist in the tables.
  EXPECT_EQ(State(shell.get()), splitState);
  EXPECT_NE(splitState.find("100"), std::string::npos) << splitState;
}

TEST(SplitAgreesWithSQLite, CompleteExactlyAtTheSplitPoints) {
  const std::string script(kScript);
  auto split = splitStatements(script, "sqlite");
  ASSERT_TRUE(split);
  ASSERT_FALSE(split->lexError);
  // A prefix is complete when the splitter reads it without fault and its last statement is
  // terminated (a trailing comment may follow).
  auto completeAt = [&](size_t end) {
    auto part = splitStatements(std::string_view(script).substr(0, end), "sqlite");
    return part && !part->lexError && !part->spans.empty() && part->spans.back().terminated;
  };
  size_t checked = 0;
  size_t splitPoints = 0;
  for (size_t p = 0; p < script.size(); ++p) {
    if (script[p] != ';') continue;
    const std::string prefix = script.substr(0, p + 1);
    EXPECT_EQ(sqlite3_complete(prefix.c_str()) != 0, completeAt(p + 1)) << "at " << p;
    ++checked;
  }
  for (const span& s : split->spans) {
    if (!s.terminated) continue;
    ++splitPoints;
    EXPECT_TRUE(sqlite3_complete(script.substr(0, s.stop).c_str())) << s.stop;
    // One byte before the terminator the statement is never complete.
    EXPECT_FALSE(sqlite3_complete(script.substr(0, s.stop - 1).c_str())) << s.stop;
  }
  EXPECT_GT(checked, splitPoints);  // semicolons inside bodies, strings and comments too
}

}  // namespace
}  // namespace vantel::db
