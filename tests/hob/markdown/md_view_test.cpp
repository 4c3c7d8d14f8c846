// The markdown view built into real frames with the embedded fonts: what it draws (the text tap),
// where, and which ids it lays out.
#include <gtest/gtest.h>

#include <string>

#include "hob/core/hob_text.h"
#include "hob/markdown/hob_markdown.h"
#include "hob/widgets/widget_fixture.h"

namespace {

class MdView : public hob_test::WidgetTest {
 protected:
  MdView() {
    hob_load_embedded_fonts(ctx);
    UseTextStep(ctx);
  }
  hob_markdown_result Show(const std::string& text, hob_markdown_opts o = {}, int frames = 2) {
    if (o.width.mode == 0) o.width = {HOB_SIZE_FIXED, 600};
    hob_markdown_result r{};
    for (int i = 0; i < frames; i++)
      Frame([&] { r = hob_markdown(ctx, "answer", text.c_str(), &o); });
    return r;
  }
  const hob_test::TapItem* Find(const std::string& text) const {
    for (const auto& t : taps)
      if (t.text == text) return &t;
    return nullptr;
  }
  float SizeOf(const std::string& text) const {
    const hob_test::TapItem* t = Find(text);
    return t ? t->size : -1.0f;
  }
  int Count(const std::string& text) const {
    int n = 0;
    for (const auto& t : taps) n += t.text == text;
    return n;
  }
  // Id of a block under the view ("code0", "table0", "##task3" ...).
  uint32_t Under(const char* name) {
    hob_begin_frame(ctx, 0.0f);
    hob_push_id(ctx, "answer");
    uint32_t id = hob_id(ctx, name);
    hob_pop_id(ctx);
    hob_end_frame(ctx);
    return id;
  }
  bool Laid(const char* name) { return hob_rect_of(ctx, Under(name)).known; }
};

TEST_F(MdView, Headings) {
  const struct {
    const char* text;
    const char* shown;
    float size;
  } cases[] = {
      {"# a", "a", 28},     {"#a", "#a", 13},    {"####### a", "####### a", 13},
      {"## b ##", "b", 22}, {"a\n---", "a", 22}, {"a\n===", "a", 28},
      {"a\n***", "a", 13},  {"a\n-", "a", 22},   {"##### e", "e", 13},
  };
  for (const auto& c : cases) {
    Show(c.text);
    EXPECT_EQ(SizeOf(c.shown), c.size) << c.text;
  }
  // While streaming a lone "=" under a paragraph is held back.
  hob_markdown_opts s{};
  s.streaming = 1;
  Show("a\n=", s);
  EXPECT_EQ(SizeOf("a"), 13);
  EXPECT_FALSE(Find("="));
}

TEST_F(MdView, ListsAndParagraphs) {
  Show("x\n2. y");
  EXPECT_TRUE(Find("x 2. y"));  // "2." continues the paragraph
  Show("x\n1. y");
  EXPECT_TRUE(Find("x"));
  EXPECT_TRUE(Find("1."));
  EXPECT_TRUE(Find("y"));
  Show("- a\n - b");
  ASSERT_TRUE(Find("a") && Find("b"));
  EXPECT_GT(Find("b")->rect.x, Find("a")->rect.x);  // nested inside the first item
  Show("- a\n- b");
  float tight = Find("b")->rect.y - Find("a")->rect.y;
  Show("- a\n\n- b");
  float loose = Find("b")->rect.y - Find("a")->rect.y;
  EXPECT_FLOAT_EQ(loose - tight, 6.0f);  // 10k against 4k at size 13
  Show("1. a\n2. b\n\n10) c");
  EXPECT_TRUE(Find("2."));
  EXPECT_TRUE(Find("10)"));  // another delimiter starts a list of its own
}

TEST_F(MdView, CodeBlocksAndQuotes) {
  Show("````\na\n```\n~~~\nb\n````\nafter");
  EXPECT_TRUE(Laid("code0"));
  EXPECT_FALSE(Laid("code1"));
  EXPECT_EQ(SizeOf("after"), 13);
  Show("```" + std::string(24, 'a') + "\nx\n```");
  EXPECT_TRUE(Find("text"));  // the header names the language
  Show("```" + std::string(22, 'A') + "Z\nx\n```");
  EXPECT_TRUE(Find(std::string(22, 'a') + "z"));
  Show("\tcode line");
  EXPECT_TRUE(Laid("code0"));
  Show(std::string(13, '>') + " # h");
  EXPECT_EQ(SizeOf("# h"), 13);  // flattened: one plain paragraph
  Show(std::string(12, '>') + " # h");
  EXPECT_EQ(SizeOf("h"), 28);
  Show("> q\nlazy\n\nout");
  EXPECT_TRUE(Find("q lazy"));
  EXPECT_TRUE(Find("out"));
}

TEST_F(MdView, TaskClickIsReportedNotApplied) {
  const std::string text = "- [x] a";
  Show(text);
  uint32_t box = Under("##task3") ^ 0xC0EC0001u;
  Move(Rect(box));
  Show(text, {}, 1);
  Down();
  Show(text, {}, 1);
  Up();
  hob_markdown_result r = Show(text, {}, 1);
  EXPECT_EQ(r.task_offset, 3);
  EXPECT_EQ(r.task_line, 1);
  EXPECT_EQ(r.task_checked, 0);
  EXPECT_EQ(text, "- [x] a");
  r = Show(text, {}, 1);
  EXPECT_EQ(r.task_offset, -1);
}

TEST_F(MdView, Tables) {
  Show("|h1|h2|\n|-|:-:|\n|1|2|3|");
  ASSERT_TRUE(Laid("table0"));
  EXPECT_TRUE(Find("2"));
  EXPECT_FALSE(Find("3"));
  ASSERT_TRUE(Find("2"));
  float centred = Find("2")->rect.x;
  Show("|h1|h2|\n|-|-|\n|1|2|");
  ASSERT_TRUE(Find("2"));
  EXPECT_GT(centred, Find("2")->rect.x + 100);  // centred in the wide column, not at its start

  hob_markdown_opts s{};
  s.streaming = 1;
  // A table shows its header cells one by one; a paragraph shows the row as one text.
  Show("|a|b|", s);
  EXPECT_TRUE(Find("a") && Find("b"));
  Show("|a|b|\n|--", s);
  EXPECT_TRUE(Find("a") && Find("b"));
  EXPECT_FALSE(Find("|--"));
  Show("|a|b|\n|-|");
  EXPECT_TRUE(Find("|a|b| |-|"));
  Show("|a|b|");
  EXPECT_TRUE(Find("|a|b|"));

  // A narrow view shrinks long columns down to max(120k, header width), never below.
  hob_markdown_opts narrow{};
  narrow.width = {HOB_SIZE_FIXED, 300};
  std::string longcell(80, 'w');
  Show("|a|b|c|\n|-|-|-|\n|" + longcell + "|" + longcell + "|" + longcell + "|", narrow);
  ASSERT_TRUE(Find("a") && Find("b") && Find("c"));
  EXPECT_NEAR(Find("b")->rect.x - Find("a")->rect.x, 120.0f, 0.5f);
  EXPECT_NEAR(Find("c")->rect.x - Find("b")->rect.x, 120.0f, 0.5f);
}

TEST_F(MdView, LongWordSplitsBetweenCharacters) {
  hob_markdown_opts o{};
  o.width = {HOB_SIZE_FIXED, 100};
  std::string word;
  for (int i = 0; i < 30; i++) word += "\xC3\xA9";
  Show(word, o);
  int pieces = 0;
  size_t total = 0;
  for (const auto& t : taps) {
    pieces++;
    total += t.text.size();
    EXPECT_EQ(t.text.size() % 2, 0u);
    EXPECT_EQ(static_cast<unsigned char>(t.text[0]), 0xC3u);
    EXPECT_LE(t.rect.w, 100.5f);
  }
  EXPECT_GT(pieces, 1);
  EXPECT_EQ(total, word.size());
}

TEST_F(MdView, LinkTooltipsAndTargets) {
  const std::string text = "[go](https://a.b/c) and https://x.y/z and www.w.org";
  Show(text);
  ASSERT_TRUE(Find("go"));
  Move(Find("go")->rect);
  hob_markdown_result r{};
  for (int i = 0; i < 4; i++) r = Show(text, {}, 1);
  ASSERT_TRUE(r.hovered_link);
  EXPECT_STREQ(r.hovered_link, "https://a.b/c");
  EXPECT_FALSE(Find("https://a.b/c"));  // no tooltip before the hover delay
  for (int i = 0; i < 3; i++)
    Frame([&] { hob_markdown(ctx, "answer", text.c_str(), nullptr); }, 0.3f);
  EXPECT_TRUE(Find("https://a.b/c"));  // the tooltip after the delay

  Move(Find("https://x.y/z")->rect);
  for (int i = 0; i < 4; i++)
    Frame([&] { r = hob_markdown(ctx, "answer", text.c_str(), nullptr); }, 0.3f);
  ASSERT_TRUE(r.hovered_link);
  EXPECT_STREQ(r.hovered_link, "https://x.y/z");
  EXPECT_EQ(Count("https://x.y/z"), 1);  // the link text only: autolinks get no tooltip

  Move(Find("www.w.org")->rect);
  for (int i = 0; i < 2; i++) r = Show(text, {}, 1);
  ASSERT_TRUE(r.hovered_link);
  EXPECT_STREQ(r.hovered_link, "http://www.w.org");
  Down();
  Show(text, {}, 1);
  Up();
  r = Show(text, {}, 1);
  ASSERT_TRUE(r.clicked_link);
  EXPECT_STREQ(r.clicked_link, "http://www.w.org");
}

}  // namespace

