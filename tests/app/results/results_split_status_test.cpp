// The Results split at the default window size, on a real SQLite file: a table opened in
// Results and another in Results 2 through the Explorer's menu, and a headless screenshot of
// the two status lines, each of which stays inside its own pane.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shop_screens.h"

namespace vantel::app {
namespace {

class ResultsSplitStatus : public ShopScreens {
 protected:
  void SetUp() override {
    ShopScreens::SetUp();
    openShop(
        "CREATE TABLE orders (id INTEGER PRIMARY KEY, item TEXT, qty INTEGER);"
        "INSERT INTO orders VALUES (1, 'pen', 3), (2, 'ink', 12);"
        "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);"
        "INSERT INTO items VALUES (1, 'nib');");
  }

  static std::string Describe(const std::vector<hob_tap_item>& texts) {
    std::string all;
    for (const hob_tap_item& t : texts)
      all += "\n  " + std::string(t.text) + " at " + std::to_string(int(t.x)) + ".." +
             std::to_string(int(t.x + t.w)) + " clip " + std::to_string(int(t.cx)) + ".." +
             std::to_string(int(t.cx + t.cw));
    return all;
  }
};

// orders in Results, items in Results 2 (right-click in the Explorer, "Open in Results 2"):
// with a cell picked in Results, both status lines are drawn, each text of them whole inside its
// own pane's clip, the two panes' texts apart, and each pane's paging ("Page 1" between its arrows)
// drawn whole.
TEST_F(ResultsSplitStatus, EachPaneKeepsItsStatusLineAndPagingInsideIt) {
  openTable("orders");
  std::unique_ptr<hob_tap_item> items = shown("items");
  ASSERT_NE(items, nullptr);
  clickAt(items->x + items->w / 2, items->y + items->h / 2, HOB_MOUSE_RIGHT);
  click("Open in Results 2");
  settle();
  click("pen");  // a cell picked in Results adds its range size to the line
  std::vector<hob_tap_item> texts, pages;
  for (int i = 0; i < 4; ++i) texts = frame();
  for (const hob_tap_item& t : texts)
    if (std::string(t.text) == "Page 1") pages.push_back(t);
  ASSERT_EQ(pages.size(), 2u) << Describe(texts);
  const char* keep = std::getenv("VANTEL_SHOT_DIR");
  const std::string shot =
      (keep ? std::string(keep) : dir_.path().string()) + "/results_split_status.png";
  EXPECT_TRUE(gui_save_screenshot(d.app, shot.c_str()));
  hob_app_begin_frame(d.app);

  // The status line's texts: those on the line of a pane's "Page 1".
  std::vector<hob_tap_item> line;
  for (const hob_tap_item& t : texts)
    if (std::abs((t.y + t.h / 2) - (pages[0].y + pages[0].h / 2)) < 4) line.push_back(t);
  for (const hob_tap_item& t : line) {
    SCOPED_TRACE(t.text);
    EXPECT_GE(t.x, t.cx - 0.5f) << Describe(line);
    EXPECT_LE(t.x + t.w, t.cx + t.cw + 0.5f) << Describe(line);
  }
  for (size_t i = 0; i < line.size(); ++i)
    for (size_t j = i + 1; j < line.size(); ++j) {
      const hob_tap_item &a = line[i], &b = line[j];
      const bool apart = a.x + a.w <= b.x + 0.5f || b.x + b.w <= a.x + 0.5f;
      EXPECT_TRUE(apart) << a.text << " / " << b.text << Describe(line);
    }
  // Each pane draws both paging arrows; the summary that gave way is a cut of the whole one.
  int next_arrows = 0, summaries = 0;
  for (const hob_tap_item& t : line) {
    const std::string text = t.text;
    next_arrows += text == "\xEE\x81\xAF";
    if (text.starts_with("R")) {
      ++summaries;
      const std::string whole = t.x < pages[0].x ? "Rows 1\xE2\x80\x93"
                                                   "2"
                                                 : "Rows 1\xE2\x80\x93"
                                                   "1";
      const std::string ellipsis = "\xE2\x80\xA6";
      const bool cut = text.ends_with(ellipsis) &&
                       whole.starts_with(text.substr(0, text.size() - ellipsis.size()));
      EXPECT_TRUE(text == whole || cut) << text;
    }
  }
  EXPECT_EQ(next_arrows, 2) << Describe(line);
  EXPECT_EQ(summaries, 2) << Describe(line);
}

}  // namespace
}  // namespace vantel::app
