// Shaping and bidi with DejaVu Sans as the fallback: visual order against FriBidi's own, one
// cluster for a combining mark, and the plain-text flag's logical order.
#include <fribidi.h>

#include <fstream>
#include <string>
#include <vector>

#include "text_fixture.h"

namespace hob_test {
namespace {

class BidiTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    dejavu.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(dejavu.empty()) << "fonts-dejavu-core is missing; run scripts/setup";
    int32_t f = hob_font_add(ctx, dejavu.data(), static_cast<int32_t>(dejavu.size()), 0);
    ASSERT_GE(f, HOB_FONT_NUMBER_BASE);
    ASSERT_EQ(hob_font_add_fallback(ctx, hob_embedded_font(ctx, 0), f), 1);
  }

  // Byte offsets of the drawn glyphs from left to right, seen through the glyph-colour hook.
  std::vector<int32_t> DrawnOrder(const std::string& text) {
    std::vector<int32_t> bytes;
    hob_text_draw_desc d{};
    d.size = 13;
    d.color = 0xFFFFFFFF;
    d.text = text.data();
    d.len = static_cast<int32_t>(text.size());
    d.glyph_color = [](void* data, int32_t byte, uint32_t c) {
      static_cast<std::vector<int32_t>*>(data)->push_back(byte);
      return c;
    };
    d.glyph_color_data = &bytes;
    rec.vertices.clear();
    Begin();
    hob_text_draw_ex(ctx, &d);
    hob_end_frame(ctx);
    return bytes;
  }

  std::vector<uint8_t> dejavu;
};

TEST_F(BidiTest, MixedTextDrawsInFriBidisVisualOrder) {
  const std::string text = "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123";  // "abc שלום 123"
  // FriBidi's own visual order of the code points, as byte offsets.
  std::vector<uint32_t> cps;
  std::vector<int32_t> starts;
  for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
    uint32_t cp = 0;
    starts.push_back(i);
    i += hob_utf8_decode(text.data() + i, static_cast<int32_t>(text.size()) - i, &cp);
    cps.push_back(cp);
  }
  std::vector<FriBidiStrIndex> v2l(cps.size());
  std::vector<FriBidiChar> visual(cps.size());
  FriBidiParType base = FRIBIDI_PAR_ON;
  ASSERT_TRUE(fribidi_log2vis(cps.data(), static_cast<FriBidiStrIndex>(cps.size()), &base,
                              visual.data(), nullptr, v2l.data(), nullptr));
  std::vector<int32_t> want;
  for (FriBidiStrIndex l : v2l) {
    if (cps[static_cast<size_t>(l)] != ' ') want.push_back(starts[static_cast<size_t>(l)]);
  }
  std::vector<int32_t> got;
  for (int32_t b : DrawnOrder(text)) {
    if (text[static_cast<size_t>(b)] != ' ') got.push_back(b);
  }
  EXPECT_EQ(got, want);
  // "abc 123 םולש": the number joins the right-to-left run; the Hebrew letters, from the
  // fallback font, run right to left.
  EXPECT_EQ(got, (std::vector<int32_t>{0, 1, 2, 13, 14, 15, 10, 8, 6, 4}));
}

TEST_F(BidiTest, ACombiningMarkIsOneClusterAndPlainTextIsLogical) {
  const std::string text = "e\xCC\x81x";  // e + U+0301, then x
  const hob_glyph_run* run =
      hob_text_layout_line(ctx, 0, 13, text.data(), static_cast<int32_t>(text.size()), 0, 0);
  ASSERT_GE(run->count, 2);
  EXPECT_EQ(run->glyphs[0].byte, 0);
  EXPECT_EQ(run->glyphs[0].byte_end, 3);
  for (int32_t i = 0; i + 1 < run->count; ++i) EXPECT_EQ(run->glyphs[i].byte, 0);
  EXPECT_EQ(run->glyphs[run->count - 1].byte, 3);

  // Under the plain-text flag: one glyph per code point, in logical order, for both texts.
  hob_set_plain_text(ctx, 1);
  run = hob_text_layout_line(ctx, 0, 13, text.data(), static_cast<int32_t>(text.size()), 0, 0);
  ASSERT_EQ(run->count, 3);
  EXPECT_EQ(run->glyphs[0].byte, 0);
  EXPECT_EQ(run->glyphs[1].byte, 1);
  EXPECT_EQ(run->glyphs[2].byte, 3);
  const std::string mixed = "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123";
  std::vector<int32_t> order = DrawnOrder(mixed);
  std::vector<int32_t> logical = {0, 1, 2, 4, 6, 8, 10, 13, 14, 15};
  std::vector<int32_t> drawn;
  for (int32_t b : order) {
    if (mixed[static_cast<size_t>(b)] != ' ') drawn.push_back(b);
  }
  EXPECT_EQ(drawn, logical);
  hob_set_plain_text(ctx, 0);
}

// Code points the primary font lacks come from the first fallback that has them, glyph by glyph,
// on the simple path too.
TEST_F(BidiTest, EachCodePointFallsBackOnItsOwn) {
  const std::string text =
      "a\xE2\x98\x83"
      "b";  // "a☃b": Inter has no snowman
  const hob_glyph_run* run =
      hob_text_layout_line(ctx, 0, 13, text.data(), static_cast<int32_t>(text.size()), 0, 0);
  ASSERT_EQ(run->count, 3);
  EXPECT_EQ(run->glyphs[0].font, hob_embedded_font(ctx, 0));
  EXPECT_EQ(run->glyphs[1].font, hob_embedded_font(ctx, 0) + 5);  // DejaVu, added after the five
  EXPECT_NE(run->glyphs[1].glyph, 0u);
  EXPECT_EQ(run->glyphs[2].font, hob_embedded_font(ctx, 0));
}

// Direction 3 (and 0) takes the first strong character; 1 and 2 force the base direction.
TEST_F(BidiTest, TheBaseDirectionComesFromTheFirstStrongCharacter) {
  const std::string text = "\xD7\xA9\xD7\x9C abc";  // "של abc": first strong is Hebrew
  auto order = [&](int32_t direction) {
    const hob_glyph_run* run = hob_text_layout_line(
        ctx, 0, 13, text.data(), static_cast<int32_t>(text.size()), 0, direction);
    std::vector<int32_t> bytes;
    for (int32_t i = 0; i < run->count; ++i) {
      if (text[static_cast<size_t>(run->glyphs[i].byte)] != ' ')
        bytes.push_back(run->glyphs[i].byte);
    }
    return bytes;
  };
  const std::vector<int32_t> rtl = {5, 6, 7, 2, 0};  // "abc לש"
  const std::vector<int32_t> ltr = {2, 0, 5, 6, 7};  // "לש abc"
  EXPECT_EQ(order(HOB_TEXT_DIR_AUTO), rtl);
  EXPECT_EQ(order(HOB_TEXT_DIR_INHERIT), rtl);
  EXPECT_EQ(order(HOB_TEXT_DIR_RTL), rtl);
  EXPECT_EQ(order(HOB_TEXT_DIR_LTR), ltr);
}

TEST_F(BidiTest, MeasuringAndDrawingAgreeOnShapedText) {
  const std::string text = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc";
  hob_text_size s = hob_text_measure(ctx, 0, 13, text.data(), -1);
  const hob_glyph_run* run =
      hob_text_layout_line(ctx, 0, 13, text.data(), static_cast<int32_t>(text.size()), 0, 0);
  EXPECT_FLOAT_EQ(s.w, run->width);
  EXPECT_GT(s.w, 0);
}

}  // namespace
}  // namespace hob_test
