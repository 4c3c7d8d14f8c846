// Integer ids: FNV-1a over the little-endian bytes of the index from (seed XOR the FNV offset),
// then the toolkit's finaliser.
#include <gtest/gtest.h>

#include <cstdint>

#include "hob/core/hob_int_id.h"
#include "hob/core/hob_internal.h"

namespace {

uint32_t Reference(uint32_t seed, int32_t v) {
  uint32_t h = seed ^ 0x811C9DC5u;
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++) {
    h ^= (u >> (8 * i)) & 0xFFu;
    h *= 16777619u;
  }
  return hob_id_finish(h);
}

TEST(IntId, MatchesTheByteWiseHashAndDiffersByIndexAndSeed) {
  const int32_t values[] = {0, 1, 255, 256, -1, 100000, INT32_MIN};
  for (int32_t v : values) {
    EXPECT_EQ(hob_id_int(0x1234u ^ 0x20Bu, v), Reference(0x1234u ^ 0x20Bu, v)) << v;
    EXPECT_NE(hob_id_int(7u, v), 0u);
  }
  EXPECT_NE(hob_id_int(7u, 1), hob_id_int(7u, 2));
  EXPECT_NE(hob_id_int(7u, 1), hob_id_int(8u, 1));
}

}  // namespace
