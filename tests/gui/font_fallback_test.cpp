// The system fonts handed to gui_font_fallback at start-up reach every text role: Hebrew,
// Arabic, CJK and emoji lay out with real glyphs (no notdef) in the grid's, the headers' and the
// editor's fonts, the Hebrew word runs right to left and the Arabic letters take joined forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/gui.h"
#include "hob/core/hob.h"
#include "hob/core/hob_text.h"
#include "hob/core/text_internal.h"

namespace {

// The Debian fonts of scripts/packages.txt that the Linux fallback list finds here.
constexpr const char* kSystemFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
};

struct Glyph {
  int32_t font;
  uint32_t glyph;
  float x;
  int32_t byte;
};

std::vector<Glyph> Layout(hob_ctx* ctx, int32_t role, const std::string& text) {
  const hob_glyph_run* run = hob_text_layout_line(
      ctx, role, 13.0f, text.data(), static_cast<int32_t>(text.size()), 0, HOB_TEXT_DIR_AUTO);
  std::vector<Glyph> out;
  for (int32_t i = 0; i < run->count; ++i)
    out.push_back(
        {run->glyphs[i].font, run->glyphs[i].glyph, run->glyphs[i].x, run->glyphs[i].byte});
  return out;
}

class FallbackFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = hob_ctx_create(1, HOB_ACCENT_NEUTRAL);
    hob_load_embedded_fonts(ctx);
    for (const char* path : kSystemFonts) {
      ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing; run scripts/setup";
      ASSERT_EQ(gui_font_fallback(ctx, path), 1) << path;
    }
  }
  void TearDown() override { hob_ctx_destroy(ctx); }
  hob_ctx* ctx = nullptr;
};

TEST_F(FallbackFonts, EveryScriptDrawsRealGlyphsInEveryTextRole) {
  const struct {
    const char* script;
    std::string text;
  } texts[] = {
      {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},             // שלום
      {"Arabic", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"},     // مرحبا
      {"CJK", "\xE6\x95\xB0\xE6\x8D\xAE\xE5\xBA\x93"},            // 数据库
      {"emoji", "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89\xE2\x9C\x85"},  // 😀🎉✅
      {"mixed", "id \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE6\x95\xB0 \xF0\x9F\x98\x80"},
  };
  for (int32_t role : {HOB_FONT_REGULAR, HOB_FONT_MEDIUM, HOB_FONT_DISPLAY, HOB_FONT_MONO}) {
    for (const auto& t : texts) {
      std::vector<Glyph> glyphs = Layout(ctx, role, t.text);
      ASSERT_FALSE(glyphs.empty()) << t.script;
      for (const Glyph& g : glyphs) {
        if (t.text[static_cast<size_t>(g.byte)] == ' ') continue;
        EXPECT_NE(g.glyph, 0u) << t.script << " in role " << role << ": notdef at byte " << g.byte;
      }
    }
  }
}

TEST_F(FallbackFonts, HebrewRunsRightToLeftAndArabicJoins) {
  // Visual order, left to right: the last logical letter first.
  std::vector<Glyph> hebrew = Layout(ctx, HOB_FONT_REGULAR, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
  ASSERT_EQ(hebrew.size(), 4u);
  for (size_t i = 0; i < hebrew.size(); ++i) EXPECT_EQ(hebrew[i].byte, 6 - 2 * int(i));
  for (size_t i = 1; i < hebrew.size(); ++i) EXPECT_GT(hebrew[i].x, hebrew[i - 1].x);

  // A letter between two others takes its medial form, not the glyph its code point maps to.
  const std::string arabic = "\xD8\xA8\xD8\xA8\xD8\xA8";  // three beh
  std::vector<Glyph> joined = Layout(ctx, HOB_FONT_REGULAR, arabic);
  ASSERT_EQ(joined.size(), 3u);
  uint32_t isolated = 0;
  int32_t font = hob_font_pick(ctx, hob_font_resolve(ctx, HOB_FONT_REGULAR), 0x0628, &isolated);
  EXPECT_EQ(joined[1].font, font);
  EXPECT_NE(joined[1].glyph, isolated);
  EXPECT_NE(joined[0].glyph, joined[1].glyph);  // final and medial forms differ
}

}  // namespace
