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
          if (width > 0) {
            hob_box_desc d{};
            d.width = {HOB_SIZE_FIXED, width};
            hob_column_begin(ctx, &d);
          }
          hob_tab_bar(&r, ctx, "tabs", items.data(), static_cast<int32_t>(items.size()), &sel,
                      &opts);
          if (width > 0) hob_close(ctx);
        },
        dt);
    return r;
  }
  hob_rect StripRect() { return Rect(hob_id(ctx, "tabs") ^ HOB_TAB_STRIP_SALT); }
  hob_rect TabRect(int32_t i) { return Rect(hob_tab_id(ctx, "tabs", items[i].label, i)); }

  std::vector<hob_tab_item> items;
  float width = 0;  // > 0: the bar sits in a column this wide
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

TEST_F(TabBarTest, OverflowingStripScrollsTheSelectionIntoViewAndWithTheWheel) {
  static const char* const labels[] = {"Alpha",   "Bravo", "Charlie", "Delta", "Echo",
                                       "Foxtrot", "Golf",  "Hotel",   "India", "Juliet"};
  items.clear();
  for (const char* l : labels) items.push_back({l, 0, 0, 0, 0});
  width = 240;
  Bar();
  Bar();
  hob_rect strip = StripRect();
  EXPECT_FLOAT_EQ(strip.w, 240);
  EXPECT_GT(TabRect(9).x, strip.x + strip.w);  // far off to the right
  sel = 6;
  Bar();
  Bar();
  hob_rect last = TabRect(6);
  EXPECT_NEAR(last.x + last.w, strip.x + strip.w - 24, 0.5f);  // in view with its margin
  // The wheel turned toward the top scrolls back toward the first tab, 44 units a notch.
  Move(strip.x + 50, strip.y + 10);
  Bar();
  hob_input_scroll(ctx, 0, 1);
  Bar();
  Bar();
  EXPECT_NEAR(TabRect(6).x, last.x + 44, 0.5f);
  // A strip that fits ignores the wheel.
  items.resize(2);
  sel = 0;
  Bar();
  Bar();
  float x = TabRect(0).x;
  hob_input_scroll(ctx, 0, -1);
  Bar();
  Bar();
  EXPECT_FLOAT_EQ(TabRect(0).x, x);
}

TEST_F(TabBarTest, MovedTabLandsWhereItWasLetGo) {
  ctx->theme.motion = 1.0f;
  for (int i = 0; i < 3; ++i) Bar();
  hob_rect first = TabRect(0), second = TabRect(1);
  Move(first.x + 5, first.y + 5);
  Bar();
  Down();
  Bar();
  Move(first.x + 11, first.y + 5);
  Bar();
  float release_x = second.x + second.w * 0.5f + 10;
  Move(release_x, first.y + 5);
  Bar();
  float shown = TabRect(0).x;  // where the dragged tab is drawn
  EXPECT_NEAR(shown, release_x - 5, 0.5f);
  Up();
  hob_tab_bar_result r = Bar(0.001f);
  ASSERT_EQ(r.move_to, 1);
  EXPECT_NEAR(TabRect(0).x, shown, 1.0f);  // the release frame keeps it there
  std::swap(items[0], items[1]);           // the caller applies the move
  Bar(0.001f);
  EXPECT_NEAR(TabRect(1).x, shown, 1.0f);  // no jump to its new slot
  for (int i = 0; i < 120; ++i) Bar();
  EXPECT_FLOAT_EQ(TabRect(1).x, TabRect(0).x + TabRect(0).w);  // settled in its slot
}

TEST_F(TabBarTest, ModifiedDotGivesWayToTheCloseGlyphOnHover) {
  items[1].modified = 1;
  Bar();
  Bar();
  const std::string glyph = "\xEE\x86\xB2";
  auto glyph_shown = [&](int32_t i) {
    hob_rect close = TabRect(i);
    for (const auto& t : taps) {
      if (t.text == glyph && t.rect.x >= close.x && t.rect.x < close.x + close.w) return true;
    }
    return false;
  };
  Bar();
  EXPECT_TRUE(glyph_shown(0));   // selected, not modified
  EXPECT_FALSE(glyph_shown(1));  // the dot instead
  Move(TabRect(1));
  Bar();
  Bar();
  EXPECT_TRUE(glyph_shown(1));
}

}  // namespace
