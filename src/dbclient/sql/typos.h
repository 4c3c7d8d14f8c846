// Typo-tolerant matching for completion and list searches. Pure functions over UTF-8 text.
#pragma once

#include <string_view>

namespace vantel::db {

// Longest prefix (in runes) PrefixTypos compares.
inline constexpr int kMaxTypoPrefixRunes = 62;

// The number of typos (a rune inserted, left out, replaced, or two neighbours swapped; compared
// without case) between `prefix` and the best-matching beginning of `text`, when within the
// allowance: 0 for a prefix of up to 3 runes, 1 for 4 to 7, 2 for 8 or more. -1 when no
// beginning is that close, and for a prefix over 62 runes. Only the text's first runes, up to the
// prefix's length plus the allowance, are read.
[[nodiscard]] int PrefixTypos(std::string_view text, std::string_view prefix);

// 0 when `query` occurs in `text` (ASCII case ignored); else the fewest typos by which it
// matches the beginning of a word of the text (PrefixTypos); negative when it matches nowhere.
[[nodiscard]] int FuzzyTypos(std::string_view text, std::string_view query);

}  // namespace vantel::db
