// Where a table name belongs in a statement, from the editor lexer's tokens alone.
#include <gtest/gtest.h>

#include "dbclient/catalog/completion_refs.h"

namespace vantel::db {
namespace {

TEST(TableAt, AfterTableWordsAndCommasOfAFromList) {
  struct Case {
    std::string sql;  // "|" marks the position: the index of the token after it
    bool want;
  };
  const std::vector<Case> cases = {
      {"SELECT * FROM |", true},
      {"select * from |x", true},
      {"SELECT * FROM a JOIN |", true},
      {"UPDATE |", true},
      {"INSERT INTO |", true},
      {"TRUNCATE TABLE |", true},
      {"SELECT * FROM a, |b", true},
      {"SELECT * FROM s.a x, |b", true},
      {"SELECT * FROM a AS x, 'q' y, |b", true},
      {"SELECT a, |b", false},
      {"SELECT * FROM a JOIN b ON x = y, |c", false},
      {"SELECT * FROM a WHERE x IN (1, |2)", false},
      {"SELECT * FROM a x |", false},
      {"|SELECT", false},
      {"FROM a, |b", true},
  };
  for (const Case& c : cases) {
    std::string sql = c.sql;
    const size_t caret = sql.find('|');
    sql.erase(caret, 1);
    auto tokens = editorTokens(sql, "sqlite", true);
    ASSERT_TRUE(tokens.has_value());
    size_t p = 0;
    while (p < tokens->size() && (*tokens)[p].start < caret) ++p;
    EXPECT_EQ(tableAt(*tokens, p), c.want) << c.sql;
  }
  auto tokens = editorTokens("SELECT * FROM a", "sqlite", true);
  EXPECT_FALSE(tableAt(*tokens, tokens->size() + 1));
}

}  // namespace
}  // namespace vantel::db
