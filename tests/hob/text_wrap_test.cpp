// Wrapping against hand-made break lists, the wrap cache, and the ellipsis cut.
#include <string>
#include <vector>

#include "text_fixture.h"

namespace hob_test {
namespace {

// Wraps text at given widths and compares the resulting lines, cache counts and drawn strings with
// expected ones. Lines wraps twice, first without a buffer to learn the line count and then into a
// buffer of exactly that size, and cuts the text by the returned byte spans. The ellipsis and
// drawing tests go through TapLog instead, which collects the strings that reach the text tap.
std::vector<std::string> Lines(hob_ctx* ctx, const std::string& text, float width,
                               std::vector<hob_text_span>* out = nullptr) {
  int32_t n =
      hob_text_wrap(ctx, 0, 13, text.data(), static_cast<int32_t>(text.size()), width, nullptr, 0);
  std::vector<hob_text_span> spans(static_cast<size_t>(n));
  EXPECT_EQ(hob_text_wrap(ctx, 0, 13, text.data(), static_cast<int32_t>(text.size()), width,
                          spans.data(), n),
            n);
  std::vector<std::string> lines;
  // A span runs from start up to but not including end. A newline falls between two spans, while
  // spaces at a wrap stay in the line they end.
  for (const hob_text_span& s : spans) lines.push_back(text.substr(s.start, s.end - s.start));
  if (out) *out = spans;
  return lines;
}

TEST_F(TextTest, WrapMatchesHandMadeBreaks) {
  float word = Width(0, 13, "alpha beta");  // fits two words, not three
  using L = std::vector<std::string>;
  // An empty line between two newlines and a wholly empty text each still give one line.
  struct Case {
    std::string text;
    float width;
    L want;
  } cases[] = {
      {"alpha beta gamma", word + 1, L{"alpha beta ", "gamma"}},
      {"alpha beta gamma", 1e6f, L{"alpha beta gamma"}},
      {"alpha\nbeta gamma", 1e6f, L{"alpha", "beta gamma"}},
      {"alpha   beta", Width(0, 13, "alpha") + 1, L{"alpha   ", "beta"}},
      {"a\n\nb", 1e6f, L{"a", "", "b"}},
      {"", 100, L{""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Lines(ctx, c.text, c.width), c.want);
  }
  // Trailing spaces do not count toward the width.
  std::vector<hob_text_span> spans;
  Lines(ctx, "alpha   beta", Width(0, 13, "alpha") + 1, &spans);
  // The first span covers "alpha   " with its three spaces, yet its width is that of "alpha"
  // alone.
  EXPECT_FLOAT_EQ(spans[0].width, Width(0, 13, "alpha"));
}

TEST_F(TextTest, AnOverLongWordSplitsAtCharacterBoundaries) {
  // Each "é" takes two bytes, so a split at an odd byte offset would break a character.
  std::string word = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // six "é"
  float two = Width(0, 13, "\xC3\xA9\xC3\xA9");
  std::vector<hob_text_span> spans;
  std::vector<std::string> lines = Lines(ctx, word, two + 0.5f, &spans);
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& l : lines) EXPECT_EQ(l, "\xC3\xA9\xC3\xA9");
  for (const hob_text_span& s : spans) EXPECT_LE(s.width, two + 0.5f);
  // A word longer than the width after a space moves down and then splits.
  lines = Lines(ctx, "ab " + word, two + 0.5f);
  // The long word does not fill the space left beside "ab"; it starts on a line of its own.
  EXPECT_EQ(lines, (std::vector<std::string>{"ab ", "\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9",
                                             "\xC3\xA9\xC3\xA9"}));
}

TEST_F(TextTest, ARepeatedWrapIsACacheHitThatComparesBytes) {
  std::string a = "the quick brown fox jumps over the lazy dog";
  int64_t hits0 = 0, misses0 = 0, hits = 0, misses = 0;
  // The counters are running totals, so the checks below use differences from this reading.
  hob_wrap_cache_stats(ctx, &hits0, &misses0);
  int32_t n1 = hob_text_wrap(ctx, 0, 13, a.data(), -1, 80, nullptr, 0);
  // 80 and 80.2 both fall on step 160 of 0.5, so the second call finds the first one's entry.
  int32_t n2 = hob_text_wrap(ctx, 0, 13, a.data(), -1, 80.2f, nullptr, 0);  // same 0.5 step
  hob_wrap_cache_stats(ctx, &hits, &misses);
  EXPECT_EQ(n1, n2);
  EXPECT_EQ(misses - misses0, 1);
  EXPECT_EQ(hits - hits0, 1);
  // Other bytes of the same length never hit.
  std::string b = a;
  // Length, width, font and size stay the same and just one byte differs, so a match on those
  // alone would wrongly return the lines of a.
  b[4] = 'Q';
  hob_text_wrap(ctx, 0, 13, b.data(), -1, 80, nullptr, 0);
  hob_wrap_cache_stats(ctx, &hits, &misses);
  EXPECT_EQ(misses - misses0, 2);
  // The cache is cleared every 600 frames.
  for (int i = 0; i < 601; ++i) {
    // The context has run no frame before, so these are frames 0 to 600 and the last one reaches
    // the clearing.
    Begin();
    hob_end_frame(ctx);
  }
  // The first text was a hit before, so a third miss shows that its entry is gone.
  hob_text_wrap(ctx, 0, 13, a.data(), -1, 80, nullptr, 0);
  hob_wrap_cache_stats(ctx, &hits, &misses);
  EXPECT_EQ(misses - misses0, 3);
}

// The text the tap saw last.
struct TapLog {
  std::vector<std::string> texts;
  // An info is copied as a struct, so its text pointer still refers to the caller's bytes; texts
  // holds the lasting copy. Both vectors share an index as long as they are cleared together.
  std::vector<hob_text_tap_info> infos;
};
void Tap(void* user, const hob_text_tap_info* info) {
  auto* log = static_cast<TapLog*>(user);
  log->texts.emplace_back(info->text, static_cast<size_t>(info->len));
  log->infos.push_back(*info);
}

TEST_F(TextTest, EllipsisNeverPassesItsWidthAndEndsInTheMark) {
  TapLog log;
  hob_set_text_tap(ctx, Tap, &log);
  const std::string text = "Connection to production r\xC3\xA9plica failed";
  float full = Width(0, 13, text);
  // Shows at the end that some width really led to a cut; otherwise the loop could pass on empty
  // and full draws alone.
  bool cut = false;
  Begin();
  // The widths run from too narrow for the mark, through cut texts, to wider than the whole text.
  for (float width = 5; width < full + 20; width += 1.3f) {
    SCOPED_TRACE(width);
    log.texts.clear();
    hob_text_draw_ellipsis(ctx, 0, 13, 0, 0, width, 0xFFFFFFFF, text.data(),
                           static_cast<int32_t>(text.size()));
    if (log.texts.empty()) {  // not even the mark fits
      // Drawing nothing is accepted only when the mark by itself is wider than the space.
      EXPECT_GT(Width(0, 13, "\xE2\x80\xA6"), width);
      continue;
    }
    ASSERT_EQ(log.texts.size(), 1u);
    const std::string& s = log.texts[0];
    EXPECT_LE(Width(0, 13, s), width);
    if (width >= full) {
      EXPECT_EQ(s, text);
      continue;
    }
    cut = true;
    ASSERT_GE(s.size(), 3u);
    // The mark U+2026 is three bytes in UTF-8, hence the 3 here and in the prefix below.
    EXPECT_EQ(s.substr(s.size() - 3), "\xE2\x80\xA6");
    // The kept part is a prefix cut at a character boundary.
    std::string kept = s.substr(0, s.size() - 3);
    EXPECT_EQ(text.compare(0, kept.size(), kept), 0);
    for (size_t k = 0; k < kept.size();) {
      uint32_t cp = 0;
      k += static_cast<size_t>(
          hob_utf8_decode(kept.data() + k, static_cast<int32_t>(kept.size() - k), &cp));
      // A cut inside "é" would leave a lone C3 at the end, which decodes to U+FFFD.
      EXPECT_NE(cp, 0xFFFDu);
    }
  }
  hob_end_frame(ctx);
  EXPECT_TRUE(cut);
}

// A font without "…" (the icon font) cuts with three periods.
TEST_F(TextTest, EllipsisFallsBackToThreePeriods) {
  uint32_t glyph = 0;
  // The pick stays on the icon font with glyph 0, so no fallback supplies the mark either; without
  // this the test would not reach the periods.
  ASSERT_EQ(hob_font_pick(ctx, hob_embedded_font(ctx, 4), 0x2026, &glyph),
            hob_embedded_font(ctx, 4));
  ASSERT_EQ(glyph, 0u);
  TapLog log;
  hob_set_text_tap(ctx, Tap, &log);
  std::string icons;
  for (int i = 0; i < 12; ++i) icons += "\xEE\x84\xBD";  // U+E13D
  Begin();
  // Half the width of the twelve icons forces a cut and still leaves room for some of them.
  hob_text_draw_ellipsis(ctx, 4, 16, 0, 0, Width(4, 16, icons) / 2, 0xFFFFFFFF, icons.data(),
                         static_cast<int32_t>(icons.size()));
  hob_end_frame(ctx);
  ASSERT_EQ(log.texts.size(), 1u);
  const std::string& s = log.texts[0];
  ASSERT_GT(s.size(), 3u);
  EXPECT_EQ(s.substr(s.size() - 3), "...");
  // Each icon is three bytes, so a remainder would mean that one was split.
  EXPECT_EQ((s.size() - 3) % 3, 0u);  // whole icons kept
}

// The NUL-terminated form wraps to its width, one drawn text per line.
TEST_F(TextTest, DrawCstrWrapsToItsWidth) {
  TapLog log;
  hob_set_text_tap(ctx, Tap, &log);
  Begin();
  hob_text_draw_cstr(ctx, 0, 13, hob_vec2{3, 4}, 0xFFFFFFFF, "alpha beta gamma",
                     Width(0, 13, "alpha beta") + 1);
  hob_end_frame(ctx);
  // The drawn first line lacks the space at the wrap, unlike the spans of hob_text_wrap, which
  // keep it.
  ASSERT_EQ(log.texts, (std::vector<std::string>{"alpha beta", "gamma"}));
  // The second line sits one line height below the start y of 4 and returns to the same x.
  EXPECT_FLOAT_EQ(log.infos[1].rect.y, 4 + 13 * HOB_TEXT_LINE_HEIGHT);
  EXPECT_FLOAT_EQ(log.infos[1].rect.x, 3);
}

}  // namespace
}  // namespace hob_test
