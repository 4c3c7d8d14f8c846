/*
 * Counts the typing mistakes between a typed prefix and the beginning of a text, or gives -1 when
 * there are more than the prefix's length allows. readPrefix lower-cases the prefix and sets its
 * allowance; typosAgainst cuts the text to a short window and compares the two through
 * bestBeginning. PrefixTypos does this at the start of the text, while FuzzyTypos first looks for
 * a plain substring and then tries each word start.
 */
#include "dbclient/core/typos.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dbclient/core/sql_lexer.h"
#include "dbclient/core/text.h"
#include "dbclient/core/unicode_tables.h"

namespace vantel::db {

namespace {

// The 2 is the largest allowance allowanceFor gives, so a prefix of full length plus its extra
// runes still fits.
constexpr size_t kMaxRunes = kMaxTypoPrefixRunes + 2;

// Up to `limit` lower-cased runes of `s`; the count of all runes is capped at limit + 1 so that
// an over-long prefix can be told apart.
size_t lowerRunes(std::string_view s, size_t limit, std::array<char32_t, kMaxRunes + 1>& out) {
  size_t n = 0;
  for (size_t i = 0; i < s.size() && n <= limit;) {
    const RuneAt d = runeAt(s, i);
    if (n < out.size()) out[n] = lowerRune(d.rune);
    ++n;
    i += d.size;
  }
  return n;
}

// Short prefixes must match exactly: with one edit allowed, a single rune could simply be dropped
// and would match everything.
int allowanceFor(size_t runes) {
  if (runes <= 3) return 0;
  if (runes <= 7) return 1;
  return 2;
}

// Fewest edits (optimal string alignment) between the prefix and any beginning of the text.
int bestBeginning(const char32_t* p, size_t pn, const char32_t* t, size_t tn) {
  constexpr int kInf = 1 << 20;
  std::array<std::array<int, kMaxRunes + 1>, kMaxRunes + 1> d;  // only [0..pn][0..tn] is used
  for (size_t i = 0; i <= pn; ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= tn; ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= pn; ++i) {
    for (size_t j = 1; j <= tn; ++j) {
      const int cost = p[i - 1] == t[j - 1] ? 0 : 1;
      int v = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two neighbouring runes swapped cost one edit instead of two, so "usres" is 1 away from
      // "users".
      if (i > 1 && j > 1 && p[i - 1] == t[j - 2] && p[i - 2] == t[j - 1]) {
        v = std::min(v, d[i - 2][j - 2] + 1);
      }
      d[i][j] = v;
    }
  }
  // The lowest value of the last row leaves the rest of the text free: "user" against "users"
  // costs 0, found at j = 4.
  int best = kInf;
  for (size_t j = 0; j <= tn; ++j) best = std::min(best, d[pn][j]);
  return best;
}

struct Prefix {
  std::array<char32_t, kMaxRunes + 1> runes;
  size_t count = 0;
  int allowance = 0;
};

Prefix readPrefix(std::string_view prefix) {
  Prefix p;
  p.count = lowerRunes(prefix, kMaxTypoPrefixRunes, p.runes);
  p.allowance = allowanceFor(p.count);
  return p;
}

int typosAgainst(std::string_view text, const Prefix& p) {
  // The count stops just past the limit, so beyond it the stored runes are not the whole prefix.
  if (p.count > static_cast<size_t>(kMaxTypoPrefixRunes)) return -1;
  std::array<char32_t, kMaxRunes + 1> t;
  // A longer beginning would need more insertions than the allowance, so reading further cannot
  // change the answer.
  const size_t want = std::min(kMaxRunes, p.count + static_cast<size_t>(p.allowance));
  // lowerRunes can return want + 1, hence the second cut.
  const size_t tn = std::min(want, lowerRunes(text, want, t));
  const int best = bestBeginning(p.runes.data(), p.count, t.data(), tn);
  return best <= p.allowance ? best : -1;
}

std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

int PrefixTypos(std::string_view text, std::string_view prefix) {
  return typosAgainst(text, readPrefix(prefix));
}

int FuzzyTypos(std::string_view text, std::string_view query) {
  const std::string t = lowerASCII(text);
  const std::string q = lowerASCII(query);
  // An empty query is found at once and gives 0.
  if (t.find(q) != std::string::npos) return 0;
  const Prefix p = readPrefix(q);
  int best = -1;
  for (size_t i = 0; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (!isWordByte(c) || (i > 0 && isWordByte(static_cast<unsigned char>(t[i - 1])))) continue;
    // The rest of the text is passed, not just the word, so a query may run on across several
    // words.
    const int typos = typosAgainst(std::string_view(t).substr(i), p);
    if (typos >= 0 && (best < 0 || typos < best)) best = typos;
    // Zero cannot be beaten. It is still possible after the failed search, when letters outside
    // ASCII differ only in case.
    if (best == 0) break;
  }
  return best;
}

}  // namespace vantel::db
