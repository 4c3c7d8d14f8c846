// A line of 800 characters (a generated SELECT of many columns) drawn through the software
// raster: scrolled to its end and to its middle, the visible columns of the line have ink, as a
// read-only editor's and a short line's do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor_glyph_fixture.h"

namespace {

using hob_test::GlyphEditor;

std::string LongSelect() {
  std::string line = "SELECT ";
  for (int i = 0; line.size() < 800; ++i)
    line += "t.col_" + std::to_string(i) + " AS c" + std::to_string(i) + ", ";
  line.resize(800);
  return line;
}

class LongLine : public GlyphEditor {
 protected:
  // Share of the text area's columns with ink on the first line, and whether both halves have
  // some: a pixel inks when it differs from the same column two lines further down (no text).
  double Inked(const std::vector<uint8_t>& px, bool* both_halves) {
    hob_rect r = Area();
    float line_h = LineHeight();
    int top = static_cast<int>(r.y + 6), bottom = static_cast<int>(r.y + 6 + line_h);
    int below = static_cast<int>(r.y + 6 + 2.5f * line_h);
    int x0 = static_cast<int>(r.x) + 12, x1 = static_cast<int>(r.x + r.w) - 12;
    int mid = (x0 + x1) / 2, inked = 0;
    bool left = false, right = false;
    for (int x = x0; x < x1; x++) {
      for (int y = top; y < bottom; y++) {
        if (Distance(At(px, x, y), At(px, x, below)) > 90) {
          ++inked;
          (x < mid ? left : right) = true;
          break;
        }
      }
    }
    *both_halves = left && right;
    return static_cast<double>(inked) / (x1 - x0);
  }
  void CaretAt(int32_t offset) {
    hob_editor_set_selection(ctx, "e", offset, offset);
    Frames(4);
  }
};

TEST_F(LongLine, ItsEndAndItsMiddleAreDrawnAtAnyScroll) {
  std::string line = LongSelect();
  std::memcpy(buffer.data(), line.data(), line.size());
  opts.font_size = 14;
  for (bool read_only : {false, true}) {
    opts.read_only = read_only;
    Frames(2);
    for (int32_t at : {800, 400, 0}) {
      CaretAt(at);
      ASSERT_GT(State()->scroll_x, at == 0 ? -1.0f : 100.0f) << "at " << at;
      bool halves = false;
      double share = Inked(Pixels(), &halves);
      EXPECT_GT(share, 0.3) << "caret at " << at << (read_only ? " (read-only)" : "");
      EXPECT_TRUE(halves) << "caret at " << at << (read_only ? " (read-only)" : "");
    }
  }
}

}  // namespace
