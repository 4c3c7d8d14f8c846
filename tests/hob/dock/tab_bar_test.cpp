// The tab bar driven through real input: keyboard selection with wrapping, closing and pinned
// tabs, press-to-select, drag reordering and the close button's tooltip.
#include <gtest/gtest.h>

#include <vector>

#include "../widgets/widget_fixture.h"
#include "hob/dock/hob_tab_bar.h"

namespace {

constexpr int32_t kKeyW = HOB_KEY_A + ('W' - 'A');

class TabBarTest : public hob_test::WidgetTest {
 protected:
  TabBarTest() { items = {{"One", 0, 0, 0, 0}, {"Two", 0, 0, 0, 0}, {"Three", 0, 0, 0, 0}}; }

  hob_tab_bar_result Bar(float dt = 1.0f / 60.0f) {
    hob_tab_bar_result r{};
    Frame(
        [&] {
          hob_tab_bar(&r, ctx, "tabs", items.data(), static_cast<int32_t>(items.size()), &sel,
                      &opts);
        },
        dt);
    return r;
  }
  hob_rect TabRect(int32_t i) { return Rect(hob_tab_id(ctx, "tabs", items[i].label, i)); }

  std::vector<hob_tab_item> items;
  int32_t sel = 0;
  hob_tab_bar_opts opts{};
};

TEST_F(TabBarTest, KeyboardSelectionWraps) {
  struct Case {
    int32_t from;
    int32_t key;
    uint32_t mods;
    int32_t to;
  } cases[] = {
      {2, HOB_KEY_TAB, HOB_MOD_CTRL, 0},       {0, HOB_KEY_TAB, HOB_MOD_CTRL | HOB_MOD_SHIFT, 2},
      {1, HOB_KEY_PAGE_DOWN, HOB_MOD_CTRL, 2}, {1, HOB_KEY_PAGE_UP, HOB_MOD_CTRL, 0},
      {-1, HOB_KEY_PAGE_UP, HOB_MOD_CTRL, 2},  {-1, HOB_KEY_TAB, HOB_MOD_CTRL, 0},
  };
  opts.keyboard = 1;
  for (const Case& c : cases) {
    sel = c.from;
    Bar();
    Key(c.key, c.mods);
    hob_tab_bar_result r = Bar();
    EXPECT_EQ(sel, c.to) << c.from << " key " << c.key;
    EXPECT_TRUE(r.changed);
  }
  opts.keyboard = 0;  // shortcuts pass through
  sel = 0;
  Key(HOB_KEY_TAB, HOB_MOD_CTRL);
  EXPECT_FALSE(Bar().changed);
  EXPECT_EQ(sel, 0);
}

TEST_F(TabBarTest, PinnedTabIgnoresEveryClose) {
  opts.keyboard = 1;
  sel = 1;
  Bar();
  Key(kKeyW, HOB_MOD_CTRL);
  EXPECT_EQ(Bar().close_index, 1);
  items[1].pinned = 1;
  Bar();
  Key(kKeyW, HOB_MOD_CTRL);
  EXPECT_EQ(Bar().close_index, -1);
  hob_set_focus(ctx, hob_tab_id(ctx, "tabs", "Two", 1));
  Key(HOB_KEY_DELETE);
  EXPECT_EQ(Bar().close_index, -1);
  Move(TabRect(1));
  Bar();
  hob_input_mouse_button(ctx, HOB_MOUSE_MIDDLE, 1);
  EXPECT_EQ(Bar().close_index, -1);
  hob_input_mouse_button(ctx, HOB_MOUSE_MIDDLE, 0);
  Bar();
  Move(TabRect(2));
  Bar();
  hob_input_mouse_button(ctx, HOB_MOUSE_MIDDLE, 1);
  EXPECT_EQ(Bar().close_index, 2);
  hob_input_mouse_button(ctx, HOB_MOUSE_MIDDLE, 0);
}

TEST_F(TabBarTest, SmallPressOnlySelectsAndDragMovesPastCentre) {
  Bar();
  hob_rect second = TabRect(1);
  Move(second.x + 10, second.y + 5);
  Bar();
  Down();
  Bar();
  Move(second.x + 13, second.y + 5);  // 3 units: still a press
  EXPECT_EQ(Bar().move_from, -1);
  Up();
  hob_tab_bar_result r = Bar();
  EXPECT_EQ(sel, 1);
  EXPECT_EQ(r.move_from, -1);

  sel = 0;
  Bar();
  hob_rect first = TabRect(0);
  Move(first.x + 5, first.y + 5);
  Bar();
  Down();
  Bar();
  Move(first.x + 11, first.y + 5);  // starts the drag
  Bar();
  Move(second.x + second.w * 0.5f + 10, first.y + 5);  // right edge past the second's centre
  EXPECT_EQ(Bar().move_from, -1);
  Up();
  r = Bar();
  EXPECT_EQ(r.move_from, 0);
  EXPECT_EQ(r.move_to, 1);
  EXPECT_EQ(sel, 1);  // the selected tab moved with it
}

TEST_F(TabBarTest, CloseButtonTooltipNamesShortcutOnSelectedTab) {
  opts.keyboard = 1;
  Bar();
  Bar();
  uint32_t close = hob_tab_id(ctx, "tabs", "One", 0) ^ HOB_TAB_CLOSE_SALT;
  Move(Rect(close));
  for (int i = 0; i < 40; ++i) Bar(0.05f);
  bool whole = Tapped("Close  \xC2\xB7  Ctrl W");
  bool caps = Tapped("Close") && Tapped("Ctrl") && Tapped("W");
  EXPECT_TRUE(whole || caps);
  Bar();
  Down();
  Bar();
  Up();
  EXPECT_EQ(Bar().close_index, 0);
}

}  // namespace
