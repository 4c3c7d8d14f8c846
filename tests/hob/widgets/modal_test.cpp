// Modal dialogs through real input: Esc with a field being edited and with a menu open, backdrop
// clicks, the width cap, resizing limits and the fixed opposite edge, stacking.
#include <gtest/gtest.h>

#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "widget_fixture.h"

namespace {

class Modals : public hob_test::WidgetTest {
 protected:
  void SetUp() override { hob_set_display(ctx, 800, 600, 1.0f); }

  // The dialog "Rename" with a field and a menu button inside it.
  void Scene(const hob_modal_opts* opts = nullptr) {
    Frame([&] {
      if (hob_modal(ctx, "Rename", &open, opts)) {
        hob_text_field(ctx, "name", buffer, sizeof buffer, nullptr);
        if (hob_menu_button(ctx, "More", nullptr)) {
          hob_group_item(ctx, "Duplicate", nullptr);
          hob_menu_end(ctx);
        }
        hob_modal_end(ctx);
      }
    });
  }
  void Click() {
    Down();
    Up();
  }
  // The id of an element built inside the dialog's id scope.
  uint32_t Inner(const char* label) {
    uint32_t key = hob_id(ctx, "Rename") ^ HOB_MODAL_SALT;
    hob_push_id_int(ctx, static_cast<int32_t>(key));
    uint32_t id = hob_id(ctx, label);
    hob_pop_id(ctx);
    return id;
  }
  uint32_t Panel() { return hob_id(ctx, "Rename") ^ HOB_MODAL_PANEL_SALT; }

