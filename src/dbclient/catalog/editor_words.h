// The editor's vocabulary: per dialect the keywords and function signatures completion offers,
// and the common sets it ranks above the rest. Built once at start-up, read-only afterwards.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::db {

// One dialect's words. Keywords are upper-case; functions are signatures such as
// "round(x [, digits])" with optional parameters in brackets and "..." for repetition.
// Repeats of the common lists stay in (completion lists each once).
struct sqlWords {
  std::vector<std::string> keywords;
  std::vector<std::string> functions;
};

// The common keywords and signatures followed by the dialect's own texts: keywords split at
// white space, signatures each ending at the ")" that closes their first "(".
[[nodiscard]] sqlWords words(std::string_view dialectKeywords, std::string_view dialectFunctions);

// "sqlite", "postgres", "mysql" and "sqlserver" to their words.
[[nodiscard]] const std::map<std::string, sqlWords, std::less<>>& dialectWords();
// Keywords and whole signatures that completion ranks above the dialect's others.
[[nodiscard]] const std::set<std::string, std::less<>>& commonKeywords();
[[nodiscard]] const std::set<std::string, std::less<>>& commonFunctions();

}  // namespace vantel::db
