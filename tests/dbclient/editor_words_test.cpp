// The editor vocabulary: list sizes per dialect, signatures read whole, the ranked sets.
#include "dbclient/catalog/editor_words.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantel::db {
namespace {

TEST(EditorWords, DialectListSizes) {
  struct Case {
    const char* dialect;
    size_t keywords, functions;
  };
  const auto& table = dialectWords();
  ASSERT_EQ(table.size(), 4u);
  for (const Case& c : {Case{"sqlite", 148, 83}, Case{"postgres", 170, 182},
                        Case{"mysql", 162, 171}, Case{"sqlserver", 166, 127}}) {
    auto it = table.find(c.dialect);
    ASSERT_NE(it, table.end()) << c.dialect;
    EXPECT_EQ(it->second.keywords.size(), c.keywords) << c.dialect;
    EXPECT_EQ(it->second.functions.size(), c.functions) << c.dialect;
    for (const std::string& f : it->second.functions) {
      EXPECT_TRUE(f.find('(') != std::string::npos && f.back() == ')') << f;
      EXPECT_EQ(f.find_first_of("\n\t"), std::string::npos) << f;
    }
  }
  EXPECT_EQ(table.find("libsql"), table.end());
  EXPECT_EQ(table.find(""), table.end());
  EXPECT_EQ(commonKeywords().size(), 46u);
  EXPECT_EQ(commonFunctions().size(), 24u);
}

TEST(EditorWords, SignaturesAndRepeats) {
  const sqlWords& sqlite = dialectWords().at("sqlite");
  for (const char* whole : {"count(*)", "row_number()", "lag(expr [, offset [, default]])",
                            "strftime(format, time [, modifier, ...])"}) {
    EXPECT_NE(std::find(sqlite.functions.begin(), sqlite.functions.end(), whole),
              sqlite.functions.end())
        << whole;
  }
  EXPECT_TRUE(commonFunctions().contains("lag(expr [, offset [, default]])"));
  EXPECT_FALSE(commonFunctions().contains("lag"));
  EXPECT_TRUE(commonKeywords().contains("SELECT"));
  EXPECT_FALSE(commonKeywords().contains("RETURNING"));

  // SQL Server repeats six keywords and six signatures of the common lists.
  const sqlWords& mssql = dialectWords().at("sqlserver");
  const auto count = [](const std::vector<std::string>& list, const std::string& s) {
    return std::count(list.begin(), list.end(), s);
  };
  for (const char* k : {"OFFSET", "ROWS", "VARCHAR", "CHAR", "REAL", "CURRENT_TIMESTAMP"}) {
    EXPECT_EQ(count(mssql.keywords, k), 2) << k;
  }
  for (const char* f : {"upper(text)", "lower(text)", "replace(text, from, to)",
                        "coalesce(value, ...)", "nullif(a, b)", "abs(x)"}) {
    EXPECT_EQ(count(mssql.functions, f), 2) << f;
  }
  EXPECT_EQ(count(mssql.keywords, "@@ROWCOUNT"), 1);

  const sqlWords built = words("EXTRA  WORDS\n", " f(a, (b)) g()\n h(x [, y]) ");
  EXPECT_EQ(built.keywords.size(), 110u);
  EXPECT_EQ(built.keywords.back(), "WORDS");
  ASSERT_EQ(built.functions.size(), 27u);
  EXPECT_EQ(built.functions[24], "f(a, (b))");
  EXPECT_EQ(built.functions[26], "h(x [, y])");
}

}  // namespace
}  // namespace vantel::db
