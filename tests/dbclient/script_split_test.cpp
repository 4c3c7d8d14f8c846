/*
 * Checks in memory, with no database, how a script is cut into statements and what is then
 * reported about them: position, line, kind, label, refusal or transaction note. splitStatements
 * yields byte spans and keeps a lexing fault beside them, while SplitScript yields classified
 * statements or a single error for the whole script. The dialect name picks the rules, so one text
 * can be cut differently under two dialects. Many messages are compared word for word, so
 * rewording one means changing its test too. The tests share no mutable state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbclient/sql/script_split.h"
#include "dbclient/sql/statement_check.h"

namespace vantel::db {
namespace {

// The statements' texts (first token to last), or the error text.
std::vector<std::string> Split(std::string_view text, std::string_view dialect) {
  // Failure comes in two forms: the call itself can fail, as for a bad DELIMITER line, or it
  // succeeds and carries a lexError next to the spans read so far. Both are folded into a
  // one-element list, so a table case can expect an error the same way as statements. The spans
  // that came with a lexError are dropped here; LexErrorKeepsTheSpansReadSoFar looks at those.
  auto got = splitStatements(text, dialect);
  if (!got) return {"error: " + got.error().message()};
  if (got->lexError) return {"error: " + got->lexError->message()};
  std::vector<std::string> out;
  // The range start to end leaves out leading comments and the terminator, which is why the
  // expected texts have no closing semicolon. Comments between the first and last token stay in.
  for (const span& s : got->spans) out.emplace_back(text.substr(s.start, s.end - s.start));
  return out;
}

using Texts = std::vector<std::string>;

// One row of the table below. text is a std::string so that a row can assemble its script, such as
// a delimiter of 17 repeated characters. An empty want means that the script holds no statement,
// which splitStatements does not treat as an error.
struct SplitCase {
  const char* name;
  const char* dialect;
  std::string text;
  Texts want;
};

class SplitCases : public ::testing::TestWithParam<SplitCase> {};

// Runs once per table row. The script is printed on a mismatch, because the row's name alone does
// not show what was cut.
TEST_P(SplitCases, Statements) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(Split(c.text, c.dialect), c.want) << c.text;
}

// Two semicolons lie inside the body, and the first END closes the CASE, not the trigger. A
// splitter that took that END for the end of the body would cut at the semicolon after it and
// leave a lone END behind. The text has no final semicolon, so it serves both as input and as
// expected statement.
const char kTrigger[] =
    "CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO b VALUES (1); UPDATE c SET n = CASE "
    "WHEN n > 0 THEN 1 END; END";

// Neighbouring rows mark the edges of a rule, so keep them together when changing one. A delimiter
// of 16 characters works and one of 17 is refused; GO alone on its line cuts, "GO 5" is an error
// and "SELECT 1 go" is plain text; x straight after // starts a new statement, but after $$ it is
// an error. The last row shows that a dialect without body rules cuts a trigger at its inner
// semicolon. The lambda makes each name part of a test name, so names must be unique and use
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitCases,
    ::testing::Values(
        SplitCase{"two", "sqlite", "SELECT 1; SELECT 2", {"SELECT 1", "SELECT 2"}},
        SplitCase{"quotedSemicolons",
                  "postgres",
                  "SELECT ';', \";\" -- ;\n/* ; */ FROM t; SELECT 2",
                  {"SELECT ';', \";\" -- ;\n/* ; */ FROM t", "SELECT 2"}},
        SplitCase{"onlySemicolons", "sqlite", ";;", {}},
        // A piece keeps an executable comment's marks in pairs, from the opener of its first
        // token to the closer after its last, so that sent alone it is what the client sends.
        SplitCase{"mysqlExecutableComments",
                  "mysql",
                  "/*!40101 SET NAMES utf8mb4 */;\nSELECT /*!50000 1 */;\n"
                  "DELIMITER ;;\n/*!50003 CREATE*/ /*!50017 DEFINER=`u`@`%`*/ /*!50003 TRIGGER t "
                  "AFTER INSERT ON a FOR EACH ROW BEGIN INSERT INTO b VALUES (1); END\n*/;;\n"
                  "DELIMITER ;\n/*!50001 CREATE VIEW `v` AS SELECT 1 AS `x` */;",
                  {"/*!40101 SET NAMES utf8mb4 */", "SELECT /*!50000 1 */",
                   "/*!50003 CREATE*/ /*!50017 DEFINER=`u`@`%`*/ /*!50003 TRIGGER t AFTER INSERT "
                   "ON a FOR EACH ROW BEGIN INSERT INTO b VALUES (1); END\n*/",
                   "/*!50001 CREATE VIEW `v` AS SELECT 1 AS `x` */"}},
        SplitCase{"mysqlMarksThatDoNotPairStayOut",
                  "mysql",
                  "/*!40101 SET a = 1; SET b = 2 */; SELECT /*!1 1, 2; */ 3",
                  {"SET a = 1", "SET b = 2", "SELECT /*!1 1, 2", "3"}},
        SplitCase{"mysqlSandboxLineIsAComment",
                  "mysql",
                  "/*M!999999\\- enable the sandbox mode */ \n-- dump\nSET a = 1;",
                  {"SET a = 1"}},
        // Client meta-command lines are pieces of their own, never joined to a statement.
        SplitCase{"psqlMetaCommands",
                  "postgres",
                  "--\n\\restrict K3y\n\nSET a = 0;\nSELECT '\\x';\n  \\unrestrict K3y\r\n",
                  {"\\restrict K3y", "SET a = 0", "SELECT '\\x'", "\\unrestrict K3y"}},
        SplitCase{"metaCommandEndsTheOpenStatement",
                  "mysql",
                  "SELECT 1\n\\G\nSELECT 2;",
                  {"SELECT 1", "\\G", "SELECT 2"}},
        SplitCase{"backslashLinesAreSQLElsewhere", "sqlite", "\\x;", {"\\x"}},
        SplitCase{"onlyComment", "postgres", "-- nothing\n/* here */", {}},
        SplitCase{"sqliteTrigger",
                  "sqlite",
                  std::string(kTrigger) + ";\nSELECT 1",
                  {kTrigger, "SELECT 1"}},
        SplitCase{"sqliteTempTrigger",
                  "sqlite",
                  "CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN SELECT CASE WHEN 1 THEN 2 END; "
                  "END; SELECT 3",
                  {"CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN SELECT CASE WHEN 1 THEN 2 END; "
                   "END",
                   "SELECT 3"}},
        SplitCase{"sqliteBeginOutsideTrigger",
                  "sqlite",
                  "BEGIN; CREATE TABLE t (a); COMMIT",
                  {"BEGIN", "CREATE TABLE t (a)", "COMMIT"}},
        SplitCase{"sqliteCaseOutsideBody",
                  "sqlite",
                  "CREATE VIEW v AS SELECT CASE WHEN 1 THEN 2 END; SELECT 1",
                  {"CREATE VIEW v AS SELECT CASE WHEN 1 THEN 2 END", "SELECT 1"}},
        SplitCase{"postgresAtomic",
                  "postgres",
                  "CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT 2; "
                  "END; SELECT 3",
                  {"CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT 2; "
                   "END",
                   "SELECT 3"}},
        SplitCase{"postgresAtomicWithCase",
                  "postgres",
                  "CREATE FUNCTION f(n int) RETURNS text LANGUAGE sql BEGIN ATOMIC SELECT CASE "
                  "WHEN n > 0 THEN 'a' END; END; SELECT 1",
                  {"CREATE FUNCTION f(n int) RETURNS text LANGUAGE sql BEGIN ATOMIC SELECT CASE "
                   "WHEN n > 0 THEN 'a' END; END",
                   "SELECT 1"}},
        SplitCase{"postgresDollar",
                  "postgres",
                  "CREATE FUNCTION f() RETURNS int AS $body$ BEGIN RETURN 1; END; $body$ LANGUAGE "
                  "plpgsql; SELECT $$;$$",
                  {"CREATE FUNCTION f() RETURNS int AS $body$ BEGIN RETURN 1; END; $body$ "
                   "LANGUAGE plpgsql",
                   "SELECT $$;$$"}},
        SplitCase{
            "postgresPlainBegin", "postgres", "BEGIN; SELECT 1; END", {"BEGIN", "SELECT 1", "END"}},
        SplitCase{"sqlServerModule",
                  "sqlserver",
                  "CREATE OR ALTER PROCEDURE p AS SELECT 1; SELECT 2\nGO\nSELECT 3",
                  {"CREATE OR ALTER PROCEDURE p AS SELECT 1; SELECT 2", "SELECT 3"}},
        SplitCase{"sqlServerAlterTrigger",
                  "sqlserver",
                  "alter trigger t on x after insert as begin select 1; select 2; end\ngo",
                  {"alter trigger t on x after insert as begin select 1; select 2; end"}},
        SplitCase{"sqlServerModuleRunsToTheEnd",
                  "sqlserver",
                  "CREATE VIEW v AS SELECT 1 AS a; SELECT 2",
                  {"CREATE VIEW v AS SELECT 1 AS a; SELECT 2"}},
        SplitCase{"sqlServerEmptyGoLines",
                  "sqlserver",
                  "SELECT 1\nGO\nGO\nSELECT 2",
                  {"SELECT 1", "SELECT 2"}},
        SplitCase{"sqlServerGoRepeat",
                  "sqlserver",
                  "SELECT 1\nGO 5\nSELECT 2",
                  {"error: GO must stand alone on its line; no repeat count or text after it"}},
        SplitCase{"sqlServerGoComment",
                  "sqlserver",
                  "SELECT 1\nGO -- done\nSELECT 2",
                  {"SELECT 1", "SELECT 2"}},
        SplitCase{"sqlServerGoLowerIndented",
                  "sqlserver",
                  "SELECT 1\n \t go\r\nSELECT 2",
                  {"SELECT 1", "SELECT 2"}},
        SplitCase{"sqlServerGoMidLine", "sqlserver", "SELECT 1 go", {"SELECT 1 go"}},
        SplitCase{"sqlServerColumnNamedView",
                  "sqlserver",
                  "CREATE TABLE x (view int); SELECT 1",
                  {"CREATE TABLE x (view int)", "SELECT 1"}},
        SplitCase{"mysqlDelimiter",
                  "mysql",
                  "DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END//\n"
                  "DELIMITER ;\nSELECT 3;",
                  {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "SELECT 3"}},
        SplitCase{"mysqlDelimiterTwoFields",
                  "mysql",
                  "DELIMITER // x\nSELECT 1//",
                  {"error: DELIMITER needs one delimiter without quotes, backslashes or comment "
                   "markers"}},
        SplitCase{"mysqlDelimiterQuoted",
                  "mysql",
                  "DELIMITER '//'\nSELECT 1//",
                  {"error: DELIMITER needs one delimiter without quotes, backslashes or comment "
                   "markers"}},
        SplitCase{"mysqlDelimiter17",
                  "mysql",
                  "DELIMITER " + std::string(17, '@') + "\nSELECT 1",
                  {"error: DELIMITER needs one delimiter without quotes, backslashes or comment "
                   "markers"}},
        SplitCase{
            "mysqlDelimiter16",
            "mysql",
            "DELIMITER " + std::string(16, '@') + "\nSELECT 1" + std::string(16, '@') + "SELECT 2",
            {"SELECT 1", "SELECT 2"}},
        SplitCase{"mysqlDollarDelimiter",
                  "mysql",
                  "DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1; END$$\nSELECT 2$$",
                  {"CREATE PROCEDURE p() BEGIN SELECT 1; END", "SELECT 2"}},
        SplitCase{"mysqlRunOnDelimiter",
                  "mysql",
                  "DELIMITER $$\nSELECT 1; END$$x",
                  {"error: text directly follows the $$ delimiter"}},
        SplitCase{"mysqlSlashDelimiterThenWord",
                  "mysql",
                  "DELIMITER //\nSELECT 1 END//x",
                  {"SELECT 1 END", "x"}},
        SplitCase{"mysqlDelimiterInQuotes",
                  "mysql",
                  "DELIMITER //\nSELECT '//', `a//b`//",
                  {"SELECT '//', `a//b`"}},
        SplitCase{"mysqlHashComment",
                  "mysql",
                  "SELECT 1 # ; not here\n; SELECT 2",
                  {"SELECT 1", "SELECT 2"}},
        SplitCase{"mysqlDashDashNeedsBlank",
                  "mysql",
                  "SELECT 1--1; SELECT 2",
                  {"SELECT 1--1", "SELECT 2"}},
        SplitCase{"unterminatedQuote",
                  "sqlite",
                  "SELECT 1; SELECT 'x",
                  {"error: unterminated quoted SQL value or identifier"}},
        SplitCase{"pluginDialectNoBodies",
                  "duckdb",
                  "CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END",
                  {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1", "END"}}),
    [](const auto& info) { return info.param.name; });

// splitStatements accepts a script without statements and returns an empty list, as the
// onlySemicolons and onlyComment rows show; SplitScript turns the same input into an error. An
// open quote is reported as such and not as an empty query.
TEST(SplitScript, EmptyScripts) {
  EXPECT_EQ(SplitScript(";;", "sqlite", 0, 0).error().message(), "query is empty");
  EXPECT_EQ(SplitScript("-- x\n", "postgres", 0, 0).error().message(), "query is empty");
  EXPECT_EQ(SplitScript("SELECT 'x", "postgres", 0, 0).error().message(),
            "unterminated quoted SQL value or identifier");
}

// SQL Server demands a semicolon at the end of MERGE, yet the cut statement comes without its
// terminator, so SplitScript has to put one back. The input here has none at all, which shows that
// it is added and not merely kept. Other dialects must get the text unchanged.
TEST(SplitScript, MergeGetsItsSemicolonOnSQLServerOnly) {
  const char* merge = "MERGE INTO t USING s ON t.a = s.a WHEN MATCHED THEN DELETE";
  auto sqlserver = SplitScript(merge, "sqlserver", 0, 0);
  ASSERT_TRUE(sqlserver) << sqlserver.error().message();
  EXPECT_EQ(sqlserver->at(0).SQL, std::string(merge) + ";");
  auto postgres = SplitScript(merge, "postgres", 0, 0);
  ASSERT_TRUE(postgres) << postgres.error().message();
  EXPECT_EQ(postgres->at(0).SQL, merge);
}

// With // in force the semicolons in the body are ordinary text, so the procedure goes out as one
// statement. The classification must then accept semicolons inside it, though classify on its own
// refuses the same text.
TEST(SplitScript, ARoutineEndedByACustomDelimiterIsOneStatement) {
  auto got = SplitScript(
      "DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END//\nDELIMITER ;\nCALL p();",
      "mysql", 0, 0);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].Kind, "schema");
  EXPECT_EQ((*got)[0].Label, "CREATE PROCEDURE");
  // Lines count from 1 over the whole script, and the DELIMITER line is the first, although it
  // yields no statement.
  EXPECT_EQ((*got)[0].Line, 2);
  EXPECT_EQ((*got)[1].Label, "CALL");
  // Outside a delimiter block the same text is three statements.
  EXPECT_FALSE(classify("CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "mysql"));
}

// At counts from 1, not 0: the second SELECT begins at byte offset 10, after "SELECT 1;" and a
// space, and is reported as 11. The selection 0, 0 stands for the whole script, here and in the
// other tests.
TEST(SplitScript, PositionsAndLines) {
  auto got = SplitScript("SELECT 1; SELECT 2", "sqlite", 0, 0);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].At, 1);
  EXPECT_EQ((*got)[1].At, 11);
  EXPECT_EQ((*got)[0].Line, 1);
  EXPECT_EQ((*got)[1].Line, 1);
  EXPECT_EQ((*got)[0].Kind, "read");
  EXPECT_EQ((*got)[0].Label, "SELECT");
}

