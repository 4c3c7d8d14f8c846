// Measuring: kerning, tabular digits, roles, no fonts, index under x, UTF-8 decoding.
#include "text_fixture.h"

namespace hob_test {
namespace {

// Compares measured widths with one another instead of with fixed pixel counts, so the
// expectations follow from the loaded fonts. The TextTest cases use the fixture's context with its
// embedded fonts, the no-fonts case builds a bare context, and the decoder case needs none.
TEST_F(TextTest, KerningTightensAV) {
  float av = Width(0, 13, "AV");
  float sum = Width(0, 13, "A") + Width(0, 13, "V");
  EXPECT_GT(av, 0);
  // The margin of 0.1 keeps float rounding from passing as kerning.
  EXPECT_LT(av, sum - 0.1f);
  // Drawing measures what it lays out.
  EXPECT_FLOAT_EQ(hob_text_draw_raw(ctx, 0, 13, "AV", 2, 0).w, av);
  EXPECT_FLOAT_EQ(hob_text_measure(ctx, 0, 13, "AV", 2).h, 13 * HOB_TEXT_LINE_HEIGHT);
}

TEST_F(TextTest, TabularDigitsAreEquallyWide) {
  float ones = hob_text_draw_raw(ctx, 0, 13, "1111", 4, 1).w;
  float zeros = hob_text_draw_raw(ctx, 0, 13, "0000", 4, 1).w;
  EXPECT_FLOAT_EQ(ones, zeros);
  // A length of -1 reads up to the NUL, here the same four digits.
  EXPECT_FLOAT_EQ(hob_text_measure_raw(ctx, 0, 13, "1111", -1, 1).w, ones);
  // Without the flag Inter's proportional 1 is narrower.
  EXPECT_LT(hob_text_draw_raw(ctx, 0, 13, "1111", 4, 0).w, ones);
}

TEST_F(TextTest, InvalidRolesMeasureAsRoleZero) {
  float regular = Width(0, 13, "Hello");
  EXPECT_GT(regular, 0);
  for (int32_t role : {-1, 9, 15, 16 + 99, 1000}) {
    SCOPED_TRACE(role);
    EXPECT_FLOAT_EQ(Width(role, 13, "Hello"), regular);
  }
  // Role 1 must differ in width, or the loop above could not tell role 0 from role 1 as the
  // fallback.
  EXPECT_NE(Width(1, 13, "Hello"), regular);  // medium is its own font
  // The role argument also takes a font number.
  EXPECT_FLOAT_EQ(Width(hob_embedded_font(ctx, 1), 13, "Hello"), Width(1, 13, "Hello"));
}

TEST(TextNoFontsTest, EverythingMeasuresZero) {
  hob_ctx* ctx = hob_ctx_create(0, 0);
  hob_text_size s = hob_text_measure(ctx, 0, 13, "Hello", -1);
  EXPECT_EQ(s.w, 0);
  EXPECT_EQ(s.h, 0);
  // Without a font even the line count is 0, whereas an empty text with fonts loaded wraps to one
  // line.
  EXPECT_EQ(hob_text_wrap(ctx, 0, 13, "Hello world", -1, 10, nullptr, 0), 0);
  EXPECT_EQ(hob_text_index_at_x(ctx, 0, 13, "Hello", -1, 100), 0);
  hob_begin_frame(ctx, 0.016f);
  hob_text_draw(ctx, 0, 13, 0, 0, 0xFFFFFFFF, "Hello", -1, 0);  // nothing, no crash
  hob_end_frame(ctx);
  hob_ctx_destroy(ctx);
}

TEST_F(TextTest, MultilineMeasuresTheWidestLine) {
  hob_text_size s{};
  // The widest line is in the middle, so measuring just the first or last one would fail.
  hob_text_measure_multiline(&s, ctx, 0, 13, "ab\nabcdef\nabc", -1);
  EXPECT_FLOAT_EQ(s.w, Width(0, 13, "abcdef"));
  EXPECT_FLOAT_EQ(s.h, 3 * 13 * HOB_TEXT_LINE_HEIGHT);
}

TEST_F(TextTest, IndexAtXPicksTheFirstCharacterWhoseMiddleIsRight) {
  const char* text = "a\xC3\xA9\xE2\x82\xAC";  // "aé€": offsets 0, 1, 3; length 6
  float a = Width(0, 13, "a");
  // Prefix widths give the character edges, so the middle of "é" lies at (a + ae) / 2: just left
  // of it the answer is its own offset 1, just right of it the next offset, 3.
  float ae = Width(0, 13, "a\xC3\xA9");
  float all = Width(0, 13, text);
  struct Case {
    float x;
    int32_t want;
  } cases[] = {{-5, 0},
               {0, 0},
               {a * 0.5f - 0.01f, 0},
               {a * 0.5f + 0.01f, 1},
               {(a + ae) * 0.5f - 0.01f, 1},
               {(a + ae) * 0.5f + 0.01f, 3},
               {(ae + all) * 0.5f + 0.01f, 6},
               {all + 50, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(hob_text_index_at_x(ctx, 0, 13, text, 6, c.x), c.want);
  }
}

TEST(Utf8Test, DecodesAndRejectsBadSequences) {
  struct Case {
    const char* bytes;
    int32_t len;
    uint32_t cp;
    int32_t used;
  } cases[] = {
      {"A", 1, 'A', 1},
      {"\xC3\xA9", 2, 0xE9, 2},
      {"\xE2\x82\xAC", 3, 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 4, 0x1F600, 4},
      {"\xC0\xAF", 2, 0xFFFD, 1},          // overlong "/"
      {"\xE0\x80\xAF", 3, 0xFFFD, 1},      // overlong
      {"\xED\xA0\x80", 3, 0xFFFD, 1},      // surrogate D800
      {"\xF4\x90\x80\x80", 4, 0xFFFD, 1},  // above U+10FFFF
      {"\xE2\x82", 2, 0xFFFD, 1},          // truncated
      {"\x80", 1, 0xFFFD, 1},              // lone continuation
      {"\xFF", 1, 0xFFFD, 1},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The start value shows that cp is written in each case, even for empty input, which gives 0.
    uint32_t cp = 1234;
    // A bad sequence uses one byte, so reading resumes at the next: the truncated E2 82 gives
    // U+FFFD for E2, then another for the lone 82.
    EXPECT_EQ(hob_utf8_decode(c.bytes, c.len, &cp), c.used) << c.bytes;
    EXPECT_EQ(cp, c.cp);
  }
}

}  // namespace
}  // namespace hob_test
