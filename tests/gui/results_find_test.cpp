// Find in loaded results on the headless main frame: the case rule of the exact test, when the
// fuzzy pass may run, the filter of the Data view and its lifting, stepping and the bar's texts.
#include <string>
#include <vector>

#include "gui/gui_action_codes.h"
#include "results_bars_fixture.h"
#include "support/test_env.h"

namespace vantel::testing {
namespace {

bool Contains(const std::string& text, const std::string& query) {
  std::string lowered;
  for (char ch : query) lowered.push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch);
  char up =
      lowered[0] >= 'a' && lowered[0] <= 'z' ? static_cast<char>(lowered[0] - 32) : lowered[0];
  return gui_text_contains_ci(text.c_str(), lowered.c_str() + 1, static_cast<int>(query.size()),
                              lowered[0], up);
}

TEST(FindText, AsciiLettersIgnoreCaseOtherBytesMatchExactly) {
  struct Case {
    const char* text;
    const char* query;
    bool hit;
  } cases[] = {
      {"xABCx", "abc", true},
      {"xabcx", "ABC", true},
      {"caf\xC3\xA9", "\xC3\xA9", true},
      {"CAF\xC3\x89", "\xC3\xA9", false},  // é is not É
      {"ab", "abc", false},
      {"a-b", "A-B", true},
  };
  for (const Case& k : cases)
    EXPECT_EQ(Contains(k.text, k.query), k.hit) << k.text << " " << k.query;
}

class Find : public TableShell {
 protected:
  void SetUp() override {
    TableShell::SetUp();
    Frames(4);
  }
  void Open(const char* query) {
    gui_command_run(ctx_, GUI_COMMAND_FIND_IN_RESULTS);
    Frames(3);
    Type(query);
  }
  // The query typed, then Enter and n, all in the input of one frame.
  void TypeEnterAndN(const char* query) {
    TypeKeys(query);
    Press(HOB_KEY_ENTER, 0);
    gui_test_key(ctx_, GUI_KEY_LETTER('N'), 1, 0);
    gui_test_text(ctx_, "n");
    gui_test_key(ctx_, GUI_KEY_LETTER('N'), 0, 0);
  }
};

TEST_F(Find, FilterNarrowsStepsWrapsAndEscShowsAll) {
  Load(3, 6);
  c_->results.cur_row = 4;
  Open("r4");  // r4c0, r4c1, r4c2 in one row
  EXPECT_EQ(c_->results.rows, 1);
  EXPECT_EQ(c_->results.find.matches, 3);
  EXPECT_TRUE(
      TapHas("Showing 1 matching of 6 loaded rows / Enter: navigate / n/N: next/previous "
             "/ Esc shows all"));
  EXPECT_TRUE(TapHas("1 / 3"));
  TempDir dir;
  EXPECT_TRUE(Shot(dir.path().string(), "find_filter.png"));  // the bar and the highlight
  for (int expected : {1, 2, 0}) {  // n from the last match wraps to the first
    gui_find_step(1);
    EXPECT_EQ(c_->results.cur_col, expected);
  }
  EXPECT_EQ(c_->results.cur_row, 0);
  gui_find_step(-1);
  EXPECT_EQ(c_->results.cur_col, 2);
  Key(HOB_KEY_ESCAPE);  // in the find field: every row back, the selection on data row 4
  EXPECT_EQ(c_->results.find.open, 0);
  EXPECT_EQ(c_->results.rows, 6);
  EXPECT_EQ(gui_grid_data_row(c_, c_->results.cur_row), 4);
}

// Typing a query, Enter and n within one frame: Enter takes the whole query to the grid, and the
// n typed after it is the grid's next match, not a letter of the query.
TEST_F(Find, EnterOfOneFrameTakesTheQueryTypedBeforeItAndHandsOnWhatFollows) {
  Load(3, 6);
  Open("");
  TypeEnterAndN("r4");
  Frames(3);
  EXPECT_STREQ(c_->results.find.text, "r4");
  EXPECT_EQ(c_->results.find.matches, 3);
  EXPECT_EQ(hob_focused_id(ctx_), c_->results.store.grid_id);
  EXPECT_TRUE(TapHas("2 / 3"));
}

TEST_F(Find, HiddenColumnsNeverMatchAndUnchangedFramesRunNoPass) {
  Load(3, 6);
  Frames(2);
  gui_column_layout* l = gui_layout_current();
  ASSERT_NE(l, nullptr);
  l->hidden[1] = 1;
  Open("c1");
  EXPECT_EQ(c_->results.find.matches, 0);
  EXPECT_TRUE(TapHas("No matches"));
  EXPECT_EQ(c_->results.rows, 0);
  int passes = gui_find_passes();
  Frames(100);
  EXPECT_EQ(gui_find_passes(), passes);
}

TEST_F(Find, FuzzyPassOnlyForLongerQueriesAndSmallResults) {
  Load(3, 6);
  struct Case {
    const char* query;
    int passes;
  } cases[] = {{"zzz", 1}, {"zzzz", 2}, {"r9 c9", 2}};
  for (const Case& k : cases) {
    gui_copy_text(c_->results.find.text, sizeof(c_->results.find.text), k.query);
    c_->results.find.open = 1;
    c_->results.store.changed = 1;
    int before = gui_find_passes();
    gui_find_update();
    EXPECT_EQ(gui_find_passes() - before, k.passes) << k.query;
    gui_find_rows_apply();
  }
}

TEST_F(Find, LargeResultsSearchExactTextOnly) {
  std::vector<std::string> cells(600 * 500, "v");
  LoadTexts(500, 600, cells, "wide");
  Open("zzzz");
  EXPECT_EQ(c_->results.find.exact_only, 1);
  EXPECT_TRUE(TapHas("No matches"));
  EXPECT_TRUE(
      TapHas("Showing 0 matching of 600 loaded rows, exact text only (large result) / "
             "Enter: navigate / n/N: next/previous / Esc shows all"));
}

// A result past the size where the pass is shared among threads finds exactly the cells a
// single pass does: every matching row, in order, none of a hidden column, and the match
// position counts across the shares.
TEST_F(Find, ALargeResultFindsEveryMatchInOrder) {
  constexpr int kCols = 8, kRows = 20000;
  std::vector<std::string> cells(static_cast<size_t>(kCols) * kRows, "value");
  std::vector<int> want;
  int matches = 0;
  for (int r = 0; r < kRows; r += 97) {
    const int col = r % kCols;
    cells[static_cast<size_t>(r) * kCols + col] = "a Needle " + std::to_string(r);
    if (col == 5) continue;  // hidden below
    want.push_back(r);
    ++matches;
  }
  cells[static_cast<size_t>(kRows - 1) * kCols + 2] = "NEEDLE last";
  want.push_back(kRows - 1);
  ++matches;
  LoadTexts(kCols, kRows, cells, "wide");
  Frames(2);
  gui_column_layout* l = gui_layout_current();
  ASSERT_NE(l, nullptr);
  l->hidden[5] = 1;
  Open("needle");
  EXPECT_EQ(c_->results.find.matches, matches);
  ASSERT_EQ(c_->results.rows, static_cast<int>(want.size()));
  for (int p = 0; p < c_->results.rows; ++p)
    EXPECT_EQ(gui_grid_data_row(c_, p), want[static_cast<size_t>(p)]) << p;
  gui_find_step(0);
  gui_find_step(-1);  // from the first match back to the last
  Frames(2);
  EXPECT_EQ(gui_grid_data_row(c_, c_->results.cur_row), kRows - 1);
  EXPECT_TRUE(TapHas(std::to_string(matches) + " / " + std::to_string(matches)));
}

// A result too large to search within a frame is searched a slice a frame: while the pass runs
// the bar says so and the frames go on, and what it ends with is what one pass gives, with the
// Enter and n typed meanwhile taken in their order over its matches.
TEST_F(Find, ALargeResultIsSearchedAcrossFramesAndKeepsTheKeysTypedMeanwhile) {
  constexpr int kCols = 10, kRows = 60000;
  std::vector<std::string> cells(static_cast<size_t>(kCols) * kRows, "value");
  std::vector<int> want;
  for (int r = 0; r < kRows; r += 89) {
    cells[static_cast<size_t>(r) * kCols + r % kCols] = "a Needle " + std::to_string(r);
    want.push_back(r);
  }
  LoadTexts(kCols, kRows, cells, "wide");
  Open("");
  const int passes = gui_find_passes();
  TypeEnterAndN("needle");
  Frames(1);
  for (int frame = 0; frame < 5000 && gui_find_running(); ++frame) {
    EXPECT_TRUE(TapHas("Searching 60,000 loaded rows\xE2\x80\xA6"));
    EXPECT_EQ(c_->results.find.matches, 0);  // none is shown before the pass has ended
    Frames(1);
  }
  ASSERT_FALSE(gui_find_running());
  Frames(2);
  EXPECT_EQ(gui_find_passes() - passes, 1);  // one pass for the query, however many frames
  EXPECT_STREQ(c_->results.find.text, "needle");
  const int matches = static_cast<int>(want.size());
  EXPECT_EQ(c_->results.find.matches, matches);
  ASSERT_EQ(c_->results.rows, matches);
  for (int p = 0; p < c_->results.rows; ++p)
    EXPECT_EQ(gui_grid_data_row(c_, p), want[static_cast<size_t>(p)]) << p;
  EXPECT_EQ(hob_focused_id(ctx_), c_->results.store.grid_id);
  EXPECT_TRUE(TapHas("2 / " + std::to_string(matches)));
  EXPECT_EQ(gui_grid_data_row(c_, c_->results.cur_row), want[1]);
  gui_find_step(-1);
  gui_find_step(-1);  // from the first match back to the last
  EXPECT_EQ(gui_grid_data_row(c_, c_->results.cur_row), want.back());
}

}  // namespace
}  // namespace vantel::testing
