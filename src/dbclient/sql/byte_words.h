// Looking at text eight bytes at a time: each test answers for one 64-bit word of bytes (in any
// byte order) whether one of its bytes is of a kind, nonzero when it is.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vantel::db::words {

inline constexpr uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr uint64_t kHighs = 0x8080808080808080ULL;

// The word of the eight bytes at `p`.
inline uint64_t load(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
// A byte from 0x80.
inline uint64_t anyHigh(uint64_t w) { return w & kHighs; }
// A byte below `n` (n at most 0x80).
inline uint64_t anyBelow(uint64_t w, uint8_t n) { return (w - n * kOnes) & ~w & kHighs; }
// A byte equal to `c`.
inline uint64_t anyOf(uint64_t w, char c) {
  const uint64_t x = w ^ (static_cast<uint8_t>(c) * kOnes);
  return (x - kOnes) & ~x & kHighs;
}

}  // namespace vantel::db::words
