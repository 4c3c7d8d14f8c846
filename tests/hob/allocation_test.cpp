// All memory goes through the context's allocator: a steady frame asks it for nothing, and
// destroy gives everything back.
#include <cstdlib>
#include <string>

#include "hob_fixture.h"

namespace hob_test {
namespace {

// The tests hand the context an allocator that counts its calls, then run frames that touch state,
// animation, arena, clipboard and input. After a few warm-up frames the counts must stand still,
// and after destroy no block may be live. The counts reach the callbacks through the user pointer,
// so a Counts must outlive the context that uses it.
struct Counts {
  long allocs = 0, reallocs = 0, frees = 0;
  long live = 0;
  long calls() const { return allocs + reallocs + frees; }
};

void* CountAlloc(size_t size, void* user) {
  auto* c = static_cast<Counts*>(user);
  c->allocs++;
  c->live++;
  return std::malloc(size);
}
void* CountRealloc(void* p, size_t size, void* user, size_t) {
  auto* c = static_cast<Counts*>(user);
  // A resized block is still one block, so live stays as it is; this is right as long as p is not
  // null.
  c->reallocs++;
  return std::realloc(p, size);
}
void CountFree(void* p, void* user) {
  auto* c = static_cast<Counts*>(user);
  // Freeing null releases nothing, so it must not lower live.
  if (!p) return;
  c->frees++;
  c->live--;
  std::free(p);
}

const char* Clip(void*) { return "line\r\nline"; }

// One frame of the kind a screen builds: per-id state, animations, arena text and input.
void SteadyFrame(hob_ctx* ctx) {
  hob_input_mouse_move(ctx, 120, 80);
  hob_input_mouse_button(ctx, 0, 1);
  hob_input_mouse_button(ctx, 0, 0);
  hob_input_key(ctx, HOB_KEY_DOWN, 1, 0);
  hob_input_text(ctx, "typed");
  hob_input_scroll(ctx, 0, -1);
  (void)hob_input_drop_file(ctx, "/some/dropped/file.sql", 10, 10);
  hob_begin_frame(ctx, 1.0f / 60.0f);
  for (int i = 0; i < 300; ++i) {
    hob_push_id_int(ctx, i);
    // The pushed index makes the same label a different id in each row, and the XORs below give
    // the row's two animations keys of their own.
    uint32_t id = hob_id(ctx, "row");
    *static_cast<int*>(hob_state(ctx, id, sizeof(int))) += 1;
    (void)hob_state_float(ctx, id ^ 0x51u, i % 2, 0.065f);
    (void)hob_animate(ctx, id ^ 0x52u, static_cast<float>(i % 7), 0.14f, 0.0f);
    hob_pop_id(ctx);
  }
  for (int i = 0; i < 40; ++i) (void)hob_fmt(ctx, "row %d of %s", i, "table");
  (void)hob_arena_alloc(ctx, 100000);
  (void)hob_arena_strdup(ctx, "label");
  (void)hob_clipboard_get(ctx);
  (void)hob_key_consume(ctx, HOB_KEY_DOWN, 0);
  hob_end_frame(ctx);
}

TEST(AllocationTest, ThousandIdenticalFramesAllocateNothing) {
  Counts counts;
  hob_allocator a = {CountAlloc, CountRealloc, CountFree, &counts};
  hob_ctx* ctx = hob_ctx_create_ex(1, HOB_ACCENT_BLUE, &a);
  ASSERT_NE(ctx, nullptr);
  hob_platform p = {};
  p.clipboard_get = Clip;
  hob_set_platform(ctx, &p);
  for (int i = 0; i < 5; ++i) SteadyFrame(ctx);
  // Proves that the allocator is in use; otherwise the unchanged counts below would mean nothing.
  EXPECT_GT(counts.calls(), 0);
  Counts before = counts;
  for (int i = 0; i < 1000; ++i) SteadyFrame(ctx);  // passes 16 collection checks
  // The three counts are compared one by one, since an allocation and a free in the same frame
  // would cancel out in live.
  EXPECT_EQ(counts.allocs, before.allocs);
  EXPECT_EQ(counts.reallocs, before.reallocs);
  EXPECT_EQ(counts.frees, before.frees);
  hob_ctx_destroy(ctx);
  EXPECT_EQ(counts.live, 0);
}

TEST(AllocationTest, CreateDestroyReturnsEverything) {
  Counts counts;
  hob_allocator a = {CountAlloc, CountRealloc, CountFree, &counts};
  for (int dark = 0; dark < 2; ++dark) {
    hob_ctx* ctx = hob_ctx_create_ex(dark, 3, &a);
    ASSERT_NE(ctx, nullptr);
    SteadyFrame(ctx);
    hob_ctx_destroy(ctx);
    EXPECT_EQ(counts.live, 0);
  }
  hob_ctx* plain = hob_ctx_create(0, 0);  // default allocator; LeakSanitizer checks it
  ASSERT_NE(plain, nullptr);
  SteadyFrame(plain);
  hob_ctx_destroy(plain);
}

void* FailingAlloc(size_t, void*) { return nullptr; }

TEST(AllocationTest, CreateReturnsNullWhenTheContextCannotBeAllocated) {
  // The user pointer is null, so a failed create must neither resize a block nor free one that is
  // not null.
  hob_allocator a = {FailingAlloc, CountRealloc, CountFree, nullptr};
  EXPECT_EQ(hob_ctx_create_ex(0, 0, &a), nullptr);
}

TEST(AllocationDeathTest, OutOfMemoryStops) {
  EXPECT_DEATH(hob_out_of_memory(), "hob: out of memory");
}

}  // namespace
}  // namespace hob_test
