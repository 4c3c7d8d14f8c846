// Fuzzy ranking of candidates against a typed query: bounded edit distance, word matching and
// the banded score. Byte-wise with ASCII-only case folding; nothing allocates.
#include <cstring>

#include "hob/widgets/fuzzy_internal.h"
#include "hob/widgets/hob_widgets.h"

namespace hob_fuzzy {

// Ranks by trying bands from strongest to weakest, and the first that fits decides: whole text or
// tail, prefix, word start, substring, words with typos, then scattered bytes in order. Higher
// scores are better and -1 means no match. For the typo band each query word is looked up with
// Find first, and failing that BestSegment measures it against the candidate's segments with
// hob_fuzzy_distance, where lower is better.
int32_t Find(const char* hay, int32_t hay_len, const char* needle, int32_t len, int32_t from) {
  for (int32_t i = from; i + len <= hay_len; i++) {
    if (EqualFolded(hay + i, needle, len)) return i;
  }
  return -1;
}

bool EqualFolded(const char* a, const char* b, int32_t len) {
  for (int32_t i = 0; i < len; i++) {
    if (!SameFolded(a[i], b[i])) return false;
  }
  return true;
}

// True at the start, after a separator, or at a lower-to-upper step such as the B in "fooBar".
// strchr also finds the terminator, hence the check for a zero byte.
bool WordStartAt(const char* s, int32_t pos) {
  if (pos == 0) return true;
  char prev = s[pos - 1];
  if (std::strchr(" _.-/:", prev) && prev != '\0') return true;
  return s[pos] >= 'A' && s[pos] <= 'Z' && prev >= 'a' && prev <= 'z';
}

// Start of the part after the last dot: 5 for "file.txt". The scan skips the final byte, so a
// trailing dot cannot give an empty tail.
int32_t TailStart(const char* s, int32_t len) {
  for (int32_t i = len - 2; i >= 0; i--) {
    if (s[i] == '.') return i + 1;
  }
  return 0;
}

namespace {

// Bytes from 0x80 up belong to segments, which keeps multi-byte UTF-8 characters whole.
bool SegmentByte(unsigned char c) {
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Reads the byte before i, so i must be at least 1.
bool CamelStep(const char* s, int32_t i) {
  return s[i] >= 'A' && s[i] <= 'Z' && s[i - 1] >= 'a' && s[i - 1] <= 'z';
}

}  // namespace

// Successive calls split "fooBar_baz" into foo, Bar and baz; pos carries the place between them
// and is left alone at the end.
bool NextSegment(const char* s, int32_t len, int32_t* pos, int32_t* start, int32_t* seg_len) {
  int32_t i = *pos;
  while (i < len && !SegmentByte(static_cast<unsigned char>(s[i]))) i++;
  if (i >= len) return false;
  int32_t b = i++;
  while (i < len && SegmentByte(static_cast<unsigned char>(s[i])) && !CamelStep(s, i)) i++;
  *start = b;
  *seg_len = i - b;
  *pos = i;
  return true;
}

int32_t BestSegment(const char* cand, int32_t cand_len, const char* word, int32_t word_len,
                    int32_t* seg_start, int32_t* seg_len) {
  int32_t best = -1, pos = 0, start = 0, len = 0;
  int32_t allow = Allowance(word_len);
  while (NextSegment(cand, cand_len, &pos, &start, &len)) {
    // A later segment must be strictly closer, so ties keep the first.
    int32_t limit = best < 0 ? allow : best - 1;
    if (limit < 0) break;
    int32_t d = hob_fuzzy_distance(word, word_len, cand + start, len, limit);
    if (d < 0) continue;
    best = d;
    *seg_start = start;
    *seg_len = len;
    if (d == 0) break;
  }
  return best;
}

}  // namespace hob_fuzzy

using namespace hob_fuzzy;

namespace {

constexpr int32_t kMaxWord = 62;
constexpr int32_t kRow = 65;
constexpr int32_t kBand = 1000000;
constexpr int32_t kSubsequenceMax = 64;

int32_t Len(const char* s) { return static_cast<int32_t>(std::strlen(s)); }

int32_t Min3(int32_t a, int32_t b, int32_t c) {
  int32_t m = a < b ? a : b;
  return m < c ? m : c;
}

// Shorter candidates win within a band. The bonus stays below 1000, so it cannot outweigh a step
// of the 1000-weighted points.
int32_t LengthBonus(int32_t len) { return len <= 998 ? 999 - len : 0; }

// The query's band by position scan: 4 when an occurrence starts a word, 3 when one exists.
int32_t ScanBand(const char* cand, int32_t len, const char* q, int32_t n) {
  bool found = false;
  for (int32_t i = 0; i + n <= len; i++) {
    if (!EqualFolded(cand + i, q, n)) continue;
    if (WordStartAt(cand, i)) return 4;
    found = true;
  }
  return found ? 3 : 0;
}

// Points of the subsequence band, -1 when the query's bytes do not all appear in order.
int32_t SubsequencePoints(const char* cand, int32_t len, const char* q) {
  int32_t points = 0, run = 0, at = 0;
  for (const char* p = q; *p; p++) {
    if (*p == ' ') continue;
    while (at < len && !SameFolded(cand[at], *p)) {
      at++;
      run = 0;
    }
    if (at >= len) return -1;
    points += (at == 0 || cand[at - 1] == ' ') ? 5 : 2;
    // Adjacent matches earn more each time: "abc" on "abc" scores 5 + 3 + 4 = 12.
    points += run;
    run++;
    at++;
  }
  return points;
}

}  // namespace

// Edit distance from word to the closest prefix of text, as the result is the smallest value of
// the last row: "conf" against "config" is 0.
int32_t hob_fuzzy_distance(const char* word, int32_t word_len, const char* text, int32_t text_len,
                           int32_t allowance) {
  if (word_len > kMaxWord || word_len < 0 || allowance < 0) return -1;
  // A prefix longer than word_len + allowance would already cost more than the allowance.
  int32_t m = text_len < word_len + allowance ? text_len : word_len + allowance;
  if (m < 0) m = 0;
  if (m > kRow - 1) m = kRow - 1;
  int32_t rows[3][kRow];  // i - 2, i - 1, i
  int32_t* two = rows[0];
  int32_t* prev = rows[1];
  int32_t* cur = rows[2];
  for (int32_t j = 0; j <= m; j++) prev[j] = j;
  int32_t best = 0;
  for (int32_t i = 1; i <= word_len; i++) {
    cur[0] = i;
    best = i;
    for (int32_t j = 1; j <= m; j++) {
      int32_t cost = SameFolded(word[i - 1], text[j - 1]) ? 0 : 1;
      int32_t v = Min3(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost);
      // Swapped neighbours cost 1 instead of 2, as with "teh" and "the".
      if (i > 1 && j > 1 && SameFolded(word[i - 1], text[j - 2]) &&
          SameFolded(text[j - 1], word[i - 2]) && two[j - 2] + 1 < v) {
        v = two[j - 2] + 1;
      }
      cur[j] = v;
      if (v < best) best = v;
    }
    // Row minimums never fall from one row to the next, so the result is already out of reach.
    if (best > allowance) return -1;
    int32_t* t = two;
    two = prev;
    prev = cur;
    cur = t;
  }
  if (word_len == 0) return 0;
  return best > allowance ? -1 : best;
}

int32_t hob_fuzzy_find(const char* text, const char* query) {
  if (!text || !query) return -1;
  int32_t n = Len(query);
  return hob_fuzzy_distance(query, n, text, Len(text), Allowance(n));
}

int32_t hob_fuzzy_words(const char* candidate, const char* query) {
  if (!candidate || !query || !candidate[0]) return -1;
  int32_t cand_len = Len(candidate);
  int32_t total = 0, words = 0;
  const char* p = query;
  while (*p) {
    while (*p == ' ') p++;
    const char* w = p;
    while (*p && *p != ' ') p++;
    int32_t wlen = static_cast<int32_t>(p - w);
    if (wlen == 0) break;
    words++;
    if (Find(candidate, cand_len, w, wlen, 0) >= 0) continue;
    // Words of up to three bytes must occur literally; a typo in so short a word would match too
    // much.
    if (wlen <= 3) return -1;
    int32_t start = 0, len = 0;
    int32_t d = BestSegment(candidate, cand_len, w, wlen, &start, &len);
    if (d < 0) return -1;
    total += d;
  }
  return words > 0 ? total : -1;
}

int32_t hob_fuzzy_score(const char* candidate, const char* query) {
  while (*query == ' ') query++;
  // An empty or all-space query accepts each candidate with the same score.
  if (!*query) return 1;
  int32_t n = Len(query), len = Len(candidate);
  int32_t b = LengthBonus(len);
  int32_t tail = TailStart(candidate, len);
  int32_t tail_len = len - tail;
  // "json" on "config.json" matches the tail: 6000000 plus a bonus of 999 - 11 gives 6000988.
  if ((len == n && EqualFolded(candidate, query, n)) ||
      (tail_len == n && EqualFolded(candidate + tail, query, n))) {
    return 6 * kBand + b;
  }
  if ((len >= n && EqualFolded(candidate, query, n)) ||
      (tail_len >= n && EqualFolded(candidate + tail, query, n))) {
    return 5 * kBand + b;
  }
  int32_t band = ScanBand(candidate, len, query, n);
  if (band > 0) return band * kBand + b;
  int32_t d = hob_fuzzy_words(candidate, query);
  // Each edit costs 1000: distance 2 on a 10 byte candidate gives 2000000 + 989 + 97000 = 2097989.
  if (d >= 0) return 2 * kBand + b + (d <= 98 ? (99 - d) * 1000 : 0);
  if (len > kSubsequenceMax) return -1;
  int32_t points = SubsequencePoints(candidate, len, query);
  if (points < 0) return -1;
  // The cap at 999 points keeps this sum below the next band.
  return kBand + b + (points < 999 ? points : 999) * 1000;
}

int32_t hob_fuzzy_match(const char* candidate, const char* query) {
  if (!candidate) return -1;
  if (!query) return 1;
  return hob_fuzzy_score(candidate, query);
}
