// The code block laid out with the embedded fonts: the line-number gutter, the height limit and
// the header.
#include <gtest/gtest.h>

#include <string>

#include "hob/core/hob_text.h"
#include "hob/markdown/hob_markdown.h"
#include "hob/widgets/widget_fixture.h"

namespace {

// The code block is laid out with the embedded fonts inside a box of chosen width, then checked
// through its scroll state, its rectangle and the texts that were drawn. Tests change the box
// width or the options first and then show the block, which builds it in two frames before
// anything is read.
class CodeBlock : public hob_test::WidgetTest {
 protected:
  CodeBlock() {
    hob_load_embedded_fonts(ctx);
    UseTextStep(ctx);
  }
  static std::string Lines(int n) {
    std::string s;
    // The text ends in a newline, which must not count as a further line in the expected heights.
    for (int i = 0; i < n; i++) s += "x\n";
    return s;
  }
  void Show(const std::string& text, const hob_code_block_opts& o) {
    for (int i = 0; i < 2; i++) {
      Frame([&] {
        hob_box_desc box{};
        box.width = {HOB_SIZE_FIXED, box_width};
        hob_column_begin(ctx, &box);
        hob_code_block(ctx, "blk", text.c_str(), &o);
        hob_close(ctx);
      });
    }
  }
  float box_width = 240;
  uint32_t ScrollId() { return hob_id(ctx, "blk") ^ HOB_CODE_BLOCK_SCROLL_SALT; }
  const hob_scroll_state* Scroll() {
    // This looks the state up without creating it, so a null result means the block made no scroll
    // area.
    hob_state_entry* e = hob_state_find(ctx, ScrollId());
    return e ? static_cast<const hob_scroll_state*>(e->storage) : nullptr;
  }
  float Mono(const char* s, float size) {
    return hob_text_measure_raw(ctx, hob_font_resolve(ctx, HOB_FONT_MONO), size, s, -1, 1).w;
  }
};

TEST_F(CodeBlock, GutterDigits) {
  hob_code_block_opts o{};
  o.line_numbers = 1;
  o.size = 11;
  box_width = 40;  // narrower than the code, so the content width is the code node's minimum
  const struct {
    int lines;
    // The gutter grows from two digits to three at 100 lines and keeps that width at 1000.
    const char* digits;
  } cases[] = {{99, "00"}, {100, "000"}, {1000, "000"}};
  for (const auto& c : cases) {
    Show(Lines(c.lines), o);
    ASSERT_TRUE(Scroll());
    // The code node's minimum width: widest line + gutter + 40.
    EXPECT_NEAR(Scroll()->content_w, Mono("x", 11) + Mono(c.digits, 11) + 20 + 40, 0.01f)
        << c.lines;
  }
}

TEST_F(CodeBlock, MaximumHeight) {
  hob_code_block_opts o{};
  o.size = 11;
  o.max_height = 160;
  o.no_header = 1;
  Show(Lines(20), o);
  EXPECT_FLOAT_EQ(Rect(ScrollId()).h, 160.0f);
  ASSERT_TRUE(Scroll());
  // Content is 20 * 17.6 + 32 = 384, above the limit of 160. Five lines need only 120, so the
  // block shrinks to fit them.
  EXPECT_NEAR(Scroll()->content_h, 20 * 17.6f + 32, 0.01f);  // scrolls
  Show(Lines(5), o);
  EXPECT_NEAR(Rect(ScrollId()).h, 120.0f, 0.01f);
}

// The options carry over from step to step: the language stands alone, then joins a title, then
// the header is turned off.
TEST_F(CodeBlock, Header) {
  hob_code_block_opts o{};
  o.language = "sql";
  Show("select 1", o);
  EXPECT_TRUE(Tapped("sql"));
  o.title = "Query";
  Show("select 1", o);
  EXPECT_TRUE(Tapped("Query"));
  EXPECT_TRUE(Tapped("sql"));  // the chip
  o.no_header = 1;
  Show("select 1", o);
  EXPECT_FALSE(Tapped("Query"));
}

}  // namespace