TEST(SplitScript, SelectionCountsFromTheDraft) {
  //                  0         1         2         3
  //                  0123456789012345678901234567890123456
  const std::string draft = "SELECT 0;\nSELECT 1;\n\nSELECT 2;\nSELECT 3";
  // The two ends are given in reverse, as when a selection is dragged backwards, and must act like
  // 10 to 30. That range holds the second and third statements with their semicolons.
  auto got = SplitScript(draft, "postgres", 30, 10);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].SQL, "SELECT 1");
  EXPECT_EQ((*got)[0].At, 11);
  EXPECT_EQ((*got)[0].Line, 2);
  EXPECT_EQ((*got)[1].SQL, "SELECT 2");
  EXPECT_EQ((*got)[1].At, 22);
  EXPECT_EQ((*got)[1].Line, 4);
  // Offsets outside the draft are refused, not clamped: a negative one here, and below an end one
  // past the length.
  EXPECT_FALSE(SplitScript(draft, "postgres", -1, 3));
  EXPECT_EQ(
      SplitScript(draft, "postgres", 0, static_cast<long>(draft.size()) + 1).error().message(),
      "invalid SQL selection");
}

// One statement that may not run fails the whole call, even though the SELECT before it is fine,
// so the caller gets no partial list to start on. The message counts statements and lines from 1.
TEST(SplitScript, ClassifyFailureNamesTheStatement) {
  auto got = SplitScript("SELECT 1;\nSET TRANSACTION READ ONLY", "postgres", 0, 0);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(),
            "Statement 2 (line 2) cannot run: only data changes, schema changes and DO/CALL run "
            "in Writing mode; no session control, transactions or administration. Nothing was run");
}

