// The splitter over a lexer passes the tokens of an open statement without making them; over a
// ready token list it reads every token one by one. Both must cut every text alike, span for
// span and field for field, in every dialect, and stop on the same tokenizer error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbclient/sql/script_split.h"

namespace vantel::db {
namespace {

struct Split {
  std::vector<span> spans;
  std::string failure;  // the splitter's or the tokenizer's error
};

std::vector<span> spanList(const Result<std::vector<span>>& got, std::string& failure) {
  if (!got) {
    failure = "split: " + got.error().message();
    return {};
  }
  return *got;
}

// Over the lexer, tokens lexed on demand and passed where they cannot end the statement.
Split onDemand(std::string_view text, sqlDialect dialect) {
  Split out;
  sqlLexer lexer(text, dialect);
  tokenSource source(lexer);
  out.spans = spanList(splitTokens(text, dialect, source), out.failure);
  if (out.failure.empty() && lexer.err()) out.failure = "lex: " + lexer.err()->message();
  return out;
}

// Over every token the lexer gives, read one at a time.
Split tokenByToken(std::string_view text, sqlDialect dialect) {
  Split out;
  sqlLexer lexer(text, dialect);
  std::vector<sqlToken> tokens;
  for (sqlToken t; lexer.next(t);) tokens.push_back(t);
  tokenSource source(tokens);
  out.spans = spanList(splitTokens(text, dialect, source), out.failure);
  if (out.failure.empty() && lexer.err()) out.failure = "lex: " + lexer.err()->message();
  return out;
}

std::string describe(const Split& s, std::string_view text) {
  std::string out = s.failure;
  for (const span& p : s.spans) {
    out += "\n[" + std::to_string(p.lead) + " " + std::to_string(p.start) + " " +
           std::to_string(p.end) + " " + std::to_string(p.stop) + (p.terminated ? " t" : "") +
           (p.custom ? " c" : "") + "] " + std::string(text.substr(p.start, p.end - p.start));
  }
  return out;
}

const char* const kTricky[] = {
    // Dollar quotes: plain, tagged, one inside another, a parameter, a word holding "$".
    "CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END; $$ LANGUAGE plpgsql; SELECT 2",
    "SELECT $a$ x; $b$ y; $b$ z; $a$; SELECT $1, a$b, $$;$$",
    "SELECT $tag$ never closed; SELECT 1",
    "SELECT 1$$;$$; SELECT x$y$;$y$",
    // Nested comments (PostgreSQL and SQL Server nest them, the others do not).
    "SELECT /* a /* b; */ c; */ 1; SELECT 2",
    "SELECT 1 /* open; SELECT 2",
    "SELECT 1 -- ; line\n; SELECT 2 --; end",
    "SELECT 1--2;\nSELECT 3 #; hash\n; SELECT 4",
    // DELIMITER blocks and what follows them.
    "DELIMITER ;;\nCREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END;;\nDELIMITER ;\nSELECT 3;",
    "DELIMITER //\nSELECT 1 //\nSELECT 'a//b', `c//` //\nDELIMITER ;\nSELECT 2",
    "DELIMITER $$\nSELECT 1$$\nSELECT 2 $$ x\nDELIMITER ;",
    "SELECT 1;\nDELIMITER\nSELECT 2",
    // Backslashes: escapes in MySQL strings and PostgreSQL E strings, plain bytes elsewhere.
    "SELECT 'it\\'s; here', \"a\\\";b\"; SELECT 'c:\\\\'; SELECT 2",
    "SELECT E'it\\'s; x', e'\\\\'; SELECT 'a\\'; SELECT 'b'",
    "SELECT 12E'x;', xE'y;'; SELECT E; SELECT E'';",
    "SELECT $q$;$q$E'\\'', x; SELECT 1$a$E'\\'';",
    "SELECT 1;\n\\restrict key; with semicolons\nSELECT 2;\n  \\G\nSELECT 3 \\g; SELECT 4",
    // Compound bodies: SQLite triggers with CASE, PostgreSQL BEGIN ATOMIC, SQL Server modules.
    "CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO b VALUES (1); UPDATE c SET n = CASE "
    "WHEN n > 0 THEN 1 END; END; SELECT 1",
    "CREATE TEMP TRIGGER t BEFORE DELETE ON a BEGIN SELECT CASE WHEN 1 THEN RAISE(ABORT, 'x') "
    "END; END; BEGIN; COMMIT",
    "CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT 2; END; SELECT 3",
    "CREATE PROCEDURE p AS BEGIN SELECT 1; SELECT 2; END\nGO\nSELECT 3; SELECT 4\nGO -- done\n"
    "CREATE OR ALTER VIEW v AS SELECT 1;\nGO 2\n",
    "BEGIN; INSERT INTO t VALUES (1); END; BEGIN TRANSACTION; CASE; END",
    // Executable comments of MySQL dumps.
    "/*!40101 SET NAMES utf8mb4 */;\nSELECT /*!50000 1 */;\n/*M!999999\\- sandbox */\nSELECT 2",
    "/*!50003 CREATE*/ /*!50017 DEFINER=`u`@`%`*/ /*!50003 TRIGGER t AFTER INSERT ON a FOR EACH "
    "ROW BEGIN SET @x = 1; END */;\nSELECT 1 */; SELECT /*!1 2;",
    // Quoted names and strings holding terminators, doubled quotes, brackets, backticks.
    "SELECT \"a\"\"b;\", 'c''d;', [e;f], `g;h` FROM t; SELECT [x]]; y]",
    "SELECT 'open; SELECT 2",
    // Words and bytes of every kind: non-ASCII words, numbers, operators, blanks.
    "SELECT é, ü_2, 1.5e3, a.b, @v, :p, ?1, {x} FROM t\r\n;\f\vSELECT 'ü';\t",
    "INSERT INTO t VALUES (1, 'a;b', -2, +3, 4*5, 6/7, 8%9) ; ; INSERT INTO t VALUES(2)",
    "SELECT 1 * / 2; SELECT */ 3; SELECT 4 -",
    ";;;   ;\n-- only a comment\n/* and another */",
    "SELECT 1",
    "",
};

TEST(SplitPaths, PassingAndReadingEveryTokenCutAlike) {
  const sqlDialect dialects[] = {sqlDialect::sqlite, sqlDialect::postgres, sqlDialect::mysql,
                                 sqlDialect::sqlserver, sqlDialect::other};
  for (const char* text : kTricky) {
    for (sqlDialect d : dialects) {
      const Split passed = onDemand(text, d);
      const Split read = tokenByToken(text, d);
      EXPECT_EQ(describe(passed, text), describe(read, text))
          << "dialect " << static_cast<int>(d) << ": " << text;
    }
  }
}

// Every prefix of a dump-like script: a statement cut anywhere (inside a string, a comment, a
// dollar quote or an executable comment) still splits alike on both paths.
TEST(SplitPaths, EveryPrefixCutsAlike) {
  const std::string script =
      "/*!40101 SET NAMES utf8mb4 */;\nINSERT INTO `t` VALUES (1,'a\\'b;',2.5),(2,'c',NULL);\n"
      "CREATE FUNCTION f() AS $x$ SELECT ';' $x$; -- note;\nSELECT E'q\\';', /* c */ 3;\n"
      "DELIMITER ;;\nSELECT 1;;\nDELIMITER ;\n\\restrict k\nSELECT [a;b] FROM \"t;\"";
  const sqlDialect dialects[] = {sqlDialect::sqlite, sqlDialect::postgres, sqlDialect::mysql,
                                 sqlDialect::sqlserver, sqlDialect::other};
  for (size_t n = 0; n <= script.size(); ++n) {
    const std::string_view text(script.data(), n);
    for (sqlDialect d : dialects) {
      EXPECT_EQ(describe(onDemand(text, d), text), describe(tokenByToken(text, d), text))
          << "dialect " << static_cast<int>(d) << ", first " << n << " bytes";
    }
  }
}

}  // namespace
}  // namespace vantel::db
