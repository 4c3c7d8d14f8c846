// Fuzzy scores, edit distances, word matching and search highlighting (marks and drawn colours).
#include <gtest/gtest.h>

#include <string>

#include "hob/core/hob_text.h"
#include "widget_fixture.h"

namespace {

struct ScoreCase {
  const char* query;
  const char* candidate;
  int32_t score;
};

TEST(FuzzyScore, Bands) {
  const ScoreCase cases[] = {
      {"users", "users", 6000994},
      {"USERS", "public.users", 6000987},
      {"  run", "Run query", 5000990},
      {"conn", "Open connection", 4000984},
      {"tab", "showTables", 4000989},
      {"conn", "reconnect", 3000990},
      {"conection", "Open connection", 2098984},
      {"fmt sql", "Format SQL", 1021989},
      {"tlc", "Toggle line comment", 1012980},
      {"xyz", "Close tab", -1},
      {"", "anything", 1},
      {"   ", "anything", 1},
      {"publ", "public.users", 5000987},  // prefix of the whole text
      {"use", "public.users", 5000987},   // prefix of the tail
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hob_fuzzy_score(c.candidate, c.query), c.score) << c.query << " / " << c.candidate;
  }
}

TEST(FuzzyScore, LengthLimitsAndNulls) {
  std::string long_text(999, 'a');
  EXPECT_EQ(hob_fuzzy_score(long_text.c_str(), long_text.c_str()), 6000000);
  // 65 bytes: only the subsequence band would match, and it is closed to long candidates.
  std::string c65 = "x" + std::string(63, '-') + "y";
  EXPECT_EQ(hob_fuzzy_score(c65.c_str(), "xy"), -1);
  std::string c64 = "x" + std::string(62, '-') + "y";
  EXPECT_GT(hob_fuzzy_score(c64.c_str(), "xy"), 1000000);
  EXPECT_EQ(hob_fuzzy_match(nullptr, "a"), -1);
  EXPECT_EQ(hob_fuzzy_match("a", nullptr), 1);
  EXPECT_EQ(hob_fuzzy_find(nullptr, "a"), -1);
}

TEST(FuzzyDistance, EditsSwapsAndWordLimits) {
  EXPECT_EQ(hob_fuzzy_distance("colmun", 6, "column", 6, 1), 1);  // adjacent swap = one edit
  EXPECT_EQ(hob_fuzzy_distance("abc", 3, "abcdef", 6, 0), 0);     // a beginning of the text
  EXPECT_EQ(hob_fuzzy_distance("abxd", 4, "abcd", 4, 0), -1);
  EXPECT_EQ(hob_fuzzy_find("Connection", "conection"), 1);
  EXPECT_EQ(hob_fuzzy_find("Connection", "cnnx"), -1);
  // A 62-byte word still matches by edit distance, a 63-byte one only as a substring.
  std::string w62(62, 'q'), w63(63, 'q');
  std::string t62 = w62, t63 = w63;
  t62[10] = 'z';
  t63[10] = 'z';
  EXPECT_EQ(hob_fuzzy_distance(w62.c_str(), 62, t62.c_str(), 62, 2), 1);
  EXPECT_EQ(hob_fuzzy_distance(w63.c_str(), 63, t63.c_str(), 63, 2), -1);
  EXPECT_EQ(hob_fuzzy_words(("xx " + t63).c_str(), w63.c_str()), -1);
  EXPECT_EQ(hob_fuzzy_words(("xx " + w63).c_str(), w63.c_str()), 0);
}

TEST(FuzzyWords, ShortWordsMustBeSubstrings) {
  EXPECT_EQ(hob_fuzzy_words("Open connection", "opn"), -1);
  EXPECT_EQ(hob_fuzzy_words("Open connection", "opem conection"), 2);
  EXPECT_EQ(hob_fuzzy_words("Open connection", "   "), -1);
  EXPECT_EQ(hob_fuzzy_words("", "open"), -1);
}

