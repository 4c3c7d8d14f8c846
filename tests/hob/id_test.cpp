// Ids: the hash, "##"/"###" labels, the id stack with its overflow rule, automatic ids.
#include <cstring>
#include <set>

#include "hob_fixture.h"

namespace hob_test {
namespace {

// Checks ids against a second computation: the hash is written out below and seeded the way the
// library seeds its own. Where only sameness matters, library ids are compared with one another
// instead. Hashed labels and pushed scopes are read outside a frame, while automatic ids are taken
// inside frames, because their counters restart with each one.
class IdTest : public HobTest {};

// The id function written out from its definition, to check the library against.
uint32_t Reference(uint32_t seed, const unsigned char* p, size_t n) {
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) x = (x ^ p[i]) * 16777619u;
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  // Zero is never returned as an id: a hash that comes out as 0 becomes 1.
  return x ? x : 1;
}
uint32_t Reference(uint32_t seed, const char* s) {
  return Reference(seed, reinterpret_cast<const unsigned char*>(s), std::strlen(s));
}

TEST_F(IdTest, HashMatchesItsDefinition) {
  EXPECT_EQ(hob_id(ctx, "Save"), Reference(0x1F2BE47Cu, "Save"));
  EXPECT_EQ(hob_id(ctx, ""), Reference(0x1F2BE47Cu, ""));
  hob_push_id(ctx, "panel");
  uint32_t top = Reference(0x1F2BE47Cu, "panel");
  // Inside a scope the seed is the scope's own id xor a constant, so the same label gets another
  // id than at the root.
  EXPECT_EQ(hob_id(ctx, "Save"), Reference(top ^ 0x811C9DC5u, "Save"));
  hob_pop_id(ctx);

  hob_push_id_int(ctx, 0x01020304);
  const unsigned char bytes[4] = {4, 3, 2, 1};  // low byte first
  uint32_t int_top = Reference(0x1F2BE47Cu, bytes, 4);
  EXPECT_EQ(hob_id(ctx, "row"), Reference(int_top ^ 0x811C9DC5u, "row"));
  hob_pop_id(ctx);
  hob_pop_id(ctx);  // empty stack: nothing
  EXPECT_EQ(ctx->id_depth, 0);
}

TEST_F(IdTest, LabelsWithHashMarks) {
  // With "###" only the text after the marks is hashed, so the visible part can change while the
  // id stays. With "##" the whole label counts, marks included.
  EXPECT_EQ(hob_id(ctx, "Open###file-open"), hob_id(ctx, "file-open"));
  EXPECT_EQ(hob_id(ctx, "Close###file-open"), hob_id(ctx, "Open###file-open"));
  EXPECT_NE(hob_id(ctx, "Open##a"), hob_id(ctx, "Open##b"));
  EXPECT_NE(hob_id(ctx, "Open##a"), hob_id(ctx, "Open"));
  EXPECT_EQ(hob_id(ctx, "Open##a"), Reference(0x1F2BE47Cu, "Open##a"));
}

TEST_F(IdTest, OverflowingPushesAndTheirPopsAreIgnored) {
  uint32_t outside = hob_id(ctx, "w");
  // Slot n holds the id seen after n pushes, so 70 pushes need 71 slots and slot 0 stays unused.
  uint32_t at_depth[71] = {};
  for (int i = 0; i < 70; ++i) {
    hob_push_id_int(ctx, i);
    at_depth[i + 1] = hob_id(ctx, "w");
  }
  EXPECT_EQ(ctx->id_depth, HOB_ID_STACK_MAX);
  EXPECT_EQ(at_depth[70], at_depth[64]);  // pushes beyond 64 change nothing
  for (int depth = 70; depth > 0; --depth) {
    // The six pops at depths 70 to 65 only undo ignored pushes. The pop at depth 64 is the first
    // to uncover an outer scope, at_depth[63].
    EXPECT_EQ(hob_id(ctx, "w"), at_depth[depth < 64 ? depth : 64]) << depth;
    hob_pop_id(ctx);
  }
  EXPECT_EQ(hob_id(ctx, "w"), outside);
  EXPECT_EQ(ctx->id_overflow, 0);
}

TEST_F(IdTest, AutomaticIdsRestartPerFrameAndScope) {
  hob_begin_frame(ctx, 0.016f);
  uint32_t a = hob_auto_id(ctx, 0);
  uint32_t b = hob_auto_id(ctx, 0);
  uint32_t under_parent = hob_auto_id(ctx, 1234);
  hob_push_id(ctx, "list");
  uint32_t inner = hob_auto_id(ctx, 0);
  hob_pop_id(ctx);
  hob_push_id(ctx, "list");
  EXPECT_EQ(hob_auto_id(ctx, 0), inner);  // entering the scope restarts its counter
  hob_pop_id(ctx);
  hob_end_frame(ctx);
  std::set<uint32_t> distinct = {a, b, under_parent, inner};
  EXPECT_EQ(distinct.size(), 4u);
  const unsigned char first[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(a, Reference(0xD0F1BACEu, first, 8));

  // The same calls in the same order must give the same ids in the next frame.
  hob_begin_frame(ctx, 0.016f);
  EXPECT_EQ(hob_auto_id(ctx, 0), a);
  EXPECT_EQ(hob_auto_id(ctx, 0), b);
  hob_end_frame(ctx);
}

}  // namespace
}  // namespace hob_test