// A meta-command line is refused where it would be sent, named, and the caret on the statement
// after it takes that statement alone.
TEST(SplitScript, MetaCommandLinesAreRefusedAndNeverJoined) {
  // The first line takes 14 bytes with its newline, so the SET statement begins at offset 14.
  const std::string dump = "\\restrict K3y\nSET a = 0;\n";
  auto got = SplitScript(dump, "postgres", 0, 0);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(),
            "Statement 1 (line 1) cannot run: \\restrict is a psql command, not SQL; the server "
            "cannot run it. Nothing was run");
  auto my = SplitScript("\\G", "mysql", 0, 0);
  ASSERT_FALSE(my);
  EXPECT_NE(my.error().message().find("\\G is a mysql client command, not SQL"), std::string::npos);
  // Equal ends mean a caret without a selection. Offset 17 is the blank just after SET, so the
  // statement around it is taken and the refused line above does not matter.
  auto at = SQLAtExecution(dump, "postgres", 17, 17);
  ASSERT_TRUE(at) << at.error().message();
  EXPECT_EQ(at->sql, "SET a = 0");
}

// The limit is inclusive: exactly 100000 statements pass and one more is refused. With one
// statement per line, the last line number must equal the count, which also checks that line
// counting holds up over a long script.
TEST(SplitScript, StatementLimit) {
  std::string script;
  for (int i = 0; i < 100'000; ++i) script += "SELECT 1;\n";
  auto ok = SplitScript(script, "sqlite", 0, 0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 100'000u);
  EXPECT_EQ(ok->back().Line, 100'000);
  script += "SELECT 1;";
  auto over = SplitScript(script, "sqlite", 0, 0);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "script has 100001 statements; Run All runs at most 100000");
}

// A span has four offsets: lead, where the text before the statement begins; start and end around
// its tokens; stop, just past the terminator. Here the first statement has lead 0, start 8, end 16
// and stop 18, the blank before the semicolon lying between end and stop.
TEST(SplitStatements, Spans) {
  const std::string text = "-- lead\nSELECT 1 ;\n  SELECT 2";
  auto got = splitStatements(text, "sqlite");
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->lexError);
  ASSERT_EQ(got->spans.size(), 2u);
  const span& a = got->spans[0];
  EXPECT_EQ(a.lead, 0u);
  EXPECT_EQ(text.substr(a.start, a.end - a.start), "SELECT 1");
  EXPECT_EQ(a.stop, text.find(';') + 1);
  EXPECT_TRUE(a.terminated);
  EXPECT_FALSE(a.custom);
  const span& b = got->spans[1];
  // The next lead begins exactly where the last stop was, at 18, so the newline and indent belong
  // to the second statement and no byte falls between the two. Without a terminator, stop equals
  // end.
  EXPECT_EQ(b.lead, a.stop);
  EXPECT_EQ(b.stop, b.end);
  EXPECT_FALSE(b.terminated);
}

// A DELIMITER line belongs to no span: the first lead is 12, the newline that ends that line. The
// lone SELECT 2 is custom but not terminated, so the two flags must be read separately.
TEST(SplitStatements, CustomDelimiterSpans) {
  const std::string text = "DELIMITER //\nSELECT 1//\nSELECT 2";
  auto got = splitStatements(text, "mysql");
  ASSERT_TRUE(got);
  ASSERT_EQ(got->spans.size(), 2u);
  EXPECT_EQ(got->spans[0].lead, text.find('\n'));
  EXPECT_TRUE(got->spans[0].custom);
  EXPECT_TRUE(got->spans[0].terminated);
  // The search runs from the back because the DELIMITER line itself also contains // before a
  // newline. The closing delimiter is at 21 and two bytes long, so stop is 23.
  EXPECT_EQ(got->spans[0].stop, text.rfind("//\n") + 2);
  EXPECT_TRUE(got->spans[1].custom);  // the delimiter in force is still //
  EXPECT_FALSE(got->spans[1].terminated);
}

// GO sits at offset 9 and ends the first span at 11. The comment after it on the same line is
// already part of the second statement's lead, so no text is lost between them.
TEST(SplitStatements, GoLineCommentLeadsTheNextStatement) {
  const std::string text = "SELECT 1\nGO -- next\nSELECT 2";
  auto got = splitStatements(text, "sqlserver");
  ASSERT_TRUE(got);
  ASSERT_EQ(got->spans.size(), 2u);
  EXPECT_EQ(got->spans[0].stop, text.find("GO") + 2);
  EXPECT_EQ(got->spans[1].lead, text.find("GO") + 2);
}

// The call succeeds although the comment never closes: the fault is in lexError, and the spans
// found before it remain usable. Callers must therefore check both. The second SELECT was still
// open, so it is kept as an unterminated span.
TEST(SplitStatements, LexErrorKeepsTheSpansReadSoFar) {
  auto got = splitStatements("SELECT 1; SELECT 2 /* open", "postgres");
  ASSERT_TRUE(got);
  ASSERT_TRUE(got->lexError);
  EXPECT_EQ(got->lexError->message(), "unterminated SQL comment");
  ASSERT_EQ(got->spans.size(), 2u);
  EXPECT_FALSE(got->spans[1].terminated);
}

TEST(SplitStatements, LimitsOfTheText) {
  // The explicit length of 9 keeps the NUL in the string; built from the bare literal it would end
  // before it, and the text would be accepted.
  EXPECT_EQ(splitStatements(std::string("SELECT 1\0", 9), "sqlite").error().message(),
            "SQL exceeds 32 MiB or contains NUL");
  // Blanks fill the text up to exactly kMaxSQLBytes, which is still accepted; a single extra byte
  // is refused. The padding keeps it one short statement despite its size.
  std::string big(kMaxSQLBytes, ' ');
  big.replace(0, 8, "SELECT 1");
  EXPECT_TRUE(splitStatements(big, "sqlite"));
  big += ' ';
  EXPECT_FALSE(splitStatements(big, "sqlite"));
}

// Guards memory use on long scripts. One statement here is nine tokens, counting commas and
// semicolon, so the bound of 10 leaves room for one token beyond it. A source that kept the tokens
// of finished statements would climb towards 9000.
TEST(SplitStatements, WindowHoldsOnlyTheOpenStatement) {
  std::string script;
  for (int i = 0; i < 1000; ++i) script += "SELECT a, b, c FROM t;\n";
  sqlLexer lexer(script, sqlDialect::sqlite);
  tokenSource source(lexer);
  auto got = splitTokens(script, sqlDialect::sqlite, source);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 1000u);
  EXPECT_LE(source.peak(), 10u);
}

