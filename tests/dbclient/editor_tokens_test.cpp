// The editor lexer's dialect rules and the formatter's layout, refusals and selection mapping.
#include "dbclient/catalog/editor_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantel::db {
namespace {

// "kind:text" per token, joined by single blanks; the error text on failure.
std::string Lex(std::string_view dialect, std::string_view sql, bool lenient = false) {
  // A strict call fails on an open string, quoted identifier or comment, while a lenient one
  // returns it as a token.
  auto tokens = editorTokens(sql, dialect, lenient);
  if (!tokens) return "error: " + tokens.error().message();
  std::string out;
  for (const editorToken& t : *tokens) {
    if (!out.empty()) out += ' ';
    out += t.kind;
    out += ':';
    out += t.text;
    // The offsets are bytes in the input with end one past the token, and they must cut out
    // exactly the token's text. This runs for each token of each case that uses Lex.
    EXPECT_EQ(sql.substr(t.start, t.end - t.start), t.text);
  }
  return out;
}

TEST(EditorTokens, DialectRules) {
  // sql is a std::string because one case holds a NUL byte, at which a plain C string would end.
  struct Case {
    const char* dialect;
    std::string sql;
    std::string want;
  };
  const std::string backslash =
      "error: backslash strings depend on session SQL modes; editor tools leave them unchanged";
  const std::string quoting = "error: unsupported identifier quoting for this dialect";
  // The kinds are w for words and numbers, p for punctuation, s for strings, i for quoted
  // identifiers and c for comments. The same text can differ by dialect: in MySQL "--" opens a
  // comment only before white space or the end, so a--x is two minus signs, and double quotes make
  // a string there but an identifier in PostgreSQL. Error positions are bytes counted from 1: in
  // "select é{" the é takes bytes 8 and 9, which puts the brace at byte 10.
  const std::vector<Case> cases = {
      {"mysql", "a--x", "w:a p:- p:- w:x"},
      {"mysql", "a -- x\nb", "w:a c:-- x w:b"},
      {"mysql", "a --", "w:a c:--"},
      {"mysql", "# note\nb", "c:# note w:b"},
      {"mysql", "\"x\" `y`", "s:\"x\" i:`y`"},
      {"mysql", "'a\\'b'", backslash},
      {"postgres", "a--x", "w:a c:--x"},
      {"postgres", "$1 $$ body $$ $tag$ a $$ b $tag$", "w:$1 s:$$ body $$ s:$tag$ a $$ b $tag$"},
      {"postgres", "E'a\\'b' 'c'", "w:E s:'a\\'b' s:'c'"},
      {"postgres", "xe'a\\b'", backslash},
      {"postgres", "'a\\'b'", backslash},
      {"postgres", "/* a /* b */ c */ d", "c:/* a /* b */ c */ w:d"},
      {"postgres", "@@ROWCOUNT", "p:@ p:@ w:ROWCOUNT"},
      {"postgres", "`a`", quoting},
      {"postgres", "[a]", quoting},
      {"postgres", "\"a\"\"b\"", "i:\"a\"\"b\""},
      {"sqlserver", "[a]]b] #temp @@ROWCOUNT @n", "i:[a]]b] w:#temp w:@@ROWCOUNT w:@n"},
      {"sqlserver", "'a\\b'", "s:'a\\b'"},
      {"sqlite", "[a]]", "error: unsupported SQL character at byte 4; draft unchanged"},
      {"sqlite", "[a] 'it''s' x.y<=1", "i:[a] s:'it''s' w:x p:. w:y p:< p:= w:1"},
      {"sqlite", "#x", "error: unsupported SQL character at byte 1; draft unchanged"},
      {"sqlite", "/* a /* b */", "error: nested comments require PostgreSQL"},
      {"mysql", "/*!50000 x */",
       "error: executable SQL comments are not supported by editor tools"},
      {"sqlite", "/*M! x */", "error: executable SQL comments are not supported by editor tools"},
      {"sqlite", "{x}", "error: unsupported SQL character at byte 1; draft unchanged"},
      {"postgres", "select é{", "error: unsupported SQL character at byte 10; draft unchanged"},
      {"sqlite", "a\vb", "error: unsupported SQL character at byte 2; draft unchanged"},
      {"sqlite", "", ""},
      {"other", "select 1", "error: connect first to establish the SQL dialect"},
      {"", "select 1", "error: connect first to establish the SQL dialect"},
      {"sqlite", std::string("a\0b", 3),
       "error: SQL must be valid UTF-8, without NUL, and at most 32 MiB"},
      {"sqlite", "a\xff", "error: SQL must be valid UTF-8, without NUL, and at most 32 MiB"},
      {"sqlite", "select 'open",
       "error: unterminated SQL string, identifier or comment; draft unchanged"},
      {"postgres", "$$ open",
       "error: unterminated SQL string, identifier or comment; draft unchanged"},
      {"sqlite", "a /* open",
       "error: unterminated SQL string, identifier or comment; draft unchanged"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lex(c.dialect, c.sql), c.want) << c.dialect << ": " << c.sql;
  }
}

TEST(EditorTokens, LenientKeepsTheOpenTokenToTheEnd) {
  EXPECT_EQ(Lex("sqlite", "select 'open", true), "w:select s:'open");
  EXPECT_EQ(Lex("sqlite", "x [open", true), "w:x i:[open");
  // PostgreSQL comments nest, so the one closing mark ends only the inner comment and the outer
  // one stays open to the end.
  EXPECT_EQ(Lex("postgres", "a /* b /* c */", true), "w:a c:/* b /* c */");
}

TEST(EditorTokens, SizeBoundary) {
  // The limit itself is still accepted. A run of one letter is a single word, so the token count
  // also shows that a long word is not cut up.
  std::string sql(kEditorTextLimit, 'a');
  auto tokens = editorTokens(sql, "sqlite", false);
  ASSERT_TRUE(tokens.has_value());
  EXPECT_EQ(tokens->size(), 1u);
  sql += 'a';
  EXPECT_EQ(editorTokens(sql, "sqlite", false).error().message(),
            "SQL must be valid UTF-8, without NUL, and at most 32 MiB");
}

TEST(EditorTokens, DollarTagAndEditorName) {
  // A tag is read only at the very start of the text and needs its closing dollar sign. Its name
  // may be empty or hold digits, but not begin with one, since $1 is a parameter. Anything else
  // gives an empty result.
  for (auto [text, tag] : std::vector<std::pair<std::string, std::string>>{{"$$", "$$"},
                                                                           {"$body$ x", "$body$"},
                                                                           {"$a1$", "$a1$"},
                                                                           {"$1", ""},
                                                                           {"$", ""},
                                                                           {"$1a$", ""},
                                                                           {"$a-$", ""},
                                                                           {"x$$", ""},
                                                                           {"$ab", ""}}) {
    EXPECT_EQ(dollarTag(text), tag) << text;
  }
  const auto name = [](char kind, std::string_view text) {
    // Builds a token by hand, as if its text were the whole input, so editorName can be tested
    // without the lexer.
    return editorName(editorToken{0, text.size(), kind, text});
  };
  // The outer quotes go and a doubled closing quote becomes a single one: [a]]b] is read as a]b.
  EXPECT_EQ(name('i', "[a]]b]"), "a]b");
  EXPECT_EQ(name('i', "\"My \"\"T\"\"\""), "My \"T\"");
  EXPECT_EQ(name('i', "`a``b`"), "a`b");
  // The lenient lexer can return an identifier without its closing quote, so only the opening one
  // is removed here. A lone quote leaves an empty name.
  EXPECT_EQ(name('i', "\"open"), "open");
  EXPECT_EQ(name('i', "\""), "");
  EXPECT_EQ(name('w', "Users"), "Users");
  // Only quoted identifiers are unwrapped; words and strings come back as written, with their
  // quotes.
  EXPECT_EQ(name('s', "'a''b'"), "'a''b'");
}

struct FormatCase {
  const char* dialect;
  std::string sql;
  std::string want;
};

TEST(FormatSQL, Layout) {
  // A comma starts a new line even where no blank followed it, whereas "a;b" stays joined and only
  // an existing gap after a semicolon turns into a line feed. Each open parenthesis indents by two
  // spaces. Gaps next to comments are kept, because joining the line after "--" to it would turn
  // code into comment. The gap between neighbouring strings is kept too: PostgreSQL joins 'a' and
  // 'b' into one value only when a line feed separates them.
  const std::vector<FormatCase> cases = {
      {"sqlite", "select a,b from t where x=1", "select a,\nb\nfrom t\nwhere x=1"},
      {"sqlite", "select f(a, b)", "select f(a,\n  b)"},
      {"sqlite", "select * from a LEFT OUTER JOIN b on x",
       "select *\nfrom a\nLEFT\nOUTER\nJOIN b on x"},
      {"sqlite", "select a  ORDER   BY a", "select a\nORDER BY a"},
      {"sqlite", "a;b", "a;b"},
      {"sqlite", "a; b", "a;\nb"},
      {"sqlite", "", ""},
      {"sqlite", " \n\t", " \n\t"},
      {"sqlite", "  select 1  \n", "  select 1  \n"},
      {"sqlite", "select 1 -- note\n  from t", "select 1 -- note\n  from t"},
      {"sqlite", "select  /* a */   1", "select  /* a */   1"},
      {"postgres", "select 'a'\n  'b', e'x'\n E'y'", "select 'a'\n  'b',\ne'x'\n E'y'"},
      {"sqlite", "select )", "error: unbalanced SQL parentheses; draft unchanged"},
      {"sqlite", "select (", "error: unbalanced SQL parentheses; draft unchanged"},
      {"sqlite", "select 'x",
       "error: unterminated SQL string, identifier or comment; draft unchanged"},
      {"sqlite", "{", "error: unsupported SQL character at byte 1; draft unchanged"},
      // A lexer error anywhere in the text comes before the layout's own.
      {"sqlite", "select ) {", "error: unsupported SQL character at byte 10; draft unchanged"},
      {"", "select 1", "error: connect first to establish the SQL dialect"},
  };
  for (const FormatCase& c : cases) {
    auto f = FormatSQL(c.sql, c.dialect, 0, 0);
    // Puts text and failure into one string, so a single table can hold both kinds of outcome.
    const std::string got = f ? f->text : "error: " + f.error().message();
    EXPECT_EQ(got, c.want) << c.sql;
  }
  // Inside 17 levels, a comma's new line is capped at 32 spaces.
  const std::string open(17, '('), close(17, ')');
  // Two spaces for each level would give 34 here, so the result shows the cap and not the plain
  // rule.
  auto deep = FormatSQL(open + "a,b" + close, "sqlite", 0, 0);
  ASSERT_TRUE(deep.has_value());
  EXPECT_EQ(deep->text, open + "a,\n" + std::string(32, ' ') + "b" + close);
}

TEST(FormatSQL, ScriptCommandLinesStayAsWritten) {
  // A GO or DELIMITER line joined to its neighbours would end statements elsewhere.
  const std::vector<FormatCase> cases = {
      {"sqlserver", "CREATE PROCEDURE p AS SELECT 1\nGO\nDROP TABLE t",
       "CREATE PROCEDURE p AS SELECT 1\nGO\nDROP TABLE t"},
      {"sqlserver", "select 1\n  go -- done\nselect a,b", "select 1\n  go -- done\nselect a,\nb"},
      {"sqlserver", "select go,x", "select go,\nx"},
      {"mysql", "DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1; END//\nDELIMITER ;\nCALL p()",
       "DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1;\nEND//\nDELIMITER ;\nCALL p()"},
  };
  for (const FormatCase& c : cases) {
    auto f = FormatSQL(c.sql, c.dialect, 0, 0);
    ASSERT_TRUE(f.has_value()) << f.error().message();
    EXPECT_EQ(f->text, c.want) << c.sql;
  }
}

// Offsets inside a token keep their distance from its start, and offsets in a gap are limited to
// the length of the new separator.
TEST(FormatSQL, AnchorAndCaretFollowTheirText) {
  const std::string sql = "select a,   b   from t";
  // Formatted: "select a,\nb\nfrom t".
  struct Case {
    long anchor, caret, wantAnchor, wantCaret;
  };
  // In the input b is at 12 and from at 16; in the output they are at 10 and 12. Offset 18 is two
  // bytes into from, so it moves to 12 + 2 = 14. The input is 22 bytes long and the output 18, so
  // 99 is first cut to 22 and then lands on 18.
  const std::vector<Case> cases = {
      {0, 0, 0, 0},     {7, 8, 7, 8},  // the token a
      {9, 12, 9, 10},    // ",|   b" to the start of b: the gap collapses into one line feed
      {10, 11, 10, 10},  // inside the gap, at most the separator's length in
      {13, 13, 11, 11},  // just after b
      {18, 22, 14, 18},  // inside from, and at the end of the last token
      {-5, 99, 0, 18},   // clamped
  };
  for (const Case& c : cases) {
    auto f = FormatSQL(sql, "sqlite", c.anchor, c.caret);
    ASSERT_TRUE(f.has_value());
    // The expected offsets mean something only for this exact text, so a change of layout stops
    // the test here.
    ASSERT_EQ(f->text, "select a,\nb\nfrom t");
    EXPECT_EQ(f->anchor, c.wantAnchor) << c.anchor;
    EXPECT_EQ(f->caret, c.wantCaret) << c.caret;
  }
  // Leading and trailing white space keep their offsets relative to the text around them.
  auto f = FormatSQL("  a  b  ", "sqlite", 1, 8);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->text, "  a b  ");
  EXPECT_EQ(f->anchor, 1);
  EXPECT_EQ(f->caret, 7);
}

TEST(FormatSQL, OutputBoundary) {
  // "a,b" grows by one byte into "a,\nb": an input one byte short of the limit formats to
  // exactly the limit, one more comma goes over it.
  const std::string filler(kEditorTextLimit - 5, 'c');
  auto exact = FormatSQL("a,b " + filler, "sqlite", 0, 0);
  ASSERT_TRUE(exact.has_value()) << exact.error().message();
  EXPECT_EQ(exact->text.size(), kEditorTextLimit);
  // This prefix has 6 bytes and the filler loses 2, so the input is again one byte short of the
  // limit. Two commas add two bytes, one too many. As the input itself fits, the error comes from
  // the formatter's output check and not from the lexer's size check.
  auto over = FormatSQL("a,b,c " + filler.substr(2), "sqlite", 0, 0);
  EXPECT_EQ(over.error().message(), "formatted SQL exceeds editor capacity; draft unchanged");
}

}  // namespace
}  // namespace vantel::db
