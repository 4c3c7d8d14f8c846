// Text with CJK and emoji glyphs from fallback fonts, drawn headless through the software raster:
// each glyph's ink is found from the pixels as it is typed, a click at the left and the right of
// it puts the caret before and after it, and a selection's drawn box covers just its glyphs.
#include <string>
#include <utility>
#include <vector>

#include "editor_glyph_fixture.h"

namespace {

using hob_test::GlyphEditor;

struct Glyph {
  const char* text;
  int start;                // byte offset
  std::pair<int, int> ink;  // first and last column of its ink, frame pixels
};

TEST_F(GlyphEditor, ClicksAndSelectionsFollowEachGlyphsOwnAdvance) {
  std::vector<Glyph> glyphs = {{"a", 0, {}},
                               {"b", 0, {}},
                               {"\xE6\x97\xA5", 0, {}},
                               {"\xE6\x9C\xAC", 0, {}},
                               {"\xE8\xAA\x9E", 0, {}},
                               {"\xF0\x9F\x98\x80", 0, {}},
                               {"c", 0, {}},
                               {"d", 0, {}}};
  Frames(2);
  hob_editor_set_selection(ctx, "e", 0, 0);
  Frames(2);
  Unfocus();
  std::vector<uint8_t> before = Pixels();
  int offset = 0;
  for (Glyph& g : glyphs) {
    SCOPED_TRACE(g.text);
    hob_set_focus(ctx, hob_id(ctx, "e") ^ HOB_EDITOR_AREA_SALT);
    Frame();
    Type(g.text);
    g.start = offset;
    offset += static_cast<int>(std::string(g.text).size());
    ASSERT_EQ(result.caret, offset);
    Unfocus();
    std::vector<uint8_t> after = Pixels();
    g.ink = Changed(before, after);
    ASSERT_GE(g.ink.first, 0) << "no ink";
    before = std::move(after);
  }
  ASSERT_EQ(std::string(buffer.data()),
            "ab\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xF0\x9F\x98\x80"
            "cd");
  for (size_t i = 1; i < glyphs.size(); i++) {
    EXPECT_GT(glyphs[i].ink.first, glyphs[i - 1].ink.second) << glyphs[i].text << " overlaps";
  }

  // A click left of a glyph's ink centre lands before it, right of it after it.
  float y = Area().y + 6 + LineHeight() / 2;
  for (const Glyph& g : glyphs) {
    SCOPED_TRACE(g.text);
    float centre = (g.ink.first + g.ink.second + 1) / 2.0f;
    float quarter = (g.ink.second + 1 - g.ink.first) / 4.0f;
    Click(centre - quarter, y);
    EXPECT_EQ(State()->core.caret, g.start);
    Click(centre + quarter, y);
    EXPECT_EQ(State()->core.caret, g.start + static_cast<int>(std::string(g.text).size()));
  }

  // Selecting the two glyphs after "ab": the selection's box holds their ink and no other.
  Unfocus();
  std::vector<uint8_t> plain = Pixels();
  hob_editor_set_selection(ctx, "e", glyphs[2].start, glyphs[4].start);
  Frames(2);
  Unfocus();
  std::pair<int, int> box = Changed(plain, Pixels());
  EXPECT_LE(box.first, glyphs[2].ink.first);
  EXPECT_GE(box.second, glyphs[3].ink.second);
  EXPECT_GT(box.first, glyphs[1].ink.second);
  EXPECT_LT(box.second, glyphs[4].ink.first);
}

}  // namespace
