// The script review over real SplitScript output and given impact answers: kinds, warnings in
// their order, the confirmation phrase, the ten-count limit, statement lists past 20 numbers,
// the listing cut past 60,000 bytes and the parameter note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbclient/writes/script_review.h"

namespace vantel::db {
namespace {

std::string Repeat(const std::string& statement, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += statement + ";\n";
  return out;
}

// Counts every previewed write as matching 3 of 10 rows, except a DELETE without WHERE, which
// matches all 5 of its table.
WriteImpact Impact(std::string_view sql, const ParamValues&) {
  WriteImpact w;
  w.Counted = true;
  w.Insert = sql.starts_with("INSERT");
  // An exact match, so the statement must arrive without its semicolon. A DELETE with a WHERE
  // clause falls through to the 3 of 10 rows below.
  if (sql == "DELETE FROM t") {
    w.Matched = 5;
    w.Total = 5;
    w.NoWhere = true;
    w.AllRows = true;
    w.MayChangeAll = true;
    return w;
  }
  w.Matched = 3;
  // An INSERT matches no existing rows, so its total stays 0.
  w.Total = w.Insert ? 0 : 10;
  return w;
}

// Splits and reviews each script as the app would, but takes the impact counts from the function
// above, so no database is needed. An empty warning or phrase in a row is a real expectation: the
// review must then ask for nothing.
TEST(ReviewScript, TableOfScripts) {
  // Makes each SELECT 9,009 characters long. Six come to 54,054 and seven to 63,063, so the
  // listing passes 60,000 bytes inside statement 7 and leaves out 8 and 9.
  const std::string wide(9'000, 'x');
  const std::string wideSelect = "SELECT '" + wide + "'";
  struct Case {
    const char* name;
    std::string dialect;
    std::string script;
    std::string message;  // empty: not checked
    std::string warning;
    std::string phrase;
    std::string listed;  // a part of the listing; empty: not checked
    bool allRows = false;
  };
  // Warnings go by kind, not by position: TRUNCATE in statement 4 comes before DROP in statement
  // 2, yet the phrase to type is DROP. With 25 drops the warning names 20 numbers and adds "and 5
  // more". The eleventh UPDATE is past the ten counted ones, so it asks for ALL ROWS while the
  // AllRows flag stays false; an eleventh INSERT asks for nothing.
  const std::vector<Case> cases = {
      {"one DELETE without WHERE", "sqlite", "DELETE FROM t", "Matches 5 of 5 rows",
       "NO WHERE: changes every row.", "ALL ROWS", "DELETE FROM t", true},
      {"one SELECT", "sqlite", "SELECT 1", "1 statement(s): 1 read.", "", "", "SELECT 1"},
      {"DROP as 2, TRUNCATE as 4", "postgres",
       "SELECT 1; DROP TABLE a; UPDATE t SET x = 1 WHERE id = 2; TRUNCATE b",
       "4 statement(s): 1 read, 1 write, 2 destructive. Row counts are from before the script "
       "runs.",
       "TRUNCATE (statement 4): removes every row. DROP (statement 2): permanently removes "
       "objects and their data.",
       "DROP", "-- 4 of 4 (line 1) / TRUNCATE / DESTRUCTIVE\nTRUNCATE b;"},
      {"one DROP", "sqlite", "DROP TABLE a", "1 statement(s): 1 destructive.",
       "DROP: permanently removes objects and their data.", "DROP", ""},
      {"eleven UPDATEs", "postgres", Repeat("UPDATE t SET x = 1 WHERE id = 2", 11), "",
       "Statement 11: IMPACT UNKNOWN: may change every row.", "ALL ROWS",
       "-- 11 of 11 (line 11) / UPDATE / write; impact unavailable: only the first 10 INSERT, "
       "UPDATE and DELETE statements are counted.\nUPDATE t SET x = 1 WHERE id = 2;"},
      {"eleven INSERTs", "postgres", Repeat("INSERT INTO t VALUES (1)", 11), "", "", "",
       "-- 11 of 11 (line 11) / INSERT / write\nINSERT INTO t VALUES (1);"},
      {"DO before CALL", "postgres", "CALL p(); DO $$BEGIN NULL; END$$; CALL q()", "",
       "DO/CALL (statement 1, 2, 3): runs code this app cannot check; it may drop tables, "
       "delete rows or change privileges.",
       "CALL", ""},
      {"25 drops", "sqlite", Repeat("DROP TABLE a", 25), "",
       "DROP (statement 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 "
       "and 5 more): permanently removes objects and their data.",
       "DROP", ""},
      {"a listing past 60,000 bytes at 7 of 9", "sqlite", Repeat(wideSelect, 9), "", "", "",
       "-- Statements 8 to 9 (lines 8 to 9) are not listed here; they run as written in the "
       "draft and are counted above."},
      {"a SET then an UPDATE", "postgres",
       "SET search_path = app;\nUPDATE t SET x = 1 WHERE id = 2", "",
       "SET (statement 1): later writes on this connection run with this setting until it "
       "reconnects; row counts are from the default settings.",
       "", "-- 1 of 2 (line 1) / SET / session setting\nSET search_path = app;"},
      {"a lone SET", "mysql", "SET @x = 1", "Changes a session setting; no rows change.",
       "SET: later writes on this connection run with this setting until it reconnects; row "
       "counts are from the default settings.",
       "", "SET @x = 1"},
      {"counted writes in the header", "sqlite",
       "INSERT INTO t VALUES (1); UPDATE t SET x = 1 WHERE id = 2", "", "", "",
       "-- 2 of 2 (line 1) / UPDATE / write; matches 3 of 10 rows\nUPDATE t SET x = 1 WHERE "
       "id = 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto statements = SplitScript(c.script, c.dialect, 0, 0);
    // Stops here on a refused script, because the next line reads the value.
    ASSERT_TRUE(statements.has_value()) << statements.error().message();
    ScriptReview r = reviewStatements(*statements, c.dialect, false, Impact);
    if (!c.message.empty()) {
      EXPECT_EQ(r.Message, c.message);
    }
    EXPECT_EQ(r.Warning, c.warning);
    EXPECT_EQ(r.Phrase, c.phrase);
    EXPECT_EQ(r.AllRows, c.allRows);
    if (!c.listed.empty()) {
      EXPECT_NE(r.SQL.find(c.listed), std::string::npos) << r.SQL.substr(r.SQL.size() - 300);
    }
    EXPECT_FALSE(r.Note.empty());
  }
}

// The mark is tested between statements: statement 7 starts below it and is listed, and nothing
// after it is.
TEST(ReviewScript, ListingStopsAfterTheStatementThatPassesTheMark) {
  const std::string wideSelect = "SELECT '" + std::string(9'000, 'x') + "'";
  auto statements = SplitScript(Repeat(wideSelect, 9), "sqlite", 0, 0);
  ASSERT_TRUE(statements.has_value());
  ScriptReview r = reviewStatements(*statements, "sqlite", false, Impact);
  EXPECT_NE(r.SQL.find("-- 7 of 9 (line 7)"), std::string::npos);
  EXPECT_EQ(r.SQL.find("-- 8 of 9"), std::string::npos);
  // The counts cover all nine statements, including the two that are not listed.
  EXPECT_EQ(r.Message, "9 statement(s): 9 read. Row counts are from before the script runs.");
}

TEST(ReviewScript, TheFirstStatementsValuesGiveTheParameterNote) {
  auto statements = SplitScript("UPDATE t SET x = :v WHERE id = :id", "sqlite", 0, 0);
  ASSERT_TRUE(statements.has_value());
  ScriptReview bare = reviewStatements(*statements, "sqlite", false, Impact);
  // A lone statement is shown as its plain text with no numbered header, so the whole listing can
  // be compared.
  EXPECT_EQ(bare.SQL, "UPDATE t SET x = :v WHERE id = :id");
  EXPECT_EQ(bare.Message, "Matches 3 of 10 rows");
  (*statements)[0].Params = {{"id", ParamValue{"7", false}}, {"v", ParamValue{"", true}}};
  // Reviews the same statement again, now with values. The placeholders stay in the SQL and the
  // values go into the note, where the flag set to true turns the empty text of v into NULL.
  ScriptReview noted = reviewStatements(*statements, "sqlite", false, Impact);
  EXPECT_EQ(noted.SQL,
            "UPDATE t SET x = :v WHERE id = :id\n\n-- Bound parameters (sent separately, not "
            "part of the SQL):\n--   :id = 7\n--   :v = NULL");
}

// Until the impact counts land, every write is uncounted; UPDATE and DELETE may change all.
TEST(ReviewScript, WithoutAConnectionNothingIsCounted) {
  // This workspace is never connected, so the review has nothing to count with and must say so
  // instead of failing.
  Workspace w;
  auto statements = SplitScript("DELETE FROM t WHERE id = 1", "sqlite", 0, 0);
  ASSERT_TRUE(statements.has_value());
  ScriptReview r = ReviewScript(w, Context::Background(), *statements);
  EXPECT_EQ(r.Message, "Impact unavailable: Open a connection first.");
  // The missing connection shows in the message alone; a DELETE that has a WHERE clause adds no
  // warning here.
  EXPECT_EQ(r.Warning, "");
  EXPECT_EQ(r.Note, "Commits on success; an error rolls it back.");
}

}  // namespace
}  // namespace vantel::db
