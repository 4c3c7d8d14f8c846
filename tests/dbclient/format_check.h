// Test helper for the formatter on whole scripts: the formatted script must split into the
// same statements as the original, up to white space.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dbclient/catalog/editor_tokens.h"
#include "dbclient/sql/script_split.h"

namespace vantel::db::testing {

inline std::string WithoutSpace(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') out += c;
  }
  return out;
}

inline std::vector<std::string> SplitWithoutSpace(std::string_view script,
                                                  std::string_view dialect) {
  auto split = SplitScript(script, dialect, 0, 0);
  EXPECT_TRUE(split.has_value()) << (split ? "" : split.error().message());
  std::vector<std::string> out;
  if (split) {
    for (const ScriptStatement& s : *split) out.push_back(WithoutSpace(s.SQL));
  }
  return out;
}

// Formats `script` and checks that it splits as before; returns the formatted text.
inline std::string FormatKeepingStatements(std::string_view script, std::string_view dialect) {
  auto formatted = FormatSQL(script, dialect, 0, 0);
  EXPECT_TRUE(formatted.has_value()) << (formatted ? "" : formatted.error().message());
  if (!formatted) return {};
  EXPECT_NE(formatted->text, script);
  const auto before = SplitWithoutSpace(script, dialect);
  EXPECT_GT(before.size(), 1u);
  EXPECT_EQ(SplitWithoutSpace(formatted->text, dialect), before);
  return formatted->text;
}

}  // namespace vantel::db::testing
