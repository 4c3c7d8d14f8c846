// Test helper: the write impact previews every engine must give over a table of ten rows
// (id 1..10, a, name) and an empty one, as one table of cases.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbclient/core/workspace.h"
#include "dbclient/writes/write_impact.h"

namespace vantel::db::testing {

// One statement with the preview expected for it. If counted is false, the two numbers are 0 and
// reason says why; if it is true, reason is empty. The flags are expected even when nothing could
// be counted.
struct ImpactCase {
  std::string sql;  // "{t}" stands for the table of ten rows, "{e}" for the empty one
  bool counted;
  int64_t matched;
  // Rows in the target table for UPDATE and DELETE. It stays 0 for INSERT, where matched is the
  // number of rows to be added.
  int64_t total;
  bool noWhere;
  // Needs at least one row: an UPDATE without WHERE on the empty table has noWhere and
  // mayChangeAll set, but not this.
  bool allRows;
  // The cautious flag: it is also set for an UPDATE or DELETE that could not be counted, since
  // such a statement might reach the whole table.
  bool mayChangeAll;
  bool onConflict;
  std::string reason;
  ParamValues params = {};
};

// A chain of `n` comparisons joined by OR.
inline std::string Chain(int n) {
  std::string out;
  // Chain(3) gives "id = 1 OR id = 2 OR id = 3". Over ids 1 to 10 a longer chain still matches ten
  // rows.
  for (int i = 1; i <= n; ++i) out += (i > 1 ? " OR id = " : "id = ") + std::to_string(i);
  return out;
}

inline std::vector<ImpactCase> ImpactCases(const std::string& dialect) {
  const std::string fallback = kImpactDefaultReason;
  const std::string insert =
      "Only INSERT ... VALUES and INSERT ... SELECT into one table can be counted.";
  const bool mysql = dialect == "mysql";
  const std::string q = mysql ? "`" : "\"";
  std::string nested = "id = 1";
  // Wraps the condition in 33 NOTs, which is deep enough that the preview is expected to give up
  // and use the default reason.
  for (int i = 0; i < 33; ++i) nested = "NOT (" + nested + ")";
  // The numbers follow from ids 1 to 10: id >= 3 leaves 8 rows, and leaving out 2 and 3 leaves 8
  // as well. A chain of 33 comparisons is counted and one of 34 is not. Unfinished INSERT texts
  // must end in a reason, not in a count.
  std::vector<ImpactCase> cases = {
      {"DELETE FROM {t} WHERE id = 5", true, 1, 10, false, false, false, false, ""},
      {"DELETE FROM " + q + "{t}" + q + " WHERE " + q + "id" + q + " >= 3;", true, 8, 10, false,
       false, false, false, ""},
      {"UPDATE {t} SET a = 1", true, 10, 10, true, true, true, false, ""},
      {"UPDATE {e} SET a = 1", true, 0, 0, true, false, true, false, ""},
      {"DELETE FROM {t} WHERE id > 0 AND (name IS NOT NULL OR a <> 2)", true, 10, 10, false, true,
       true, false, ""},
      {"UPDATE {t} SET a = :v, name = 'x' WHERE id = :id", true, 1, 10, false, false, false, false,
       "", ParamValues{{"v", {"1"}}, {"id", {"3"}}}},
      {"UPDATE {t} SET a = -1.5e0 WHERE id != 2 AND NOT id = 3", true, 8, 10, false, false, false,
       false, ""},
      {"DELETE FROM {t} WHERE " + Chain(33), true, 10, 10, false, true, true, false, ""},
      {"DELETE FROM {t} WHERE " + Chain(34), false, 0, 0, false, false, true, false, fallback},
      {"DELETE FROM {t} WHERE " + nested, false, 0, 0, false, false, true, false, fallback},
      {"UPDATE {t} SET a = a + 1", false, 0, 0, true, false, true, false, fallback},
      {"DELETE FROM {t} WHERE name LIKE 'x%'", false, 0, 0, false, false, true, false, fallback},
      {"DELETE FROM {t} WHERE id IN (1, 2)", false, 0, 0, false, false, true, false, fallback},
      {"UPDATE {t} SET a = (SELECT 1 FROM {e} WHERE id = 1)", false, 0, 0, true, false, true, false,
       fallback},
      {"SELECT * FROM {t}", false, 0, 0, false, false, false, false, fallback},
      {"INSERT INTO {t} (id, a) VALUES (11, 1), (12, 2)", true, 2, 0, false, false, false, false,
       ""},
      {"INSERT INTO {t} SELECT * FROM {t} WHERE id < 4", true, 3, 0, false, false, false, false,
       ""},
      {"INSERT INTO {t} (id) VALUES (1),", false, 0, 0, false, false, false, false, insert},
      {"INSERT INTO {t} (id) VALUES (1) x", false, 0, 0, false, false, false, false, insert},
      {"INSERT INTO {t} (id", false, 0, 0, false, false, false, false, insert},
      {"INSERT INTO {t} (", false, 0, 0, false, false, false, false, insert},
      {"INSERT INTO {t} (id) VALUES (1", false, 0, 0, false, false, false, false, insert},
  };
  if (mysql) {
    cases.push_back(
        {"INSERT IGNORE INTO {t} (id) VALUES (1)", true, 1, 0, false, false, false, true, ""});
    // mayChangeAll is set here, unlike for INSERT IGNORE, because the statement can update rows
    // that already exist.
    cases.push_back({"INSERT INTO {t} (id) VALUES (1) ON DUPLICATE KEY UPDATE a = 1", true, 1, 0,
                     false, false, true, true, ""});
    cases.push_back(
        {"DELETE {t} FROM {t} WHERE id = 1", false, 0, 0, false, false, true, false, fallback});
  } else {
    cases.push_back({"INSERT INTO {t} (id) VALUES (1) ON CONFLICT DO NOTHING", true, 1, 0, false,
                     false, false, true, ""});
    cases.push_back({"INSERT INTO {t} SELECT * FROM {t} RETURNING id", false, 0, 0, false, false,
                     false, false, insert});
    cases.push_back({"INSERT INTO {e} DEFAULT VALUES", true, 1, 0, false, false, false, false, ""});
  }
  // SQLite takes a backslash in a string as an ordinary character and accepts names in square
  // brackets, so both statements can be counted. For the other dialects the backslash makes the
  // text ambiguous and the count is refused.
  if (dialect == "sqlite") {
    cases.push_back(
        {"INSERT OR REPLACE INTO {t} (id) VALUES (1)", true, 1, 0, false, false, false, true, ""});
    cases.push_back(
        {"UPDATE {t} SET name = 'a\\b' WHERE id = 1", true, 1, 10, false, false, false, false, ""});
    cases.push_back(
        {"DELETE FROM [{t}] WHERE id = 1", true, 1, 10, false, false, false, false, ""});
  } else {
    cases.push_back({"UPDATE {t} SET name = 'a\\b' WHERE id = 1", false, 0, 0, false, false, true,
                     false, "Backslash string escapes depend on server SQL mode."});
  }
  return cases;
}

inline std::string WithTables(std::string sql, const std::string& t, const std::string& e) {
  for (auto [mark, name] : {std::pair<std::string, std::string>{"{t}", t}, {"{e}", e}}) {
    for (size_t at = sql.find(mark); at != std::string::npos; at = sql.find(mark, at)) {
      sql.replace(at, mark.size(), name);
      // Goes on behind the inserted name. Searching from its start would never end if the name
      // contained the mark itself.
      at += name.size();
    }
  }
  return sql;
}

// Checks every case on a connected workspace whose tables `t` (ten rows) and `e` (empty) exist.
inline void CheckImpacts(Workspace& w, const std::string& t, const std::string& e) {
  // The cases are chosen by the dialect of the connected workspace, so the same helper serves each
  // engine.
  for (const ImpactCase& c : ImpactCases(w.Dialect())) {
    const std::string sql = WithTables(c.sql, t, e);
    SCOPED_TRACE(sql);
    WriteImpact got = PreviewWrite(w, Context::Background(), sql, c.params);
    EXPECT_EQ(got.Reason, c.reason);
    EXPECT_EQ(got.Counted, c.counted);
    EXPECT_EQ(got.Matched, c.matched);
    EXPECT_EQ(got.Total, c.total);
    EXPECT_EQ(got.NoWhere, c.noWhere);
    EXPECT_EQ(got.AllRows, c.allRows);
    EXPECT_EQ(got.MayChangeAll, c.mayChangeAll);
    EXPECT_EQ(got.OnConflict, c.onConflict);
    // Worked out from the text instead of kept in the table. This relies on the INSERT cases
    // starting with the word in capitals, and it holds for the ones that cannot be counted too.
    EXPECT_EQ(got.Insert, sql.starts_with("INSERT"));
  }
}

}  // namespace vantel::db::testing
