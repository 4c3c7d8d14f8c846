// The statement scanner: the band over the shared corpus, boundary positions, and incremental
// rescans that must always equal a full one.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "gui/gui.h"
#include "support/statement_corpus.h"

namespace {

// Keeps a failure message on one line and makes line ends, which matter to the scanner, readable.
std::string Visible(const std::string& s) {
  std::string out;
  for (char ch : s)
    out += ch == '\r' ? "\\r" : ch == '\n' ? "\\n" : ch == '\f' ? "\\f" : std::string(1, ch);
  return out;
}

// Starts from a zeroed state and frees it on leaving the scope, also when a failed ASSERT returns
// early.
struct Scan {
  gui_scan_state s{};
  ~Scan() { gui_scan_free(&s); }
};

// Text made only of blanks is emptied by the first erase; the second search then finds nothing and
// the npos branch keeps the erase in range. Example: " ;\n" becomes ";".
std::string Trim(std::string s) {
  const char* blanks = " \t\r\n\f";
  s.erase(
      0, s.find_first_not_of(blanks) == std::string::npos ? s.size() : s.find_first_not_of(blanks));
  size_t last = s.find_last_not_of(blanks);
  s.erase(last == std::string::npos ? 0 : last + 1);
  return s;
}

// The band's text for a caret, "none" when the scanner writes no range.
std::string Band(const std::string& text, int dialect, int caret) {
  Scan scan;
  // A head of -1 asks for a full scan; incremental callers pass the lengths of the unchanged start
  // and end instead.
  gui_scan_update(&scan.s, 1, dialect, text.c_str(), static_cast<int>(text.size()), -1, 0);
  int start = -1, end = -1;
  gui_scan_statement_at(&scan.s, text.c_str(), caret, &start, &end);
  if (start < 0) return "none";
  return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

TEST(StatementScan, BandOverTheCorpus) {
  std::string error;
  auto cases = vantel::testing::LoadStatementCorpus(&error);
  // A corpus that fails to load gives no cases, and the loop would then pass without testing
  // anything.
  ASSERT_FALSE(cases.empty()) << error;
  for (const auto& c : cases) {
    SCOPED_TRACE("case \"" + c.name + "\" at line " + std::to_string(c.line));
    std::string band = Band(c.text, gui_sql_dialect(c.dialect.c_str()), static_cast<int>(c.caret));
    if (c.has_band) {
      EXPECT_EQ(band, c.band);
      continue;
    }
    // Outside the listed cases the band is the statement that runs plus its terminator.
    ASSERT_EQ(band.compare(0, c.runs.size(), c.runs), 0) << band;
    // The check above has shown that the band begins with c.runs, so this offset lies within it.
    // For "select 1" and the band "select 1;" the rest is ";".
    std::string rest = Trim(band.substr(c.runs.size()));
    EXPECT_TRUE(rest.empty() || rest == ";" || rest == "GO" || rest == "go") << band;
  }
}

// A position is the index of the terminator's last byte: 8 for the semicolon in "select 1; select
// 2", and 10 for the O of GO after "select 1" and a line end. GOTO is no terminator. An open
// string counts as content of the tail, an open comment does not, and both set the open flag.
TEST(StatementScan, BoundaryPositions) {
  struct Case {
    const char* text;
    int dialect;
    std::vector<int> positions;
    int tail, open;
  } cases[] = {
      {"select 1; select 2", 0, {8}, 1, 0},
      {"select 1\nGO\nselect 2", 3, {10}, 1, 0},
      {"select 1\n  go  \r\nselect 2", 3, {12}, 1, 0},
      {"select 1\nGOTO x", 3, {}, 1, 0},
      {"select 1; 'open", 1, {8}, 1, 1},
      {"select 1; $a$ body", 1, {8}, 1, 1},
      {"select 1; /* open", 2, {8}, 0, 1},
      {"select 1; /*M! x */; select 2", 2, {8}, 0, 1},
      {"a;;b", 0, {1, 2}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Scan scan;
    gui_scan_update(&scan.s, 1, c.dialect, c.text, static_cast<int>(strlen(c.text)), -1, 0);
    std::vector<int> got;
    for (int i = 0; i < scan.s.count; ++i) got.push_back(scan.s.boundaries[i].position);
    EXPECT_EQ(got, c.positions);
    EXPECT_EQ(scan.s.tail_content, c.tail);
    EXPECT_EQ(scan.s.open_construct, c.open);
  }
  Scan empty;
  gui_scan_update(&empty.s, 1, 0, "a;;b", 4, -1, 0);
  // Only "a" is counted: nothing stands between the semicolons, and "b" has no terminator yet, so
  // it shows up in tail_content instead.
  EXPECT_EQ(empty.s.content_total, 1);  // the second statement holds nothing
}

// The letter lands inside the text of 2000 statements, and the scanner may read fewer than 64
// bytes to catch up. The byte counter only grows, so each check compares it with a value taken
// just before.
TEST(StatementScan, TypingInTheMiddleRescansLittle) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "select " + std::to_string(i) + " from t;\n";
  Scan scan;
  gui_scan_update(&scan.s, 7, 1, text.c_str(), static_cast<int>(text.size()), -1, 0);
  int count = scan.s.count;
  size_t at = text.size() / 2;
  text.insert(at, "x");
  uint64_t before = gui_scan_bytes_scanned();
  // The text already holds the new letter, so the unchanged end is its size less the start and
  // that one byte.
  gui_scan_update(&scan.s, 7, 1, text.c_str(), static_cast<int>(text.size()), static_cast<int>(at),
                  static_cast<int>(text.size() - at - 1));
  EXPECT_LT(gui_scan_bytes_scanned() - before, 64u);
  EXPECT_EQ(scan.s.count, count);
  // Another draft serial or dialect rebuilds from scratch.
  before = gui_scan_bytes_scanned();
  gui_scan_update(&scan.s, 8, 1, text.c_str(), static_cast<int>(text.size()), -1, 0);
  EXPECT_EQ(gui_scan_bytes_scanned() - before, text.size());
}

// One state lives through all edits of a dialect, so a mistake in any update can also show later,
// and each step is compared with a state scanned from nothing. The fragments are mostly delimiters
// and halves of them, so edits keep opening, closing and splitting strings, comments and GO lines.
TEST(StatementScan, IncrementalEqualsFullRescanAfterRandomEdits) {
  static const char* const kFragments[] = {
      ";",  "'",   "\"", "`", "[",  "]",  "]]", "$",   "$fn$", "$$",     "/*",
      "*/", "/*!", "--", "#", "\n", "\r", " ",  "\t",  "GO",   "go",     "E'",
      "\\", "''",  "x",  "1", "$1", "M!", "e",  "-- ", "\f",   "select", "\nGO\n"};
  for (int dialect = 0; dialect <= 3; ++dialect) {
    SCOPED_TRACE("dialect " + std::to_string(dialect));
    // The seed is fixed for each dialect and the numbers are used without a library distribution,
    // so a failing edit comes back at the same step in every run.
    std::mt19937 rng(20261226u + static_cast<unsigned>(dialect));
    std::string text = "select 1;\nGO\nselect 'a;b';";
    Scan inc;
    gui_scan_update(&inc.s, 1, dialect, text.c_str(), static_cast<int>(text.size()), -1, 0);
    for (int edit = 0; edit < 10000; ++edit) {
      size_t at = rng() % (text.size() + 1);
      size_t cut = std::min<size_t>(rng() % 6, text.size() - at);
      // Above 1500 bytes up to 64 are cut at once, more than an edit usually adds, which keeps the
      // text short enough for a full scan after each edit.
      if (text.size() > 1500) cut = std::min<size_t>(64, text.size() - at);
      std::string insert;
      for (unsigned k = rng() % 4; k > 0; --k) insert += kFragments[rng() % std::size(kFragments)];
      // Taken before the replacement, because the unchanged end is measured in the old text: with
      // 26 bytes, a cut of 2 at 10 leaves a head of 10 and a tail of 14.
      size_t old_size = text.size();
      text.replace(at, cut, insert);
      int head = static_cast<int>(at), tail = static_cast<int>(old_size - at - cut);
      gui_scan_update(&inc.s, 1, dialect, text.c_str(), static_cast<int>(text.size()), head, tail);
      Scan full;
      gui_scan_update(&full.s, 1, dialect, text.c_str(), static_cast<int>(text.size()), -1, 0);
      bool same = inc.s.count == full.s.count && inc.s.content_total == full.s.content_total &&
                  inc.s.tail_content == full.s.tail_content &&
                  inc.s.open_construct == full.s.open_construct;
      // Runs only while the counts agree, so the index is valid in both arrays.
      for (int i = 0; same && i < full.s.count; ++i)
        same = inc.s.boundaries[i].position == full.s.boundaries[i].position &&
               inc.s.boundaries[i].content == full.s.boundaries[i].content;
      ASSERT_TRUE(same) << "edit " << edit << " at " << at << " cut " << cut << " insert '"
                        << insert << "' inc " << inc.s.count << "/" << int{inc.s.tail_content}
                        << int{inc.s.open_construct} << " full " << full.s.count << "/"
                        << int{full.s.tail_content} << int{full.s.open_construct} << " over: ["
                        << Visible(text) << "]";
    }
  }
}

TEST(StatementScan, CharacterTests) {
  EXPECT_TRUE(gui_ident_start('_') && gui_ident_start('Z') && !gui_ident_start('1'));
  EXPECT_TRUE(gui_ident_char('$') && gui_ident_char('9') && !gui_ident_char(0xC3));
  // 0xC3 begins a two-byte UTF-8 character: gui_ident_byte accepts it as part of a name, while
  // gui_ident_char keeps to ASCII.
  EXPECT_TRUE(gui_ident_byte(0xC3) && !gui_ident_byte('-'));
  EXPECT_TRUE(gui_starts_with_ci("SeLeCt 1", "select"));
  // A text that ends before the prefix does is no match.
  EXPECT_FALSE(gui_starts_with_ci("sel", "select"));
}

}  // namespace
