// The code painter: line layout, line numbers, tab advance and lines of any number of tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../hob_fixture.h"
#include "hob/core/hob_text.h"
#include "hob/editor/hob_code.h"

namespace {

struct TapLog {
  std::vector<std::string> texts;
  std::vector<hob_rect> rects;
};
void Tap(void* user, const hob_text_tap_info* info) {
  auto* log = static_cast<TapLog*>(user);
  log->texts.emplace_back(info->text, static_cast<size_t>(info->len));
  log->rects.push_back(info->rect);
}

class CodePaint : public hob_test::HobTest {
 protected:
  // Paints text in the given language on a 600 x 400 node at (10, 20); returns the tapped texts.
  TapLog Paint(const std::string& text, const char* lang, bool numbers) {
    hob_load_embedded_fonts(ctx);
    TapLog log;
    hob_set_text_tap(ctx, Tap, &log);
    hob_begin_frame(ctx, 1.0f / 60.0f);
    hob_code_paint_data d{};
    d.text = text.data();
    d.length = static_cast<int32_t>(text.size());
    hob_code_lang(&d.language, lang);
    d.line_numbers = numbers;
    d.font_size = 13;
    d.line_height = 20;
    d.gutter_width = numbers ? 40 : 0;
    d.padding = 8;
    for (uint32_t& c : d.colors) c = 0xFF808080u;
    hob_node node{};
    node.x = 10;
    node.y = 20;
    node.w = 600;
    node.h = 400;
    hob_code_paint(ctx, &node, &d);
    hob_end_frame(ctx);
    hob_set_text_tap(ctx, nullptr, nullptr);
    return log;
  }
};

TEST_F(CodePaint, DrawsTokensPerLineWithNumbersEndingLeftOfTheCode) {
  TapLog log = Paint("select 1\n\tx\n", "sql", true);
  // "1", "select", "1", "2", "x": the trailing empty line is not drawn, blanks draw nothing.
  ASSERT_EQ(log.texts, (std::vector<std::string>{"1", "select", "1", "2", "x"}));
  float code_x = 10 + 8 + 40;
  EXPECT_FLOAT_EQ(log.rects[1].x, code_x);
  EXPECT_NEAR(log.rects[0].x + log.rects[0].w, code_x - 16, 0.5f);
  EXPECT_GT(log.rects[3].y, log.rects[0].y + 15);  // the second line is one line lower
  hob_text_size four = hob_text_measure(ctx, HOB_FONT_MONO, 13, "    ", 4);
  EXPECT_NEAR(log.rects[4].x, code_x + four.w, 0.5f);  // a tab advances four spaces
}

TEST_F(CodePaint, PlainLanguageDrawsWholeLinesAndLongLinesDrawEveryToken) {
  TapLog plain = Paint("a (b) c", "text", false);
  EXPECT_EQ(plain.texts, (std::vector<std::string>{"a (b) c"}));
  // With no clip (outside a render pass) all of a line counts as shown: 400 tokens, the last
  // one last and right of the others.
  std::string many;
  for (int i = 0; i < 200; ++i) many += "a,";
  TapLog all = Paint(many, "sql", false);
  ASSERT_EQ(all.texts.size(), 400u);
  EXPECT_EQ(all.texts.back(), ",");
  EXPECT_GT(all.rects.back().x, all.rects[398].x);
}

}  // namespace