struct ClassCase {
  const char* dialect;
  const char* sql;
  const char* kind;
  const char* label;
};

// The rows show that the first keyword does not settle the kind. ALTER TABLE is "drop" when it
// drops a column and "schema" when it adds one; SELECT is "write" with FOR UPDATE or INTO, while a
// call to a function named insert stays "read". A label leaves out modifiers, so CREATE UNIQUE
// INDEX gives CREATE INDEX. After WITH, a data change lends its own verb as the label, and a plain
// read keeps WITH.
TEST(Classify, KindsAndLabels) {
  const ClassCase cases[] = {
      {"postgres", "ALTER TABLE t DROP COLUMN c", "drop", "ALTER TABLE"},
      {"postgres", "ALTER TABLE t ADD COLUMN c int", "schema", "ALTER TABLE"},
      {"postgres", "TRUNCATE t", "drop", "TRUNCATE"},
      {"postgres", "DROP VIEW v", "drop", "DROP VIEW"},
      {"postgres", "CREATE UNIQUE INDEX i ON t (a)", "schema", "CREATE INDEX"},
      {"postgres", "COMMENT ON TABLE t IS 'x'", "schema", "COMMENT"},
      {"mysql", "RENAME TABLE a TO b", "schema", "RENAME TABLE"},
      {"sqlite", "SELECT insert('a', 1, 1, 'b')", "read", "SELECT"},
      {"mysql", "SELECT * FROM t FOR UPDATE", "write", "SELECT"},
      {"sqlite", "INSERT INTO t VALUES (1)", "write", "INSERT"},
      {"postgres", "EXPLAIN SELECT 1", "read", "EXPLAIN"},
      {"postgres", "DO $$BEGIN NULL; END$$", "write", "DO"},
      {"sqlserver", "WITH x AS (SELECT 1 AS a) DELETE FROM t", "write", "DELETE"},
      {"sqlserver", "SELECT a INTO t2 FROM t", "write", "SELECT"},
      {"sqlserver", "WITH x AS (SELECT 1 AS a) SELECT * FROM x", "read", "WITH"},
  };
  for (const auto& c : cases) {
    auto got = classify(c.sql, c.dialect);
    ASSERT_TRUE(got) << c.sql << ": " << got.error().message();
    EXPECT_EQ(got->kind, c.kind) << c.sql;
    EXPECT_EQ(got->label, c.label) << c.sql;
  }
  EXPECT_EQ(classify("CREATE DATABASE d", "mysql").error().message(),
            "schema changes support tables, views, indexes, triggers, routines, sequences, types "
            "and (PostgreSQL) schemas; databases, users, roles, extensions, servers and other "
            "administration stay blocked");
}

