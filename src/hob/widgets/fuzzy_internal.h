// Byte helpers shared by the fuzzy scorer and the search highlighter.
#pragma once

#include <stdint.h>

namespace hob_fuzzy {

inline unsigned char Fold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}
inline bool SameFolded(char a, char b) {
  return Fold(static_cast<unsigned char>(a)) == Fold(static_cast<unsigned char>(b));
}
inline int32_t Allowance(int32_t len) { return len <= 3 ? 0 : len <= 7 ? 1 : 2; }

// Case-folded search of needle in hay from position from; -1 when absent.
int32_t Find(const char* hay, int32_t hay_len, const char* needle, int32_t len, int32_t from);
bool EqualFolded(const char* a, const char* b, int32_t len);
// Whether the occurrence at pos starts a word: the candidate's start, after one of " _.-/:", or
// an upper-case byte after a lower-case one.
bool WordStartAt(const char* s, int32_t pos);
// Start of the tail after the last '.' that has a byte after it, else 0.
int32_t TailStart(const char* s, int32_t len);

// Word segments of a candidate: runs of ASCII letters, digits and non-ASCII bytes, split at camel
// steps. Next segment at or after *pos: returns 0 when none is left.
bool NextSegment(const char* s, int32_t len, int32_t* pos, int32_t* start, int32_t* seg_len);

// The best segment of a word that is not a substring: edit count and the segment, -1 when none.
int32_t BestSegment(const char* cand, int32_t cand_len, const char* word, int32_t word_len,
                    int32_t* seg_start, int32_t* seg_len);

}  // namespace hob_fuzzy
