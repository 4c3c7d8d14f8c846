#include "dbclient/sql/typos.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dbclient/sql/sql_lexer.h"
#include "dbclient/sql/text.h"
#include "dbclient/sql/unicode_tables.h"

namespace vantel::db {

namespace {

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

int allowanceFor(size_t runes) {
  if (runes <= 3) return 0;
  if (runes <= 7) return 1;
  return 2;
}

// Fewest edits (optimal string alignment) between the prefix and any beginning of the text,
// or a value above `allowance` when there is none within it. Only the band |i - j| <= allowance
// can hold such values, so each row computes that band (values capped at allowance + 1) and the
// walk stops once two rows in a row are over the allowance: no later row can come back under.
int bestBeginning(const char32_t* p, size_t pn, const char32_t* t, size_t tn, int allowance) {
  const int over = allowance + 1;
  const size_t k = static_cast<size_t>(allowance);
  std::array<std::array<int, kMaxRunes + 1>, 3> rows;  // rows i - 2, i - 1, i, by i % 3
  for (auto& r : rows) r.fill(over);
  for (size_t j = 0; j <= std::min(tn, k); ++j) rows[0][j] = static_cast<int>(j);
  int previous_min = 0;
  for (size_t i = 1; i <= pn; ++i) {
    auto& cur = rows[i % 3];
    const auto& up = rows[(i - 1) % 3];
    const auto& up2 = rows[(i + 1) % 3];  // row i - 2
    cur.fill(over);
    const size_t lo = i > k ? i - k : 0, hi = std::min(tn, i + k);
    int row_min = over;
    for (size_t j = lo; j <= hi; ++j) {
      int v = j == 0 ? static_cast<int>(i) : over;
      if (j > 0) {
        const int cost = p[i - 1] == t[j - 1] ? 0 : 1;
        v = std::min({up[j] + 1, cur[j - 1] + 1, up[j - 1] + cost});
        if (i > 1 && j > 1 && p[i - 1] == t[j - 2] && p[i - 2] == t[j - 1]) {
          v = std::min(v, up2[j - 2] + 1);
        }
      }
      cur[j] = std::min(v, over);
      row_min = std::min(row_min, cur[j]);
    }
    if (row_min >= over && previous_min >= over) return over;
    previous_min = row_min;
  }
  int best = over;
  const auto& last = rows[pn % 3];
  for (size_t j = 0; j <= tn; ++j) best = std::min(best, last[j]);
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
  if (p.count > static_cast<size_t>(kMaxTypoPrefixRunes)) return -1;
  std::array<char32_t, kMaxRunes + 1> t;
  const size_t want = std::min(kMaxRunes, p.count + static_cast<size_t>(p.allowance));
  const size_t tn = std::min(want, lowerRunes(text, want, t));
  const int best = bestBeginning(p.runes.data(), p.count, t.data(), tn, p.allowance);
  return best <= p.allowance ? best : -1;
}

// A cheap, exact pre-check for typosAgainst: an alignment within k edits must match (or
// transpose) one of the prefix's first k + 1 runes with one of the text's first k + 2 runes,
// since every prefix rune before the first such pair costs an edit, and so does every text rune
// inserted before it. Most word starts of a long text fail it, which spares their edit tables.
bool canMatchAt(std::string_view text, const Prefix& p) {
  if (p.count > static_cast<size_t>(kMaxTypoPrefixRunes)) return false;
  const size_t k = static_cast<size_t>(p.allowance);
  std::array<char32_t, kMaxRunes + 1> t;
  const size_t tn = std::min(k + 2, lowerRunes(text, k + 2, t));
  for (size_t a = 0; a <= k && a < p.count; ++a) {
    for (size_t b = 0; b < tn; ++b) {
      if (p.runes[a] == t[b]) return true;
    }
  }
  return p.count == 0;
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
  if (t.find(q) != std::string::npos) return 0;
  const Prefix p = readPrefix(q);
  int best = -1;
  for (size_t i = 0; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (!isWordByte(c) || (i > 0 && isWordByte(static_cast<unsigned char>(t[i - 1])))) continue;
    if (!canMatchAt(std::string_view(t).substr(i), p)) continue;
    const int typos = typosAgainst(std::string_view(t).substr(i), p);
    if (typos >= 0 && (best < 0 || typos < best)) best = typos;
    if (best == 0) break;
  }
  return best;
}

}  // namespace vantel::db
