// A dump file made by the sqlite3 shell's own .dump, cut by the splitter: as many pieces as
// statements the shell runs when it restores the file (its trace counts them), and each piece
// run alone rebuilds the same database (the shell's .dump of both compares equal).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>
#include <string>

#include "dbclient/sql/script_split.h"
#include "engine_cli.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

const char kSchema[] = R"sql(
CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, price REAL);
CREATE TABLE log (item INTEGER, note TEXT);
CREATE TRIGGER items_log AFTER INSERT ON items BEGIN
  INSERT INTO log VALUES (new.id, 'added; ' || CASE WHEN new.price > 10 THEN 'dear' ELSE 'cheap' END);
END;
CREATE VIEW cheap AS SELECT id, name || ';' AS label FROM items WHERE price < 10;
INSERT INTO items VALUES (1, 'pen', 2.5), (2, 'it''s; a book', 12), (3, 'multi
line', -0.0);
)sql";

// The statements a trace of the shell shows: lines gathered until they make a complete
// statement, the trigger's own steps ("-- ...") left out.
size_t TracedStatements(const std::string& trace) {
  std::istringstream in(trace);
  std::string line, pending;
  size_t n = 0;
  while (std::getline(in, line)) {
    if (pending.empty() && line.starts_with("-- ")) continue;
    pending += line + "\n";
    if (sqlite3_complete(pending.c_str())) {
      ++n;
      pending.clear();
    }
  }
  return n;
}

TEST(DumpSplitSQLite, PiecesAreTheShellsStatementsAndRebuildTheSameDatabase) {
  testing::TempDir dir;
  const auto source = dir / "source.db", whole = dir / "whole.db", parts = dir / "parts.db";
  auto shell = [&](const std::filesystem::path& db, const std::string& input,
                   std::vector<std::string> flags = {}) {
    std::vector<std::string> argv = {"sqlite3", "-bail"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    argv.push_back(db.string());
    auto run = testing::RunCli(argv, input, {}, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
  };
  (void)shell(source, kSchema);
  const std::string file = shell(source, ".dump\n");
  ASSERT_NE(file.find("CREATE TRIGGER items_log"), std::string::npos) << file;

  const std::string trace = shell(whole, file, {"-cmd", ".trace stdout --stmt"});
  const size_t sent = TracedStatements(trace);
  EXPECT_GE(sent, 13u) << trace;  // pragma, transaction, tables, rows, trigger, view

  auto split = splitStatements(file, "sqlite");
  ASSERT_TRUE(split) << split.error().message();
  ASSERT_FALSE(split->lexError);
  EXPECT_EQ(split->spans.size(), sent);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(parts.c_str(), &db), SQLITE_OK);
    for (const span& s : split->spans) {
      const std::string sql = file.substr(s.start, s.end - s.start);
      sqlite3_stmt* stmt = nullptr;
      const char* tail = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, &tail), SQLITE_OK)
          << sql << ": " << sqlite3_errmsg(db);
      EXPECT_STREQ(tail, "") << sql;  // one piece, one statement
      EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db);
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
  }
  const std::string rebuilt = shell(parts, ".dump\n");
  EXPECT_EQ(shell(whole, ".dump\n"), rebuilt);
  EXPECT_NE(rebuilt.find("CREATE VIEW cheap"), std::string::npos) << rebuilt;
  EXPECT_NE(rebuilt.find("added; dear"), std::string::npos) << rebuilt;
}

}  // namespace
}  // namespace vantel::db
