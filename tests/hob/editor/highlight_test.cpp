// The line tokeniser: kinds by language, strings and comments, JSON, and the comment carry.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hob/editor/hob_code.h"

namespace {

// Checks hob_highlight by feeding it single lines and comparing the text and kind of the tokens it
// returns. Lex resolves the language, runs the tokeniser and drops blank tokens, and KindOf keeps
// just the first kind that is left. A state byte carries an open block comment from one line to
// the next, so tests that span lines pass the same byte to successive Lex calls in line order. The
// later tests call hob_highlight directly, because coverage, capacity and the carry depend on the
// unfiltered result.
struct Tok {
  std::string text;
  int kind;
  bool operator==(const Tok&) const = default;
};

std::vector<Tok> Lex(const char* lang_name, const std::string& line, bool json = false,
                     uint8_t* state = nullptr) {
  hob_lang lang;
  hob_code_lang(&lang, lang_name);
  uint8_t local = 0;
  // Without a caller's byte the line starts outside a comment, and the state it ends in is
  // dropped.
  if (state == nullptr) state = &local;
  hob_token tokens[512];
  int32_t n = hob_highlight(&lang, json, line.data(), static_cast<int32_t>(line.size()), state,
                            tokens, 512);
  std::vector<Tok> out;
  for (int32_t i = 0; i < n; ++i) {
    // The kind is tested too, since the text of a carried comment may begin with a space and must
    // stay: its kind is 5.
    if (line[tokens[i].start] == ' ' && tokens[i].kind == 0) continue;  // blanks
    out.push_back({line.substr(tokens[i].start, tokens[i].length), tokens[i].kind});
  }
  return out;
}

int KindOf(const char* lang, const std::string& line, bool json = false) {
  auto toks = Lex(lang, line, json);
  // -1 is no token kind, so a line without visible tokens cannot pass for plain text, which is 0.
  return toks.empty() ? -1 : toks[0].kind;
}

TEST(CodeHighlight, WordAndStringKinds) {
  // Neighbouring rows often differ in one thing to pin a rule: double quotes make a string in c
  // but not in sql, and a space between count and its bracket still gives kind 6 in sql.
  struct Case {
    const char* lang;
    const char* line;
    int kind;
  } cases[] = {
      {"sql", "SELECT", 1},
      {"sql", "select", 1},
      {"sql", "SeLeCt", 1},
      {"sql", "Select", 1},
      {"python", "Select", 2},
      {"shell", "Select", 0},
      {"sql", "Selectx", 0},
      {"sql", "'abc'", 3},
      {"sql", "\"abc\"", 0},
      {"sql", "`abc`", 0},
      {"c", "\"abc\"", 3},
      {"sql", "auto_increment", 1},
      {"sql", "auto_incrementxx", 0},  // 16 bytes: never looked up
      {"sql", "varchar", 2},
      {"sql", "NULL", 9},
      {"sql", "count (", 6},
      {"sql", "count(", 6},
      {"python", "count\t(", 0},
      {"c", "0x1F", 4},
      {"c", "1.2.3", 4},
      {"c", "int", 2},
      {"c", "while", 1},
      {"python", "None", 9},
      {"go", "`raw`", 3},
      {"", "Foo", 2},
      {"", "x", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KindOf(c.lang, c.line), c.kind) << c.lang << ": " << c.line;
  }
}

TEST(CodeHighlight, CommentsAndPunctuation) {
  // Whichever opens first wins: here the quotes belong to the comment, while in 'a--b' below the
  // dashes belong to the string.
  EXPECT_EQ(Lex("sql", "a -- b 'c'"), (std::vector<Tok>{{"a", 0}, {"-- b 'c'", 5}}));
  EXPECT_EQ(Lex("sql", "#a"), (std::vector<Tok>{{"#", 8}, {"a", 0}}));
  EXPECT_EQ(Lex("python", "x # y"), (std::vector<Tok>{{"x", 0}, {"# y", 5}}));
  EXPECT_EQ(Lex("c", "#include <a>"),
            (std::vector<Tok>{{"#include", 7}, {"<", 8}, {"a", 0}, {">", 8}}));
  EXPECT_EQ(Lex("sql", "'a--b'"), (std::vector<Tok>{{"'a--b'", 3}}));
  // The backslash is the last of four bytes, so it has nothing to escape and the token must end
  // with the line.
  EXPECT_EQ(Lex("sql", "'ab\\"), (std::vector<Tok>{{"'ab\\", 3}}));

  uint8_t state = 0;
  EXPECT_EQ(Lex("sql", "x /*/ y", false, &state), (std::vector<Tok>{{"x", 0}, {"/*/ y", 5}}));
  EXPECT_EQ(state, 1);
  EXPECT_EQ(Lex("sql", "still", false, &state), (std::vector<Tok>{{"still", 5}}));
  // An empty line yields no token and must leave an open comment open.
  EXPECT_EQ(Lex("sql", "", false, &state), std::vector<Tok>{});
  EXPECT_EQ(state, 1);
  EXPECT_EQ(Lex("sql", "end */ select", false, &state),
            (std::vector<Tok>{{"end */", 5}, {"select", 1}}));
  EXPECT_EQ(state, 0);
  EXPECT_EQ(Lex("sql", "/**/a", false, &state), (std::vector<Tok>{{"/**/", 5}, {"a", 0}}));
  EXPECT_EQ(state, 0);
}

TEST(CodeHighlight, Json) {
  // A string followed by a colon, with optional spaces between, is a key of kind 6; otherwise it
  // is a value of kind 3. The minus belongs to the number, and a bare word such as x gets the same
  // kind as true.
  EXPECT_EQ(Lex("", "{\"a b\"  : -5, \"c\": [true, x]}", true), (std::vector<Tok>{{"{", 8},
                                                                                  {"\"a b\"", 6},
                                                                                  {":", 8},
                                                                                  {"-5", 4},
                                                                                  {",", 8},
                                                                                  {"\"c\"", 6},
                                                                                  {":", 8},
                                                                                  {"[", 8},
                                                                                  {"true", 9},
                                                                                  {",", 8},
                                                                                  {"x", 9},
                                                                                  {"]", 8},
                                                                                  {"}", 8}}));
  EXPECT_EQ(Lex("", "\"v\"   ", true), (std::vector<Tok>{{"\"v\"", 3}}));
  EXPECT_EQ(KindOf("", "\"k\"\t:", true), 3);
}

TEST(CodeHighlight, TokensCoverTheLineInOrder) {
  hob_lang lang;
  hob_code_lang(&lang, "sql");
  std::string line = "select a, 'b' from t /* c */ where x = 1 -- d";
  hob_token tokens[64];
  uint8_t state = 0;
  int32_t n =
      hob_highlight(&lang, 0, line.data(), static_cast<int32_t>(line.size()), &state, tokens, 64);
  int32_t at = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Each start must equal the sum of the lengths before it, which rules out gaps and overlaps,
    // blanks included.
    EXPECT_EQ(tokens[i].start, at);
    at += tokens[i].length;
  }
  EXPECT_EQ(at, static_cast<int32_t>(line.size()));
}

