// The inline parser over a table of texts: each result is written as its runs, "flags:text" with
// S strong, E emphasis, X strikethrough, C code, B hard break, and "@target" (or "@?" for a
// pending link) for text inside a link.
#include <gtest/gtest.h>

#include <string>

#include "hob/core/hob.h"
#include "hob/markdown/hob_markdown.h"

namespace {

// Runs come out in order, separated by one space that belongs to no run's text: "a*b*c" becomes
// ":a E:b :c". The flag letters keep a fixed order, so strong with emphasis prints as SE, not ES.
std::string Show(const hob_md_runs& r) {
  std::string out;
  for (int32_t i = 0; i < r.run_count; i++) {
    const hob_md_run& run = r.runs[i];
    if (!out.empty()) out += " ";
    if (run.flags & HOB_MD_STRONG) out += "S";
    if (run.flags & HOB_MD_EMPHASIS) out += "E";
    if (run.flags & HOB_MD_STRIKE) out += "X";
    if (run.flags & HOB_MD_CODE) out += "C";
    if (run.flags & HOB_MD_BREAK) out += "B";
    // The text is taken by its length, without relying on a terminator. A hard break between words
    // has no text and prints as "B:".
    out += ":" + std::string(run.text, static_cast<size_t>(run.length));
    if (run.link >= 0) {
      const hob_md_link& l = r.links[run.link];
      out += l.pending ? std::string("@?")
                       : "@" + std::string(l.www ? "http://" : "") +
                             std::string(l.target, static_cast<size_t>(l.target_length));
    }
  }
  return out;
}

class MdInline : public ::testing::Test {
 protected:
  // The parser is called inside an open frame, so the constructor begins one and the destructor
  // ends it before the context is destroyed.
  MdInline() : ctx(hob_ctx_create(1, HOB_ACCENT_BLUE)) { hob_begin_frame(ctx, 0.016f); }
  ~MdInline() override {
    hob_end_frame(ctx);
    hob_ctx_destroy(ctx);
  }
  // Show copies the runs into a string before this returns, so the result does not depend on the
  // input or the frame.
  std::string Parse(const std::string& s, bool streaming = false) {
    return Show(hob_markdown_inline(ctx, s.data(), static_cast<int32_t>(s.size()), streaming));
  }
  hob_ctx* ctx;
};

struct Case {
  const char* text;
  bool streaming;
  const char* expected;
};

TEST_F(MdInline, Table) {
  const std::string stars65(65, '*');
  const Case cases[] = {
      {"*a*", false, "E:a"},
      {"**a**", false, "S:a"},
      {"***a***", false, "SE:a"},
      {"snake_case_word", false, ":snake_case_word"},
      {"a*b*c", false, ":a E:b :c"},
      {"~a~", false, ":~a~"},
      {"~~~a~~~", false, ":~~~a~~~"},
      {"~~a~~", false, "X:a"},
      {"` a `", false, "C:a"},
      {"`  `", false, "C:  "},
      {"``a`b``", false, "C:a`b"},
      {"`a``", false, ":`a``"},
      {"&amp;lt;", false, ":& :lt;"},
      {"&nbsp;", false, ":\xC2\xA0"},
      {"&copy;", false, ":&copy;"},
      {"\\*a*", false, ":*a*"},
      {"\\a", false, ":\\a"},
      {"[a [b](u)](v)", false, ":[a  :b@u :](v)"},
      {"[t]()", false, ":t@"},
      {"![alt](p.png)", false, ":alt@p.png"},
      {"https://x.org/a.", false, ":https://x.org/a@https://x.org/a :."},
      {"(see https://x.org/a_(b))", false, ":(see  :https://x.org/a_(b)@https://x.org/a_(b) :)"},
      {"www.", false, ":www."},
      {"www.x.org", false, ":www.x.org@http://www.x.org"},
      {"<https://a.b/c>", false, ":https://a.b/c@https://a.b/c"},
      {"<javascript:alert(1)>", false, ":javascript:alert(1)@javascript:alert(1)"},
      {"<a:b>", false, ":<a:b>"},
      {"a<br/>b", false, ":a B: :b"},
      {"a\nb", false, ":a B: :b"},
      {"**bold", true, "S:bold"},
      {"a **", true, ":a "},
      {"x `co", true, ":x  C:co"},
      {"[text](htt", true, ":text@?"},
      {"[text]", true, ":text@?"},
      {"a [b", true, ":a  :b"},
      {"**bold", false, ":**bold"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text, c.streaming), c.expected) << c.text;
  // A run of 65 stars stays literal on both sides, while 64 must still act as a delimiter; the
  // check for 64 asks only that the output differs from the plain text.
  EXPECT_EQ(Parse(stars65 + "a" + stars65), ":" + stars65 + "a" + stars65);
  std::string stars64(64, '*');
  EXPECT_NE(Parse(stars64 + "a" + stars64), ":" + stars64 + "a" + stars64);
}

TEST_F(MdInline, LimitsStayLiteral) {
  // 33 open brackets: the 33rd is literal; a destination 33 parentheses deep is no link.
  std::string deep = "[a](" + std::string(33, '(') + std::string(33, ')') + ")";
  // The input has no @ of its own, so finding one means that Show printed a link.
  EXPECT_EQ(Parse(deep).find('@'), std::string::npos);
  std::string ok = "[a](" + std::string(32, '(') + std::string(32, ')') + ")";
  EXPECT_NE(Parse(ok).find('@'), std::string::npos);
  // Schemes of 2..32 characters.
  EXPECT_NE(Parse("<" + std::string(32, 'a') + ":x>").find('@'), std::string::npos);
  EXPECT_EQ(Parse("<" + std::string(33, 'a') + ":x>").find('@'), std::string::npos);
  // A length of zero yields no runs even though the pointer leads to text.
  EXPECT_EQ(hob_markdown_inline(ctx, "x", 0, 0).run_count, 0);
}

}  // namespace