class Highlight : public hob_test::WidgetTest {
 protected:
  // Marks of a text node made under the pushed queries, one character per byte ('^' marked).
  std::string Under(const char* text) {
    std::string out;
    Frame([&] {
      for (const char* q : pushed) hob_highlight_push(ctx, q);
      int32_t i = hob_text_str(ctx, text, 0, 13.0f, HOB_TOKEN(HOB_COL_TEXT), 0);
      hob_node* n = hob_node_at(ctx, i);
      for (int32_t b = 0; b < n->text_len; b++) {
        uint32_t c = n->glyph_color_fn ? n->glyph_color_fn(n->glyph_color_data, b, 0xFF000000u)
                                       : 0xFF000000u;
        out += c == 0xFF000000u ? '.' : '^';
      }
      for (size_t k = 0; k < pushed.size(); k++) hob_highlight_pop(ctx);
    });
    return out;
  }
  std::vector<const char*> pushed;
};

TEST_F(Highlight, MarksWhatTheBandMatched) {
  struct Case {
    const char* query;
    const char* text;
    const char* marks;
  } cases[] = {
      {"users", "public.users", ".......^^^^^"},
      {"conn", "Open connection", ".....^^^^......"},
      {"tab", "showTables", "....^^^..."},
      {"conection", "Open connection",
       ".....^^^^^^^^^"
       "."},
      {"fmt sql", "Format SQL", "^..^.^.^^^"},
      {"xyz", "Close tab", "........."},
  };
  for (const auto& c : cases) {
    pushed = {c.query};
    EXPECT_EQ(Under(c.text), c.marks) << c.query;
  }
}

TEST_F(Highlight, DepthRulesAndAccentText) {
  pushed = {"a", "b", "c", "conn"};  // the innermost of four is used
  EXPECT_EQ(Under("Open connection"), ".....^^^^......");
  pushed = {"a", "b", "c", "d", "conn"};  // five switch highlighting off
  EXPECT_EQ(Under("Open connection"), "...............");
  Frame([&] {
    EXPECT_EQ(hob_highlight_pop(ctx), 0);
    EXPECT_EQ(hob_highlight_push(ctx, "conn"), 1);
    int32_t i = hob_text_str(ctx, "Open connection", 0, 13.0f, HOB_TOKEN(HOB_COL_ON_ACCENT), 0);
    EXPECT_EQ(hob_node_at(ctx, i)->glyph_color_fn, nullptr);  // text on the accent colour
    EXPECT_EQ(hob_highlight_pop(ctx), 0);
  });
  std::string big(4096, 'a');
  pushed = {"a"};
  EXPECT_EQ(Under(big.c_str()).find('^'), 0u);  // 4,096 bytes still highlight
  big += 'a';
  EXPECT_EQ(Under(big.c_str()).find('^'), std::string::npos);
}

// With the real fonts the matched glyphs reach the draw list in theme colour 35.
TEST_F(Highlight, MatchedGlyphsAreDrawnInTheMatchColour) {
  UseTextStep(ctx);
  hob_load_embedded_fonts(ctx);
  uint32_t match = hob_theme_color(ctx, HOB_COL_SEARCH_MATCH);
  uint32_t text = 0xFF202020u;
  auto count = [&](int32_t pushes) {
    Frame([&] {
      for (int32_t k = 0; k < pushes; k++) hob_highlight_push(ctx, "conn");
      hob_text_str(ctx, "Open connection", 0, 13.0f, text, 0);
      for (int32_t k = 0; k < pushes; k++) hob_highlight_pop(ctx);
    });
    const hob_draw_list* dl = hob_get_draw_list(ctx);
    int32_t matched = 0, plain = 0;
    for (int32_t v = 0; v < dl->vertex_count; v += 4) {
      const hob_vertex& q = dl->vertices[v];
      if (q.param_y != HOB_SHADE_GLYPH) continue;
      uint32_t c = (uint32_t(q.fill[3]) << 24) | (uint32_t(q.fill[0]) << 16) |
                   (uint32_t(q.fill[1]) << 8) | q.fill[2];
      (c == match ? matched : plain)++;
    }
    return std::pair<int32_t, int32_t>(matched, plain);
  };
  EXPECT_EQ(count(1), std::make_pair(4, 10));  // "conn"; the space draws no glyph
  EXPECT_EQ(count(5), std::make_pair(0, 14));
}

}  // namespace
