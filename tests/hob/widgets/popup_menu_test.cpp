// Popups and menus through real input: opening by a click, Esc and outside presses with a child
// popup, keyboard wrap, the menu's minimum width, a menu taller than a popup grows, a full
// registry, and menus the caller stopped building.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "hob/widgets/hob_floating.h"
#include "widget_fixture.h"

namespace {

class Menus : public hob_test::WidgetTest {
 protected:
  void SetUp() override { hob_set_display(ctx, 800, 600, 1.0f); }

  struct Result {
    int32_t shown = 0;
    int32_t child = 0;
    std::string activated;
    uint32_t child_key = 0;
  };

  // A menu button "File" with three items and, inside it, the popup "child" when opened.
  Result Scene(const hob_menu_button_opts* opts = nullptr) {
    Result r;
    Frame([&] {
      hob_row_begin(ctx, nullptr);
      if (hob_menu_button(ctx, "File", opts)) {
        r.shown = 1;
        for (const char* item : {"New", "Open", "Save"}) {
          if (hob_group_item(ctx, item, nullptr)) r.activated = item;
        }
        r.child_key = hob_id(ctx, "child");
        if (open_child) hob_popup_open(ctx, "child");
        open_child = false;
        if (hob_popup_begin(ctx, "child", nullptr)) {
          r.child = 1;
          hob_label(ctx, "Child content");
          hob_popup_end(ctx);
        }
        hob_menu_end(ctx);
      }
      hob_close(ctx);
    });
    return r;
  }

  bool open_child = false;
  bool ChildOpen(uint32_t key) {
    hob_popup* p = hob_popup_find(ctx, key, 0);
    return p && p->open;
  }
  uint32_t MenuKey() { return hob_id(ctx, "File") ^ HOB_MENU_BUTTON_SALT; }
  bool MenuOpen() {
    hob_popup* p = hob_popup_find(ctx, MenuKey(), 0);
    return p && p->open;
  }
  void ClickAt(float x, float y) {
    Move(x, y);
    Down();
    Up();
  }
  void OpenMenu() {
    Scene();
    Move(Rect(hob_id(ctx, "File")));
    Down();
    Up();
    Scene();
    ASSERT_TRUE(MenuOpen());
    Scene();
  }
};

TEST_F(Menus, AClickOpensTheMenuAndItsPressDoesNotCloseIt) {
  OpenMenu();
  EXPECT_TRUE(Scene().shown);
  EXPECT_TRUE(Tapped("Open"));
  // A second click on the trigger toggles it closed once.
  Down();
  Up();
  Scene();
  EXPECT_FALSE(MenuOpen());
  Scene();
  EXPECT_FALSE(MenuOpen());
}

TEST_F(Menus, EscClosesOnlyTheChildAndAnOutsidePressClosesBoth) {
  OpenMenu();
  open_child = true;
  Result r = Scene();
  EXPECT_TRUE(r.child);
  uint32_t child_key = r.child_key;
  Scene();
  Key(HOB_KEY_ESCAPE);
  Scene();
  EXPECT_FALSE(ChildOpen(child_key));
  EXPECT_TRUE(MenuOpen());
  // A press inside the child keeps the parent; one on empty space closes both.
  open_child = true;
  Scene();
  Scene();
  ClickAt(Rect(child_key).x + 4, Rect(child_key).y + 4);
  Scene();
  EXPECT_TRUE(MenuOpen());
  EXPECT_TRUE(ChildOpen(child_key));
  ClickAt(790, 590);
  Scene();
  EXPECT_FALSE(MenuOpen());
  EXPECT_FALSE(ChildOpen(child_key));
}

TEST_F(Menus, ArrowKeysWrapAndEnterActivates) {
  struct Case {
    std::vector<int32_t> keys;
    const char* expect;
  };
  const Case cases[] = {
      {{HOB_KEY_DOWN}, "New"},
      {{HOB_KEY_DOWN, HOB_KEY_UP}, "Save"},  // Up on the first wraps to the last
      {{HOB_KEY_UP, HOB_KEY_DOWN}, "New"},   // Down on the last wraps to the first
      {{HOB_KEY_DOWN, HOB_KEY_DOWN}, "Open"},
  };
  Move(790, 590);
  for (const Case& c : cases) {
    OpenMenu();
    Move(790, 590);
    for (int32_t k : c.keys) {
      Key(k);
      Scene();
    }
    Key(HOB_KEY_ENTER);
    EXPECT_EQ(Scene().activated, c.expect);
    EXPECT_FALSE(MenuOpen()) << "activation closes every popup";
  }
}

TEST_F(Menus, AMenuIsAtLeast180Wide) {
  hob_menu_button_opts o{};
  o.width = 120;
  Scene(&o);
  Move(Rect(hob_id(ctx, "File")));
  Down();
  Up();
  Scene(&o);
  Scene(&o);
  EXPECT_FLOAT_EQ(Rect(MenuKey()).w, 180.0f);
}

// Twenty items and a caption wider than the menu: the panel stops at its maximum height, the
// caption wraps, the rows keep the menu's width, the wheel or the arrow keys bring the last item
// into view, and a menu opened again starts at its top.
TEST_F(Menus, ATallMenuScrollsItsItemsWithinItsWidth) {
  std::map<std::string, uint32_t> ids;
  hob_menu_button_opts o{};
  o.width = 240;
  auto scene = [&] {
    Frame([&] {
      if (!hob_menu_button(ctx, "Tall", &o)) return;
      hob_menu_label(ctx, "A caption much wider than the menu it sits in, several words long");
      for (int i = 0; i < 20; i++) {
        std::string label = "Item " + std::to_string(i);
        hob_group_item_opts go{};
        go.hint = "Ctrl K";
        (void)hob_group_item(ctx, label.c_str(), &go);
        ids[label] = hob_id(ctx, label.c_str());
      }
      hob_menu_end(ctx);
    });
  };
  uint32_t key = hob_id(ctx, "Tall") ^ HOB_MENU_BUTTON_SALT;
  auto open = [&] {
    scene();
    Move(Rect(hob_id(ctx, "Tall")));
    Down();
    Up();
    for (int i = 0; i < 3; i++) scene();
    ASSERT_TRUE(hob_popup_find(ctx, key, 0)->open);
  };
  // Whether the item's row lies whole inside the panel, within its padding.
  auto inside = [&](const char* label) {
    hob_rect m = Rect(key), r = Rect(ids[label]);
    return r.y >= m.y + 6.0f - 0.5f && r.y + r.h <= m.y + m.h - 6.0f + 0.5f;
  };
  open();
  hob_rect menu = Rect(key);
  EXPECT_FLOAT_EQ(menu.h, 420.0f);
  EXPECT_TRUE(inside("Item 0"));
  EXPECT_FALSE(inside("Item 19"));
  // Every line drawn, the wrapped caption's and the hints' too, ends inside the panel.
  int caption_lines = 0;
  for (const auto& t : taps) {
    EXPECT_LE(t.rect.x + t.rect.w, menu.x + menu.w - 6.0f + 0.5f) << t.text;
    caption_lines += t.rect.y < Rect(ids["Item 0"]).y;
  }
  EXPECT_GT(caption_lines, 2);  // the button's label and two lines of the caption at least
  for (const auto& [label, id] : ids) EXPECT_LE(Rect(id).w, 240.0f - 12.0f) << label;

  Move(Rect(ids["Item 0"]));
  scene();
  hob_input_scroll(ctx, 0, -20);
  for (int i = 0; i < 3; i++) scene();
  EXPECT_TRUE(inside("Item 19"));
  EXPECT_FALSE(inside("Item 0"));

  // Up from no highlight wraps to the last item; Down then wraps to the first.
  Key(HOB_KEY_ESCAPE);
  scene();
  open();
  Move(790, 590);
  scene();
  EXPECT_FALSE(inside("Item 19"));
  Key(HOB_KEY_UP);
  for (int i = 0; i < 3; i++) scene();
  EXPECT_TRUE(inside("Item 19"));
  Key(HOB_KEY_DOWN);
  for (int i = 0; i < 3; i++) scene();
  EXPECT_TRUE(inside("Item 0"));
}

TEST_F(Menus, A33rdPopupNeverShows) {
  auto build = [&](int32_t n, int32_t* shown) {
    *shown = 0;
    Frame([&] {
      for (int32_t i = 0; i < n; i++) {
        std::string name = "p" + std::to_string(i);
        if (hob_popup_begin(ctx, name.c_str(), nullptr)) {
          (*shown)++;
          hob_popup_end(ctx);
        }
      }
    });
  };
  int32_t shown = 0;
  for (int32_t i = 0; i < 32; i++) hob_popup_open(ctx, ("p" + std::to_string(i)).c_str());
  build(32, &shown);
  EXPECT_EQ(shown, 32);
  hob_popup_open(ctx, "p32");
  EXPECT_FALSE(hob_popup_is_open(ctx, "p32"));
  build(33, &shown);
  EXPECT_EQ(shown, 32);
  EXPECT_EQ(hob_popup_close(ctx, "p32"), nullptr);
}

TEST_F(Menus, PopupCloseOnANameNeverOpenedCreatesAClosedRecord) {
  Frame([&] {
    hob_popup* p = hob_popup_close(ctx, "never");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->open, 0);
    EXPECT_EQ(hob_popup_begin(ctx, "never", nullptr), 0);
  });
}

