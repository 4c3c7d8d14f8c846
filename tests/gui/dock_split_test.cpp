// The Results split: the layout text rewrite on its own and through the dock of a frame.
#include <algorithm>
#include <string>

#include "shell_fixture.h"

namespace vantel::testing {
namespace {

constexpr const char* kSplitDefault =
    "dock1 h0.77(h0.17([*Explorer],v0.38([*SQL scratchpad],h0.5([*Results],[*Results 2]))),"
    "[-Inspector,-Agent])";

std::string Split(const std::string& text, int down) {
  char out[GUI_DOCK_TEXT_MAX];
  return gui_dock_split_text(text.c_str(), down, out) ? std::string(out) : std::string("refused");
}

TEST(DockSplitText, RewritesTheGroupThatListsResults) {
  struct Case {
    const char* in;
    int down;
    const char* out;
  } cases[] = {
      {GUI_DOCK_DEFAULT_LAYOUT, 0, kSplitDefault},
      {kSplitDefault, 0, kSplitDefault},  // the old Results 2 group collapses first
      {"dock1 [*Inspector,Results,-Agent]", 1,
       "dock1 v0.5([Inspector,*Results,-Agent],[*Results 2])"},
      {"dock1 h0.5([*Explorer],[-*Results,Results 2])", 0,
       "dock1 h0.5([*Explorer],h0.5([*Results],[*Results 2]))"},
      {"dock1 h0.3([*Explorer],[*Agent])", 0,
       "dock1 h0.5(h0.3([*Explorer],[*Agent]),[*Results,Results 2])"},
      {"dock1 v0.3([*Explorer],[*Agent])", 1,
       "dock1 v0.5(v0.3([*Explorer],[*Agent]),[*Results,Results 2])"},
      {"dock1 h([*A\\,B],[Results])", 0, "dock1 h([*A\\,B],h0.5([*Results],[*Results 2]))"},
      {"dock1 [Results 2]", 0, "dock1 [*Results,Results 2]"},
      {"dock1 [x,,]", 0, "dock1 h0.5([x,,],[*Results,Results 2])"},  // empty entries stay
  };
  for (const Case& k : cases) EXPECT_EQ(Split(k.in, k.down), k.out) << k.in;
}

TEST(DockSplitText, RefusesBrokenTextsAndLimits) {
  std::string leaf_1022 = "[" + std::string(1022, 'x') + "]";
  std::string ratio_11 = "dock1 h0.123456789(" + leaf_1022 + ",[Results])";
  EXPECT_NE(Split(ratio_11, 0), "refused");
  const std::string refused[] = {
      "",
      "dock2 [Results]",
      "dock1 h0.1234567890(" + leaf_1022 + ",[Results])",  // a 12-character ratio
      "dock1 [" + std::string(1023, 'x') + "]",            // a leaf list over 1022
      "dock1 [Results]x",                                  // something behind the root
      "dock1 h0.5([Results]",
      "dock1 q0.5([A],[B])",
      "dock1 [Results",
  };
  for (const std::string& t : refused) EXPECT_EQ(Split(t, 0), "refused") << t;
  // 96 nodes fill the pool: no room left for the split.
  std::string full = "[a]";
  for (int i = 0; i < 47; ++i) full = "h0.5(" + full + ",[b])";
  EXPECT_EQ(Split("dock1 " + full, 0), "refused");
  // A rewrite that reaches 4095 characters counts as cut; one of 4094 is written.
  // Leaves of n characters made of entries of up to 200 (a longer entry would be cut).
  auto leaf = [](size_t n, char c) {
    std::string list;
    while (list.size() < n) {
      if (!list.empty()) list += ',';
      list += std::string(std::min<size_t>(200, n - list.size()), c);
    }
    return "[" + list.substr(0, n) + "]";
  };
  auto tree = [&](size_t n) {
    return "dock1 v0.5(h0.5(" + leaf(1010, 'p') + "," + leaf(1010, 'q') + "),h0.5(" +
           leaf(1010, 'r') + "," + leaf(n, 's') + "))";
  };
  size_t base = Split(tree(900), 0).size();
  ASSERT_LT(base, 4094u);
  EXPECT_EQ(Split(tree(900 + 4094 - base), 0).size(), 4094u);
  EXPECT_EQ(Split(tree(900 + 4095 - base), 0), "refused");
}

using DockSplit = ShellApp;

TEST_F(DockSplit, SplitOpenRewritesTheDockLayoutAndShowsBothPanels) {
  Frames(2);
  ASSERT_EQ(DockText(), GUI_DOCK_DEFAULT_LAYOUT);
  Shown()->zoomed_panel = 1;
  EXPECT_EQ(gui_split_open(ctx_, 0), 1);
  EXPECT_EQ(DockText(), kSplitDefault);
  EXPECT_EQ(Shown()->zoomed_panel, -1);
  EXPECT_EQ(Shown()->panel_visible[GUI_PANEL_RESULTS2], 1);
  Frames(2);
  EXPECT_EQ(gui_split_open(ctx_, 0), 1);
  EXPECT_EQ(DockText(), kSplitDefault);
  Frames(2);
  EXPECT_NE(Tap("Results 2"), nullptr);
  // Each of the four panels alone in its group shows its grip in place of a tab bar.
  int grips = 0;
  for (int i = 0; i < gui_test_tap_count(); ++i)
    grips += std::string(gui_test_tap_get(i).text) == "\xEE\x83\xAB";
  EXPECT_EQ(grips, 4);
  // Down splits place Results 2 below.
  ASSERT_EQ(hob_dock_load(ctx_, "workspace", "dock1 h0.5([*Explorer],[*Results])"), 1);
  EXPECT_EQ(gui_split_open(ctx_, 1), 1);
  EXPECT_EQ(DockText(), "dock1 h0.5([*Explorer],v0.5([*Results],[*Results 2]))");
}

TEST_F(DockSplit, ResultsSelectFallsBackWithoutATableInResults2) {
  gui_conn* c = Shown();
  c->focused_panel = GUI_PANEL_RESULTS2;
  EXPECT_EQ(gui_results_select(1), GUI_PANEL_RESULTS);
  EXPECT_EQ(c->results_current, 0);
  c->explorer_table_count = 3;
  int tab = gui_split_restore(2, 1);
  ASSERT_GE(tab, 1);
  EXPECT_EQ(gui_split_active(), 1);
  EXPECT_EQ(c->shell.loaded_view, 0);
  EXPECT_EQ(gui_results_select(1), GUI_PANEL_RESULTS2);
  EXPECT_EQ(c->shell.loaded_view, 1);
  EXPECT_EQ(c->active_tab, tab);
  EXPECT_EQ(c->results.catalog_table, 2);
  EXPECT_EQ(c->results.view, 1);
  EXPECT_EQ(gui_split_restore(3, 0), -1);
  EXPECT_EQ(gui_split_restore(1, 5), -1);
  gui_split_reset();
  EXPECT_EQ(gui_split_active(), 0);
  EXPECT_EQ(c->shell.loaded_view, 0);
  EXPECT_EQ(c->results_current, 0);
}

}  // namespace
}  // namespace vantel::testing
