/*
 * Checks, on plain structs and without a database, how a script's results are cut to a hundred
 * tabs, how statement positions follow the script's place in the draft, and how the counts of an
 * edit become a phrase.
 */
#include "app/writes/script_tabs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantel::app {
namespace {

struct script {
  std::vector<db::Response> Statements;
  std::vector<std::string> Labels;
  int Shown = 0;
  std::string Outcome = "Ran.";
};

// Query holds the statement's own number, which is how kept() tells what survived a cut.
script plain(int n) {
  script s;
  for (int i = 0; i < n; ++i) {
    s.Statements.emplace_back();
    s.Statements.back().Query = std::to_string(i);
    s.Labels.push_back("L" + std::to_string(i));
  }
  return s;
}

std::vector<int> kept(const script& s) {
  std::vector<int> out;
  for (const auto& r : s.Statements) out.push_back(std::stoi(r.Query));
  return out;
}

TEST(ScriptTabs, HundredStayAndOneMoreIsCut) {
  script s = plain(100);
  scriptTabs(s);
  EXPECT_EQ(s.Statements.size(), 100u);
  EXPECT_EQ(s.Outcome, "Ran.");

  s = plain(101);
  s.Shown = 100;
  scriptTabs(s);
  ASSERT_EQ(s.Statements.size(), 100u);
  EXPECT_EQ(kept(s).front(), 1);  // the first is the oldest plain statement
  EXPECT_EQ(s.Labels.front(), "L1");
  // Statement 0 was dropped ahead of the shown one, so its index falls from 100 to 99.
  EXPECT_EQ(s.Shown, 99);
  EXPECT_EQ(s.Outcome,
            "Ran. Result tabs show 100 of the 101 statements: failures, results with rows, then "
            "the last ones.");
}

TEST(ScriptTabs, ShownThenFailuresAndRowsThenTheLast) {
  script s = plain(250);
  s.Shown = 120;
  s.Statements[3].Error = "no such table";
  // One column is enough to count as a result with rows, even with Rows empty.
  for (int i : {0, 10, 200}) s.Statements[static_cast<size_t>(i)].Columns.resize(1);
  scriptTabs(s);
  std::vector<int> want = {0, 3, 10, 120, 200};
  for (int i = 154; i < 250; ++i)
    if (i != 200) want.push_back(i);
  // 5 marked first, then the last 95 not yet marked: 154..249 without 200.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(kept(s), want);
  // Statement 120 is fourth in the kept order 0, 3, 10, 120.
  EXPECT_EQ(s.Shown, 3);
  EXPECT_EQ(s.Labels[1], "L3");
}

TEST(ScriptTabs, AtDraft) {
  std::vector<db::ScriptStatement> st(2);
  st[0].At = 1;
  st[1].At = 9;
  atDraft(st, 1);
  EXPECT_EQ(st[1].At, 9);
  // Positions count from 1, so a start of 5 moves 9 to 9 + 5 - 1 = 13. A start of 0 clears them.
  atDraft(st, 5);
  EXPECT_EQ(st[0].At, 5);
  EXPECT_EQ(st[1].At, 13);
  atDraft(st, 0);
  EXPECT_EQ(st[0].At, 0);
  EXPECT_EQ(st[1].At, 0);
}

TEST(ScriptTabs, EditCounts) {
  struct plan {
    int Inserts, Cells, Rows, Deletes;
  };
  struct row {
    plan p;
    const char* want;
  };
  // Parts with a zero count are left out, and cells are named only together with updated rows: 4
  // cells in 0 rows add nothing.
  for (const row& r : {
           row{{2, 3, 2, 1}, "2 new rows, 3 cells in 2 updated rows, 1 deleted row"},
           row{{0, 1, 1, 0}, "1 cell in 1 updated row"},
           row{{1, 4, 0, 0}, "1 new row"},
           row{{0, 0, 0, 0}, ""},
           row{{0, 0, 0, 3}, "3 deleted rows"},
       })
    EXPECT_EQ(editCounts(r.p), r.want);
}

}  // namespace
}  // namespace vantel::app