TEST_F(Menus, AMenuTheCallerStopsBuildingDoesNotBlockADialog) {
  OpenMenu();
  uint8_t open = 1;
  for (int i = 0; i < 3; i++) {
    Frame([&] {
      if (hob_modal(ctx, "Settings", &open, nullptr)) hob_modal_end(ctx);
    });
  }
  EXPECT_FALSE(MenuOpen());
  Key(HOB_KEY_ESCAPE);
  Frame([&] {
    if (hob_modal(ctx, "Settings", &open, nullptr)) hob_modal_end(ctx);
  });
  EXPECT_EQ(open, 0);
}

TEST_F(Menus, AContextMenuOpensAtTheMouseOnARightPress) {
  auto scene = [&](int32_t* shown) {
    *shown = 0;
    Frame([&] {
      hob_button(ctx, "Target", nullptr);
      if (hob_context_menu(ctx, "grid-menu")) {
        *shown = 1;
        hob_group_item(ctx, "Copy", nullptr);
        hob_context_menu_end(ctx);
      }
    });
  };
  int32_t shown = 0;
  scene(&shown);
  hob_rect t = Rect(hob_id(ctx, "Target"));
  Move(t.x + 5, t.y + 5);
  scene(&shown);
  hob_input_mouse_button(ctx, HOB_MOUSE_RIGHT, 1);
  hob_input_mouse_button(ctx, HOB_MOUSE_RIGHT, 0);
  scene(&shown);
  EXPECT_EQ(shown, 1);
  scene(&shown);
  hob_rect m = Rect(hob_id(ctx, "grid-menu") ^ HOB_CONTEXT_MENU_SALT);
  EXPECT_FLOAT_EQ(m.x, std::round(t.x + 5 < 8 ? 8 : t.x + 5));
  EXPECT_FLOAT_EQ(m.y, std::round(t.y + 5 < 8 ? 8 : t.y + 5));
}

}  // namespace
