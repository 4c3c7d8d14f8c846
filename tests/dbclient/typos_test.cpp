#include <gtest/gtest.h>

#include <string>

#include "dbclient/sql/typos.h"

namespace vantel::db {
namespace {

TEST(PrefixTypos, AllowanceByPrefixLength) {
  struct Case {
    const char* text;
    std::string prefix;
    int want;
  };
  const Case cases[] = {
      {"select", "", 0},
      {"select", "sel", 0},
      {"SELECT", "sel", 0},
      {"select", "sex", -1},           // 3 runes: no typo allowed
      {"select", "selx", 1},           // 4 runes: one
      {"select", "slect", 1},          // a rune left out
      {"select", "seelect", 1},        // a rune inserted
      {"select", "selcet", 1},         // two neighbours swapped is one typo
      {"abcdefghij", "axcdxfg", -1},   // 7 runes: two typos are too many
      {"abcdefghij", "axcdxfgh", 2},   // 8 runes: two are allowed
      {"abcdefghij", "axxdxfgh", -1},  // three are not
      {"\xc3\x89"
       "cole",
       "\xc3\xa9"
       "co",
       0},  // case folded beyond ASCII
      {"se", "select", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(PrefixTypos(c.text, c.prefix), c.want) << c.prefix;
}

TEST(PrefixTypos, LongestPrefix) {
  const std::string text(100, 'a');
  EXPECT_EQ(PrefixTypos(text, std::string(62, 'a')), 0);
  EXPECT_EQ(PrefixTypos(text, std::string(63, 'a')), -1);
  std::string wide;
  for (int i = 0; i < 62; ++i) wide += "\xc3\xa9";
  EXPECT_EQ(PrefixTypos(wide + "x", wide), 0);  // runes, not bytes
  EXPECT_EQ(PrefixTypos(wide, wide + "\xc3\xa9"), -1);
}

TEST(FuzzyTypos, Matches) {
  EXPECT_EQ(FuzzyTypos("SELECT * FROM customers", "CUSTOMER"), 0);
  EXPECT_EQ(FuzzyTypos("SELECT * FROM customers", "omers"), 0);
  EXPECT_EQ(FuzzyTypos("SELECT * FROM customers", ""), 0);
  EXPECT_EQ(FuzzyTypos("SELECT * FROM customers", "cusotmers"), 1);
  EXPECT_EQ(FuzzyTypos("SELECT * FROM order_items", "ordr"), 1);
  EXPECT_LT(FuzzyTypos("SELECT * FROM customers", "zzzz"), 0);
  EXPECT_LT(FuzzyTypos("", "abc"), 0);
}

}  // namespace
}  // namespace vantel::db