// Builds a statement straight from its text, without SplitScript and its refusals. If classify
// rejects the text, Kind and Label keep their defaults, so the functions tested below then have
// just the SQL to go by.
ScriptStatement Stmt(const char* sql, const char* dialect) {
  ScriptStatement s;
  s.SQL = sql;
  auto cls = classify(sql, dialect);
  if (cls) {
    s.Kind = cls->kind;
    s.Label = cls->label;
  }
  return s;
}

// Both answers depend on the dialect as well as the text. ANALYZE TABLE on MySQL returns rows and
// commits, while PostgreSQL's ANALYZE does neither. MySQL commits at CREATE TABLE but not for the
// TEMPORARY forms. RETURNING and OUTPUT make a data change return rows.
TEST(Classify, RowsAndImplicitCommits) {
  struct Case {
    const char* dialect;
    const char* sql;
    bool rows;
    bool commits;
  };
  const Case cases[] = {
      {"mysql", "CREATE TABLE t (a int)", false, true},
      {"mysql", "CREATE TEMPORARY TABLE t (a int)", false, false},
      {"mysql", "DROP TEMPORARY TABLE t", false, false},
      {"mysql", "ANALYZE TABLE t", true, true},
      {"postgres", "ANALYZE t", false, false},
      {"postgres", "INSERT INTO t VALUES (1) RETURNING a", true, false},
      {"postgres", "UPDATE t SET a = 1", false, false},
      {"sqlserver", "DELETE FROM t OUTPUT deleted.a", true, false},
      {"postgres", "VACUUM", false, false},
      {"postgres", "SELECT 1", true, false},
      {"postgres", "CREATE TABLE t (a int)", false, false},
  };
  for (const auto& c : cases) {
    const ScriptStatement s = Stmt(c.sql, c.dialect);
    EXPECT_EQ(returnsRows(s, c.dialect), c.rows) << c.sql;
    EXPECT_EQ(implicitCommit(s, c.dialect), c.commits) << c.sql;
  }
}

