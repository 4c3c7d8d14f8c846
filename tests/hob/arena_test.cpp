// Frame arena: alignment, zero fill, lifetime, the address-limit rule and formatting.
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>

#include "hob_fixture.h"

namespace hob_test {
namespace {

class ArenaTest : public HobTest {};

TEST_F(ArenaTest, AlignedZeroFilledAndReusedNextFrame) {
  const size_t sizes[] = {0, 1, 15, 16, 17, 1000, 70000, 200000, 3};
  void* first[9];
  hob_begin_frame(ctx, 0.016f);
  for (int i = 0; i < 9; ++i) {
    auto* p = static_cast<unsigned char*>(hob_arena_alloc(ctx, sizes[i]));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    for (size_t j = 0; j < sizes[i]; ++j) ASSERT_EQ(p[j], 0);
    std::memset(p, 0xFF, sizes[i]);
    first[i] = p;
  }
  hob_end_frame(ctx);
  hob_begin_frame(ctx, 0.016f);
  for (int i = 0; i < 9; ++i) {
    auto* p = static_cast<unsigned char*>(hob_arena_alloc(ctx, sizes[i]));
    EXPECT_EQ(p, first[i]);  // same sequence, same memory: nothing new allocated
    for (size_t j = 0; j < sizes[i]; ++j) ASSERT_EQ(p[j], 0);
  }
  hob_end_frame(ctx);
}

TEST_F(ArenaTest, SizesNearTheAddressLimitReturnNull) {
  const size_t sizes[] = {SIZE_MAX,
                          SIZE_MAX - 1,
                          SIZE_MAX - 15,
                          SIZE_MAX - 16,
                          static_cast<size_t>(PTRDIFF_MAX),
                          static_cast<size_t>(PTRDIFF_MAX) - 8};
  for (size_t s : sizes) EXPECT_EQ(hob_arena_alloc(ctx, s), nullptr) << s;
  EXPECT_NE(hob_arena_alloc(ctx, 64), nullptr);  // the arena still works
}

TEST_F(ArenaTest, FrameAllocRefusesNullContextAndZeroSize) {
  EXPECT_EQ(hob_frame_alloc(nullptr, 8), nullptr);
  EXPECT_EQ(hob_frame_alloc(ctx, 0), nullptr);
  EXPECT_NE(hob_frame_alloc(ctx, 8), nullptr);
  EXPECT_NE(hob_arena_alloc(ctx, 0), nullptr);  // never null for sizes that fit
}

TEST_F(ArenaTest, StringCopies) {
  EXPECT_STREQ(hob_arena_strdup(ctx, "hello"), "hello");
  EXPECT_STREQ(hob_arena_strdup(ctx, nullptr), "");
  EXPECT_STREQ(hob_arena_strndup(ctx, "hello", 3), "hel");
  EXPECT_STREQ(hob_arena_strndup(ctx, "hello", -1), "hello");
  EXPECT_STREQ(hob_arena_strndup(ctx, "hi", 10), "hi");  // stops at the zero byte
  EXPECT_STREQ(hob_arena_strndup(ctx, "hello", 0), "");
}

TEST_F(ArenaTest, FormattingKeepsOutsideTextLiteral) {
  EXPECT_STREQ(hob_fmt(ctx, "%d rows in %s", 12, "t"), "12 rows in t");
  const char* outside = "%s%n%x";  // must never act as a format
  EXPECT_STREQ(hob_fmt(ctx, "%s", outside), "%s%n%x");
  std::string big(100000, 'z');
  EXPECT_EQ(std::string(hob_fmt(ctx, "<%s>", big.c_str())), "<" + big + ">");
  // A conversion that fails gives null: a wide character the C locale cannot encode.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(hob_fmt(ctx, "%ls", L"\u00e9"), nullptr);
}

}  // namespace
}  // namespace hob_test
