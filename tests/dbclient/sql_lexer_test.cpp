#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbclient/sql/sql_lexer.h"

namespace vantel::db {
namespace {

// Tokens as their texts, a quoted token as its source in brackets; or the error.
std::vector<std::string> Lex(std::string_view sql, std::string_view dialect) {
  auto tokens = sqlTokens(sql, dialect);
  if (!tokens) return {"error: " + tokens.error().message()};
  std::vector<std::string> out;
  for (const auto& t : *tokens) {
    out.push_back(t.text.empty() ? "<" + std::string(sql.substr(t.start, t.end - t.start)) + ">"
                                 : t.text);
  }
  return out;
}

using Texts = std::vector<std::string>;

TEST(SqlLexer, Table) {
  struct Case {
    const char* dialect;
    std::string sql;
    Texts want;
  };
  const Case cases[] = {
      {"sqlite", "select a_1$x, é;", {"SELECT", "A_1$X", ",", "é", ";"}},
      {"sqlite", "1.5e3", {"1", ".", "5", "E3"}},
      {"sqlite", "a -- c\nb /* c */ c", {"A", "B", "C"}},
      {"sqlite", "'it''s' \"q\"\"\" `b` [x]]", {"<'it''s'>", "<\"q\"\"\">", "<`b`>", "<[x]>", "]"}},
      {"sqlserver", "[x]]y] `b`", {"<[x]]y]>", "`", "B", "`"}},
      {"postgres", "[x]", {"[", "X", "]"}},
      {"postgres", "/* a /* b */ c */ d", {"D"}},
      {"sqlite", "/* a /* b */ c */ d", {"C", "*", "/", "D"}},
      {"postgres", "E'a\\'b' 'a\\' x", {"<E'a\\'b'>", "<'a\\'>", "X"}},
      {"postgres", "$$a;b$$ $t$ $$ $t$ $1 a$b", {"<$$a;b$$>", "<$t$ $$ $t$>", "$", "1", "A$B"}},
      {"mysql", "'a\\'b' \"c\\\"\" `d\\`", {"<'a\\'b'>", "<\"c\\\"\">", "<`d\\`>"}},
      {"mysql", "a # c\nb --c\n-- c\nd", {"A", "B", "-", "-", "C", "D"}},
      {"mysql", "a --", {"A"}},
      {"sqlserver", "a -- c\rb", {"A", "B"}},
      {"sqlite", "a -- c\rb", {"A"}},
      {"postgres", "x::int, :name", {"X", ":", ":", "INT", ",", ":", "NAME"}},
      {"sqlite", "'open", {"error: unterminated quoted SQL value or identifier"}},
      {"sqlite", "[open", {"error: unterminated quoted SQL value or identifier"}},
      {"sqlite", "/* open", {"error: unterminated SQL comment"}},
      {"postgres", "/* a /* b */", {"error: unterminated SQL comment"}},
      {"postgres", "$x$ open $y$", {"error: unterminated PostgreSQL dollar string"}},
      {"mysql", "SELECT /*!50000 1 */", {"SELECT", "1"}},
      {"mysql", "a /*M!100100 'b*/' */ c", {"A", "<'b*/'>", "C"}},
      {"mysql", "a /*! /* c */ b */", {"A", "B"}},
      {"mysql", "a /*! b", {"error: unterminated SQL comment"}},
      {"mysql", "/*! a /*! b */ */", {"error: executable SQL comments are not supported"}},
      {"postgres", "SELECT /*!50000 1 */", {"error: executable SQL comments are not supported"}},
      {"sqlite", "/*M! x */", {"error: executable SQL comments are not supported"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Lex(c.sql, c.dialect), c.want) << c.dialect << ": " << c.sql;
}

TEST(SqlLexer, MySQLBackslashRule) {
  auto lex = [](std::string_view sql, bool backslash) {
    auto tokens = sqlTokens(sql, sqlDialect::mysql, backslash);
    return tokens ? tokens->size() : 0;
  };
  // With escapes: one string. Without: a string ending at the second quote, then code.
  EXPECT_EQ(lex("'a\\' b '", true), 1u);
  EXPECT_EQ(lex("'a\\' b '", false), 0u);  // the last quote is left open
  EXPECT_EQ(lex("'a\\' b", false), 2u);
}

TEST(SqlLexer, OffsetsAndFirstToken) {
  auto tokens = sqlTokens("  SELECT 'x'", "sqlite");
  ASSERT_TRUE(tokens);
  ASSERT_EQ(tokens->size(), 2u);
  EXPECT_EQ((*tokens)[0].start, 2u);
  EXPECT_EQ((*tokens)[0].end, 8u);
  EXPECT_EQ((*tokens)[1].start, 9u);
  EXPECT_EQ((*tokens)[1].end, 12u);
  EXPECT_EQ(firstToken("-- c\n  with x", "postgres"), "WITH");
  EXPECT_EQ(firstToken("select 'x", "postgres"), "");
  EXPECT_EQ(firstToken("", "postgres"), "");
  // The first word among a list, only when the whole text tokenizes as firstToken requires.
  EXPECT_TRUE(firstTokenIn("/* c */ vacuum main", "sqlite", {"VACUUM"}));
  EXPECT_TRUE(firstTokenIn("call p()", "mysql", {"DO", "CALL"}));
  EXPECT_FALSE(firstTokenIn("VACUUM 'open", "sqlite", {"VACUUM"}));
  EXPECT_FALSE(firstTokenIn("SELECT 'VACUUM'", "sqlite", {"VACUUM"}));
  EXPECT_FALSE(firstTokenIn("", "sqlite", {"VACUUM"}));
}

TEST(SqlLexer, ErrorStopsTheLexer) {
  sqlLexer lexer("a 'b", "sqlite");
  sqlToken t;
  EXPECT_TRUE(lexer.next(t));
  EXPECT_EQ(t.text, "A");
  EXPECT_FALSE(lexer.next(t));
  ASSERT_TRUE(lexer.err());
  EXPECT_FALSE(lexer.next(t));
}

}  // namespace
}  // namespace vantel::db
