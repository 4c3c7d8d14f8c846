// Per-id state: lifetime and collection, destructors, owners, growth and the index under load.
#include <cstring>
#include <vector>

#include "hob_fixture.h"

namespace hob_test {
namespace {

// Runs frames by hand and checks which entries of the context's state table are still there
// between them. Reading an id through hob_state or hob_state_entry_get inside a frame marks it as
// seen, and every 60th frame checks for entries to collect. hob_state_find is the probe: it does
// not count as a touch, so looking at an entry does not prolong its life. ctx->next_frame is the
// index of the frame the next hob_begin_frame starts, and the frame arithmetic here rests on it.
class StateTest : public HobTest {};

int g_destructor_runs = 0;
void CountingDestructor(hob_ctx*, void* storage) {
  EXPECT_NE(storage, nullptr);
  ++g_destructor_runs;
}

// Touches key in the frame with the given index.
void TouchIn(hob_ctx* ctx, uint64_t frame, uint32_t key) {
  // A touch one frame off would move an entry across the age limit, so the helper stops before it
  // touches in the wrong frame.
  ASSERT_EQ(ctx->next_frame, frame);
  hob_begin_frame(ctx, 1.0f / 60.0f);
  (void)hob_state(ctx, key, 4);
  hob_end_frame(ctx);
}

// The limit is inclusive. At frame 60 id 1001 has been unseen for 60 - 30 = 30 frames and goes;
// 1002 has 60 - 31 = 29 and stays until the next check.
TEST_F(StateTest, UnseenThirtyFramesAtACheckIsCollected) {
  RunUntil(30);
  TouchIn(ctx, 30, 1001);  // 30 frames before the check at 60
  TouchIn(ctx, 31, 1002);  // 29 frames before
  RunUntil(60);
  EXPECT_NE(hob_state_find(ctx, 1001), nullptr);  // no check between 1 and 59
  // RunUntil(60) leaves frame 60 still to run, so this single frame is the one that collects.
  Frames(1);                                      // frame 60 checks
  EXPECT_EQ(hob_state_find(ctx, 1001), nullptr);
  ASSERT_NE(hob_state_find(ctx, 1002), nullptr);
  RunUntil(121);  // frame 120 checks: 89 frames unseen
  EXPECT_EQ(hob_state_find(ctx, 1002), nullptr);
  EXPECT_EQ(hob_state_count(ctx), 0);
}

TEST_F(StateTest, DestructorEntriesLiveThreeHundredFramesAndRunOnce) {
  // The counter is a global outside the fixture, so it has to start from zero here.
  g_destructor_runs = 0;
  hob_begin_frame(ctx, 0.016f);
  hob_state_entry* e = hob_state_entry_get(ctx, 77);
  e->destructor = CountingDestructor;
  (void)hob_state(ctx, 77, 16);
  // Fetching the entry in each later frame, without hob_state, is enough to keep 78 alive, which
  // leaves its destructor to hob_ctx_destroy.
  hob_state_entry* kept = hob_state_entry_get(ctx, 78);  // alive until destroy
  kept->destructor = CountingDestructor;
  (void)hob_state(ctx, 78, 16);
  hob_end_frame(ctx);
  for (uint64_t f = 1; f < 301; ++f) {
    hob_begin_frame(ctx, 0.016f);
    (void)hob_state_entry_get(ctx, 78);
    hob_end_frame(ctx);
    if (f == 240) {
      EXPECT_NE(hob_state_find(ctx, 77), nullptr);  // 240 unseen at the check of 240
    }
  }
  EXPECT_EQ(hob_state_find(ctx, 77), nullptr);  // collected at 300
  EXPECT_EQ(g_destructor_runs, 1);
  while (ctx->next_frame < 700) {  // 77 never runs again
    hob_begin_frame(ctx, 0.016f);
    (void)hob_state_entry_get(ctx, 78);
    hob_end_frame(ctx);
  }
  EXPECT_EQ(g_destructor_runs, 1);
  hob_ctx_destroy(ctx);
  // The context is gone; clearing the member keeps the fixture from holding a pointer to freed
  // memory.
  ctx = nullptr;
  EXPECT_EQ(g_destructor_runs, 2);  // destroy runs the remaining one once
}

TEST_F(StateTest, CallerGrownBlobLivesLongAndIsFreed) {
  hob_begin_frame(ctx, 0.016f);
  hob_state_entry* e = hob_state_entry_get(ctx, 5);
  const hob_allocator* a = hob_get_allocator(ctx);
  // The block comes from the context's own allocator because the table releases it later.
  e->storage = a->alloc(1000, a->user);
  std::memset(e->storage, 0, 1000);
  e->size = 1000;
  hob_end_frame(ctx);
  // Frame 240 has run by now, so four checks have passed over an entry last seen in frame 0.
  RunUntil(241);
  EXPECT_NE(hob_state_find(ctx, 5), nullptr);  // a plain entry would be gone at 60
  RunUntil(301);
  EXPECT_EQ(hob_state_find(ctx, 5), nullptr);  // freed by the table (LeakSanitizer watches)
}

TEST_F(StateTest, KeepOwnedKeepsTheOwnersEntries) {
  const uint32_t owner = 900, child = 901, stranger = 902;
  hob_begin_frame(ctx, 0.016f);
  hob_state_entry* o = hob_state_entry_get(ctx, owner);
  o->keep_owned = 1;
  // An entry takes its owner from the scope open at its creation: child gets 900, while stranger,
  // created after the pop, gets 0.
  hob_state_scope_push(ctx, owner);
  (void)hob_state(ctx, child, 8);
  hob_state_scope_pop(ctx);
  (void)hob_state(ctx, stranger, 8);
  hob_end_frame(ctx);
  EXPECT_EQ(hob_state_find(ctx, child)->owner, owner);
  EXPECT_EQ(hob_state_find(ctx, stranger)->owner, 0u);

  for (int f = 1; f <= 60; ++f) {  // only the owner is seen
    hob_begin_frame(ctx, 0.016f);
    (void)hob_state_entry_get(ctx, owner);
    hob_end_frame(ctx);
  }
  EXPECT_NE(hob_state_find(ctx, child), nullptr);
  EXPECT_EQ(hob_state_find(ctx, stranger), nullptr);

  for (int f = 61; f <= 120; ++f) {  // the owner stops keeping
    hob_begin_frame(ctx, 0.016f);
    // The owner is still seen in each frame, so it is the cleared flag, not a missing owner, that
    // lets child go at 120.
    hob_state_entry_get(ctx, owner)->keep_owned = 0;
    hob_end_frame(ctx);
  }
  EXPECT_EQ(hob_state_find(ctx, child), nullptr);
}

TEST_F(StateTest, GrowthZeroFillsOnlyTheTail) {
  hob_begin_frame(ctx, 0.016f);
  auto* p = static_cast<unsigned char*>(hob_state(ctx, 3, 8));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0);
  std::memset(p, 0xAB, 8);
  auto* same = static_cast<unsigned char*>(hob_state(ctx, 3, 4));  // smaller: unchanged
  EXPECT_EQ(same, p);
  EXPECT_EQ(same[7], 0xAB);
  // Growth keeps the 8 old bytes and zeroes bytes 8 to 4095. From here on only q is read, since
  // the old block may have been replaced.
  auto* q = static_cast<unsigned char*>(hob_state(ctx, 3, 4096));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(q[i], 0xAB) << i;
  for (int i = 8; i < 4096; ++i) ASSERT_EQ(q[i], 0) << i;
  EXPECT_EQ(hob_state_find(ctx, 3)->size, 4096u);
  hob_end_frame(ctx);
}

TEST_F(StateTest, StateFloatOffAtZeroCreatesNothing) {
  hob_begin_frame(ctx, 0.016f);
  EXPECT_EQ(hob_state_float(ctx, 4242, 0, 0.1f), 0.0f);
  EXPECT_EQ(hob_state_count(ctx), 0);
  EXPECT_EQ(hob_state_float(ctx, 4242, 1, 0.1f), 1.0f);  // first frames jump
  EXPECT_EQ(hob_state_count(ctx), 1);
  hob_end_frame(ctx);
}

TEST_F(StateTest, RectangleOfThePreviousFrame) {
  // An id without an entry gives a zeroed rectangle, so known is what tells it from a real one of
  // width 0.
  hob_prev_rect r = hob_rect_of(ctx, 12);
  EXPECT_FALSE(r.known);
  EXPECT_EQ(r.rect.w, 0.0f);
  hob_begin_frame(ctx, 0.016f);
  (void)hob_state(ctx, 12, 4);
  EXPECT_FALSE(hob_rect_of(ctx, 12).known);  // an entry without a layout is not known
  hob_state_set_rect(ctx, 12, {1, 2, 3, 4});
  hob_end_frame(ctx);
  r = hob_rect_of(ctx, 12);
  EXPECT_TRUE(r.known);
  EXPECT_EQ(r.rect.x, 1.0f);
  EXPECT_EQ(r.rect.h, 4.0f);
}

TEST_F(StateTest, HundredThousandIdsGrowTheIndexAndSurvivePartialCollection) {
  const uint32_t n = 100000;
  // The multiplier is odd, so the wrapping 32-bit product differs for each i.
  auto key = [](uint32_t i) { return hob_id_finish(i * 2654435761u + 17u); };
  hob_begin_frame(ctx, 0.016f);
  for (uint32_t i = 0; i < n; ++i) *static_cast<uint32_t*>(hob_state(ctx, key(i), 4)) = i;
  hob_end_frame(ctx);
  EXPECT_EQ(hob_state_count(ctx), static_cast<int32_t>(n));
  // This is n / capacity <= NUM / DEN multiplied out, which avoids integer division.
  EXPECT_GE(ctx->state.capacity * HOB_STATE_LOAD_NUM, n * HOB_STATE_LOAD_DEN);
  // Keep every third id alive; the rest go at the check of frame 60, which shifts probe runs.
  for (int f = 1; f <= 60; ++f) {
    hob_begin_frame(ctx, 0.016f);
    for (uint32_t i = 0; i < n; i += 3) (void)hob_state(ctx, key(i), 4);
    hob_end_frame(ctx);
  }
  // Multiples of 3 below 100000 run from 0 to 99999, which makes 33334, the same as (n + 2) / 3.
  EXPECT_EQ(hob_state_count(ctx), static_cast<int32_t>((n + 2) / 3));
  for (uint32_t i = 0; i < n; ++i) {
    hob_state_entry* e = hob_state_find(ctx, key(i));
    if (i % 3 == 0) {
      ASSERT_NE(e, nullptr) << i;
      // The stored index shows that the lookup found this key's own entry and not a neighbour's.
      ASSERT_EQ(*static_cast<uint32_t*>(e->storage), i);
    } else {
      ASSERT_EQ(e, nullptr) << i;
    }
  }
}

TEST_F(StateTest, EntryPointersStayValidWhileTheTableGrows) {
  hob_begin_frame(ctx, 0.016f);
  // A caller may hold an entry pointer across inserts: 4998 more entries are added before the
  // address is compared.
  hob_state_entry* first = hob_state_entry_get(ctx, 1);
  for (uint32_t i = 2; i < 5000; ++i) (void)hob_state_entry_get(ctx, i);
  EXPECT_EQ(hob_state_find(ctx, 1), first);
  hob_end_frame(ctx);
}

}  // namespace
}  // namespace hob_test