// The carry must end in the state the tokeniser ends in, also when the token array is full.
TEST(CodeHighlight, CarryMatchesTokeniserOnRandomLines) {
  const char alphabet[] = "ab /*'\"`\\-#\t(1";
  std::mt19937 rng(1234);
  for (const char* name : {"sql", "c", "js"}) {
    hob_lang lang;
    hob_code_lang(&lang, name);
    for (int trial = 0; trial < 4000; ++trial) {
      std::string line;
      // Every tenth line may reach 899 bytes, enough to overflow the 256 tokens; the others stay
      // below 40.
      int len = static_cast<int>(rng() % (trial % 10 == 0 ? 900 : 40));
      // The - 1 keeps the array's terminating zero out of the lines.
      for (int i = 0; i < len; ++i) line += alphabet[rng() % (sizeof alphabet - 1)];
      uint8_t before = static_cast<uint8_t>(rng() % 2);
      uint8_t state = before;
      hob_token tokens[256];
      hob_highlight(&lang, 0, line.data(), len, &state, tokens, 256);
      EXPECT_EQ(hob_comment_carry(&lang, line.data(), 0, len, before), state)
          << name << " [" << line << "] from " << int(before);
    }
  }
}

TEST(CodeHighlight, CapacityLimitsTokensButNotState) {
  hob_lang lang;
  hob_code_lang(&lang, "sql");
  std::string line;
  // These 300 words alone exceed the 256 slots, so the comment opens after the array is full and
  // the scan must still go on to set state.
  for (int i = 0; i < 300; ++i) line += "a ";
  line += "/* open";
  hob_token tokens[256];
  uint8_t state = 0;
  EXPECT_EQ(
      hob_highlight(&lang, 0, line.data(), static_cast<int32_t>(line.size()), &state, tokens, 256),
      256);
  EXPECT_EQ(state, 1);
}

TEST(CodeHighlight, SqlTableIsSortedAndLanguagesResolve) {
  for (int i = 1; i < HOB_SQL_WORD_COUNT; ++i) {
    // Strictly less, so a duplicate word fails as well as a misplaced one.
    EXPECT_LT(std::string(hob_sql_words[i - 1].word), std::string(hob_sql_words[i].word));
  }
  hob_lang lang;
  EXPECT_TRUE(hob_code_lang(&lang, "plain").plain);
  EXPECT_FALSE(hob_code_lang(&lang, "SQL").sql_words);  // names are case-sensitive
  EXPECT_TRUE(hob_code_lang(&lang, "c++").preprocessor);
  EXPECT_EQ(hob_code_lang(&lang, nullptr).line_comment, nullptr);
}

}  // namespace