// The last argument says whether a transaction is already open. The note also depends on the
// dialect and on how many statements will run: one PostgreSQL update gets the plain commit note,
// two get "All or nothing".
TEST(Classify, TransactionNotes) {
  const std::vector<ScriptStatement> vacuum = {Stmt("VACUUM", "sqlite")};
  const std::vector<ScriptStatement> vacuumAndMore = {Stmt("VACUUM", "sqlite"),
                                                      Stmt("SELECT 1", "sqlite")};
  const std::vector<ScriptStatement> ddl = {Stmt("CREATE TABLE t (a int)", "mysql")};
  const std::vector<ScriptStatement> one = {Stmt("UPDATE t SET a = 1", "postgres")};
  const std::vector<ScriptStatement> two = {Stmt("UPDATE t SET a = 1", "postgres"),
                                            Stmt("DELETE FROM t", "postgres")};
  EXPECT_EQ(TransactionNote(vacuum, "sqlite", true),
            "VACUUM cannot run inside an open transaction; commit or roll back the transaction "
            "first.");
  EXPECT_EQ(TransactionNote(vacuum, "sqlite", false),
            "Runs outside a transaction block; cannot be rolled back.");
  // VACUUM loses its usual note as soon as another statement joins it, because it cannot run
  // inside the transaction that would wrap a longer script.
  EXPECT_EQ(TransactionNote(vacuumAndMore, "sqlite", false),
            "VACUUM must be run on its own outside a transaction, not in a multi-statement "
            "script.");
  // On MySQL the warning must appear with or without an open transaction, because a schema change
  // there commits by itself. With one open, that also commits the work done before the script.
  EXPECT_EQ(TransactionNote(ddl, "mysql", true),
            "Runs inside the open transaction. MySQL/MariaDB schema changes commit it, including "
            "earlier work; a new one opens after each.");
  EXPECT_EQ(TransactionNote(ddl, "mysql", false),
            "MySQL/MariaDB commits at each schema change: on an error, only statements after the "
            "last one roll back.");
  EXPECT_EQ(TransactionNote(one, "postgres", true),
            "Runs inside the open transaction; nothing is committed until Commit.");
  EXPECT_EQ(TransactionNote(one, "postgres", false), "Commits on success; an error rolls it back.");
  EXPECT_EQ(TransactionNote(two, "postgres", false),
            "All or nothing: an error rolls everything back.");
}

}  // namespace
}  // namespace vantel::db
