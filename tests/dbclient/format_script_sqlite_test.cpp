// A formatted SQLite script with a trigger body splits into the same statements and, run by
// the sqlite3 shell, leaves the same rows and schema (up to white space) as the original.
#include <gtest/gtest.h>

#include "engine_cli.h"
#include "format_check.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

constexpr const char* kScript = R"(CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT, qty INT);
CREATE TABLE log (item_id INT, note TEXT);
CREATE TRIGGER item_log AFTER INSERT ON item BEGIN INSERT INTO log VALUES (new.id, 'added ' || new.name); UPDATE item SET qty = CASE WHEN new.qty > 0 THEN new.qty ELSE 1 END WHERE id = new.id; END;
-- seed rows
INSERT INTO item (name, qty) VALUES ('a;b', 0), ('c', 3);
SELECT i.name, i.qty, l.note FROM item i LEFT JOIN log l ON l.item_id = i.id WHERE i.qty >= 1 ORDER BY i.id;
)";

TEST(FormatScriptSQLite, SameStatementsAndEndState) {
  const std::string formatted = testing::FormatKeepingStatements(kScript, "sqlite");
  ASSERT_FALSE(formatted.empty());
  vantel::testing::TempDir dir;
  const auto run = [&](const std::string& name, const std::string& script) {
    const auto db = (dir / name).string();
    auto r = vantel::testing::RunCli({"sqlite3", "-bail", db}, script, {}, dir.path());
    EXPECT_EQ(r.status, 0) << r.output;
    // SQLite keeps each definition as written: the schema matches up to white space, the
    // rows exactly.
    const auto cli = [&](const char* command) {
      return vantel::testing::RunCli({"sqlite3", db, command}, "", {}, dir.path()).output;
    };
    return r.output + "\n" + cli(".dump --data-only item log") + "\n" +
           testing::WithoutSpace(cli(".schema"));
  };
  const std::string original = run("original.db", kScript);
  EXPECT_NE(original.find("a;b|1|added a;b"), std::string::npos) << original;
  EXPECT_EQ(run("formatted.db", formatted), original);
}

}  // namespace
}  // namespace vantel::db