namespace {

TEST_F(MdView, InvalidColourTokenHidesEverything) {
  hob_markdown_opts o{};
  o.color = HOB_TOKEN(99);
  Show("# a\n\n- b `c`\n\n> d\n\n|x|y|\n|-|-|\n|1|2|", o);
  const hob_draw_list* dl = hob_get_draw_list(ctx);
  // Nothing visible: the faded view may draw nothing at all.
  for (int32_t i = 0; i < dl->vertex_count; i++) {
    ASSERT_EQ(dl->vertices[i].fill[3], 0) << i;
    ASSERT_EQ(dl->vertices[i].border[3], 0) << i;
  }
  o.color = 0xFF336699u;
  Show("# a", o);
  EXPECT_TRUE(Find("a"));
}

TEST_F(MdView, FitWidthAndPreviousHeight) {
  hob_markdown_opts o{};
  o.fit = 1;
  o.width = {HOB_SIZE_FIT, 0};
  hob_markdown_result r = Show("short\n\nlonger line here", o, 3);
  hob_rect view = Rect(hob_id(ctx, "answer"));
  ASSERT_TRUE(Find("longer line here"));
  EXPECT_NEAR(view.w, Find("longer line here")->rect.w, 1.0f);
  EXPECT_GT(r.previous_height, 0.0f);
  // A code block reports its widest line plus 42.
  r = Show("```\nabc\n```", o, 3);
  view = Rect(hob_id(ctx, "answer"));
  float mono = hob_text_measure_raw(ctx, hob_font_resolve(ctx, HOB_FONT_MONO), 13, "abc", 3, 1).w;
  EXPECT_NEAR(view.w, mono + 42.0f, 1.0f);
}

}  // namespace