  uint8_t open = 1;
  char buffer[64] = "orders";
};

TEST_F(Modals, EscWhileAFieldIsEditedLeavesItOpenTheNextEscClosesIt) {
  Scene();
  Scene();
  Move(Rect(Inner("name")));
  Click();
  Scene();
  Scene();
  ASSERT_TRUE(hob_text_input_active(ctx) || ctx->active_text_field != 0);
  Key(HOB_KEY_ESCAPE);
  Scene();
  EXPECT_EQ(open, 1);
  Key(HOB_KEY_ESCAPE);
  Scene();
  EXPECT_EQ(open, 0);
}

TEST_F(Modals, EscWithAMenuOpenClosesOnlyTheMenu) {
  Scene();
  Scene();
  Move(Rect(Inner("More")));
  Click();
  Scene();
  Scene();
  uint32_t key = Inner("More") ^ HOB_MENU_BUTTON_SALT;
  ASSERT_TRUE(hob_popup_find(ctx, key, 0)->open);
  Key(HOB_KEY_ESCAPE);
  Scene();
  EXPECT_FALSE(hob_popup_find(ctx, key, 0)->open);
  EXPECT_EQ(open, 1);
  Scene();
  Key(HOB_KEY_ESCAPE);
  Scene();
  EXPECT_EQ(open, 0);
}

TEST_F(Modals, OnlyAFullClickOnTheBackdropCloses) {
  Scene();
  Scene();
  hob_rect p = Rect(Panel());
  Move(10, 10);
  Scene();
  Down();
  Scene();
  Move(p.x + p.w / 2, p.y + p.h / 2);
  Up();
  Scene();
  EXPECT_EQ(open, 1);
  Move(10, 10);
  Scene();
  Click();
  Scene();
  EXPECT_EQ(open, 0);
}

TEST_F(Modals, NoDismissIgnoresEscAndTheBackdrop) {
  hob_modal_opts o{};
  o.no_dismiss = 1;
  Scene(&o);
  Scene(&o);
  Key(HOB_KEY_ESCAPE);
  Move(10, 10);
  Click();
  Scene(&o);
  EXPECT_EQ(open, 1);
}

TEST_F(Modals, WidthIsCappedByTheWindow) {
  hob_set_display(ctx, 400, 600, 1.0f);
  Scene();
  Scene();
  EXPECT_FLOAT_EQ(Rect(Panel()).w, 368.0f);
}

TEST_F(Modals, ResizingStopsAtTheLimitsAndKeepsTheOppositeEdge) {
  hob_modal_opts o{};
  o.resizable = 1;
  Scene(&o);
  Scene(&o);
  hob_rect p = Rect(Panel());
  struct Drag {
    float from_x, from_y, dx, dy;
    float w, h;        // expected size after the drag (0 = unchanged)
    bool right_fixed;  // the right edge stays where it was
  };
  const Drag drags[] = {
      {p.x + 2, p.y + p.h / 2, -50, 0, p.w + 50, 0, true},  // left edge widens it by 50
  };
  for (const Drag& d : drags) {
    Move(d.from_x, d.from_y);
    Scene(&o);
    Down();
    Scene(&o);
    Move(d.from_x + d.dx, d.from_y + d.dy);
    Scene(&o);
    Up();
    Scene(&o);
    Scene(&o);
    hob_rect q = Rect(Panel());
    EXPECT_FLOAT_EQ(q.w, d.w);
    if (d.right_fixed) {
      EXPECT_NEAR(q.x + q.w, p.x + p.w, 0.51f);
    }
  }
  // Shrinking far past the limits stops at 240 wide and 120 high.
  p = Rect(Panel());
  Move(p.x + p.w - 2, p.y + p.h - 2);
  Scene(&o);
  Down();
  Scene(&o);
  Move(p.x - 400, p.y - 400);
  Scene(&o);
  Up();
  Scene(&o);
  Scene(&o);
  hob_rect q = Rect(Panel());
  EXPECT_FLOAT_EQ(q.w, 240.0f);
  EXPECT_FLOAT_EQ(q.h, 120.0f);
}

// A dialog opened while a page's menu is open (by a shortcut, say) closes the menu: it is not
// left drawn under the backdrop, and the dialog takes input at once.
TEST_F(Modals, ADialogThatOpensClosesTheMenuLeftOpen) {
  uint8_t backup = 0;
  auto scene = [&] {
    Frame([&] {
      if (hob_menu_button(ctx, "Draft", nullptr)) {
        hob_group_item(ctx, "Rename draft", nullptr);
        hob_menu_end(ctx);
      }
      if (hob_modal(ctx, "Backup", &backup, nullptr)) hob_modal_end(ctx);
    });
  };
  scene();
  scene();
  Move(Rect(hob_id(ctx, "Draft")));
  Click();
  scene();
  scene();
  const uint32_t key = hob_id(ctx, "Draft") ^ HOB_MENU_BUTTON_SALT;
  ASSERT_TRUE(hob_popup_find(ctx, key, 0)->open);
  backup = 1;
  scene();
  scene();
  EXPECT_FALSE(hob_popup_find(ctx, key, 0)->open);
  EXPECT_FALSE(hob_popup_any_open(ctx));
  EXPECT_EQ(backup, 1);
}

// The dialog hangs from the top edge it first had: content that comes and goes below moves
// nothing above it.
TEST_F(Modals, GrowingContentKeepsTheTopEdge) {
  bool extra = false;
  auto scene = [&] {
    Frame([&] {
      if (hob_modal(ctx, "Rename", &open, nullptr)) {
        hob_text_field(ctx, "name", buffer, sizeof buffer, nullptr);
        if (extra) hob_space(ctx, 100.0f);
        hob_modal_end(ctx);
      }
    });
  };
  for (int i = 0; i < 60; ++i) scene();  // the opening animation settles
  const hob_rect before = Rect(Panel());
  const hob_rect field = Rect(Inner("name"));
  extra = true;
  scene();
  scene();
  EXPECT_FLOAT_EQ(Rect(Panel()).y, before.y);
  EXPECT_FLOAT_EQ(Rect(Panel()).h, before.h + 100.0f + 16.0f);  // the space and one gap
  EXPECT_FLOAT_EQ(Rect(Inner("name")).y, field.y);
  extra = false;
  scene();
  scene();
  EXPECT_FLOAT_EQ(Rect(Panel()).y, before.y);
  EXPECT_FLOAT_EQ(Rect(Inner("name")).y, field.y);
}

TEST_F(Modals, ASecondDialogTakesEscAndTheFirstStays) {
  uint8_t second = 0;
  auto scene = [&] {
    Frame([&] {
      if (hob_modal(ctx, "First", &open, nullptr)) {
        if (hob_modal(ctx, "Second", &second, nullptr)) hob_modal_end(ctx);
        hob_modal_end(ctx);
      }
    });
  };
  scene();
  second = 1;
  scene();
  scene();
  Key(HOB_KEY_ESCAPE);
  scene();
  EXPECT_EQ(second, 0);
  EXPECT_EQ(open, 1);
}

}  // namespace
