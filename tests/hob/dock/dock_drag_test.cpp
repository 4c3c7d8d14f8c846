// Dragging panels in a headless dock: leaving the strip starts the drag, compass and edge
// drops split groups or the dock, Esc cancels, and a lone panel has no targets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../widgets/widget_fixture.h"
#include "hob/dock/dock_internal.h"
#include "hob/dock/hob_dock.h"
#include "hob/dock/hob_tab_bar.h"

namespace {

// Drives a docking workspace by queued mouse and key input, one simulated frame at a time, and
// checks the drag state, the drop buttons and the saved layout text. Input takes effect in the
// next Dock() call, so tests alternate between input and frames. Load() sets up a layout, Pull()
// leaves a tab held in mid-drag, and DropOn() releases it over a target found by Button().
// Button() reads the overlay copied in the latest frame, so a frame must run before the buttons
// are looked up.
class DockDragTest : public hob_test::WidgetTest {
 protected:
  DockDragTest() {
    hob_set_display(ctx, 1400, 900, 1);
    // The fixed size makes the tests' coordinates predictable: with an h0.5 split the divider is
    // at x 600, so (900, 300) is over the right group.
    opts.width = {HOB_SIZE_FIXED, 1200};
    opts.height = {HOB_SIZE_FIXED, 600};
  }

  void Dock() {
    Frame([&] {
      hob_dock_cell* cell = hob_dock_space(ctx, "workspace", &opts);
      // Copied by value because the tests read the buttons after the frame has ended.
      overlay = *cell->view->overlay;
      // Reset each frame, so a panel hidden behind another tab reads -1 and not its value from an
      // earlier frame.
      closable.assign(names.size(), -1);
      for (size_t i = 0; i < names.size(); ++i) {
        if (hob_dock_panel(ctx, names[i].c_str(), &open[i], nullptr)) {
          closable[i] = hob_dock_panel_closable(ctx);
          hob_dock_grip(ctx);
          hob_label(ctx, names[i].c_str());
          hob_dock_current(ctx);
        }
      }
      hob_dock_panel_end(ctx);
    });
  }
  void Docks(int n) {
    for (int i = 0; i < n; ++i) Dock();
  }
  void Load(const char* text) {
    opts.default_layout = text;
    Docks(4);
  }
  hob_dock* State() { return hob_dock_get(ctx, "workspace"); }
  int32_t Slot(const char* name) { return hob_dock_find_slot(State(), name); }
  hob_rect Tab(const char* title) {
    hob_dock* d = State();
    // The tab bar is named after its group's serial, so the id has to be worked out again once a
    // panel changes group. The panel must be in a group, since its group indexes the nodes
    // directly.
    uint32_t serial = d->nodes[d->slots[Slot(title)].group].serial;
    hob_push_id(ctx, "workspace");
    uint32_t id = hob_tab_id(ctx, ("t" + std::to_string(serial)).c_str(), title, 0);
    hob_pop_id(ctx);
    return Rect(id);
  }
  std::string Save() {
    char buf[512];
    // The returned length is ignored, so a layout must fit in 511 characters to be compared whole.
    hob_dock_save(ctx, "workspace", buf, sizeof buf);
    return buf;
  }
  // Presses the panel's tab and pulls it to (x, y).
  void Pull(const char* title, float x, float y) {
    // The press gets a frame of its own over the tab before the mouse leaves it. The button is
    // still down on return, and the caller ends the drag with Up() or DropOn().
    Move(Tab(title));
    Dock();
    Down();
    Dock();
    Move(x, y);
    Dock();
    Dock();
  }
  // As the saved layouts show, edge 0 selects the compass (kind 1 joins the group as a tab, 3
  // splits to the right) and edge 1 the dock's border (2 is left, 5 is bottom).
  hob_rect Button(uint8_t kind, uint8_t edge) {
    for (int32_t i = 0; i < overlay.count; ++i) {
      if (overlay.kinds[i] == kind && overlay.edge[i] == edge) return overlay.buttons[i];
    }
    ADD_FAILURE() << "no button " << int(kind) << " edge " << int(edge);
    return {};
  }
  void DropOn(hob_rect r) {
    Move(r);
    // One frame with the mouse on the button lets the dock pick the target before the release.
    Dock();
    Up();
    Docks(4);
  }

  std::vector<std::string> names = {"A", "B", "C"};
  std::vector<uint8_t> open = {1, 1, 1};
  std::vector<int32_t> closable;  // per panel: hob_dock_panel_closable, -1 not built
  hob_dock_opts opts{};
  hob_dock_overlay overlay{};
};

TEST_F(DockDragTest, LeavingTheStripByMoreThanEightStartsTheDrag) {
  Load("dock1 h0.5([*A,B],[*C])");
  hob_rect tab = Tab("B");
  Move(tab);
  Dock();
  Down();
  Dock();
  EXPECT_EQ(State()->drag_state, 1);
  // State 1 is a press that has not become a drag. 6 units below the tab keeps it there, while 40
  // units moves it to 2.
  Move(tab.x + tab.w / 2, tab.y + tab.h + 6);  // below the strip, within 8
  Dock();
  EXPECT_EQ(State()->drag_state, 1);
  Move(tab.x + tab.w / 2, tab.y + tab.h + 40);
  Dock();
  EXPECT_EQ(State()->drag_state, 2);
  Up();
  Docks(2);
}

TEST_F(DockDragTest, RightCompassButtonSplitsTheGroupInHalves) {
  Load("dock1 h0.5([*A,B],[*C])");
  Pull("B", 900, 300);
  DropOn(Button(3, 0));
  // C's group is replaced by an even split with B on its right, and A becomes the active tab of
  // the group B left.
  EXPECT_EQ(Save(), "dock1 h0.5([*A],h0.5([*C],[*B]))");
}

TEST_F(DockDragTest, DockEdgeButtonsUseTheMinimumSizes) {
  // A quarter of the 1200 width is 300, above the minimum of 180, so the left drop saves 0.25. A
  // quarter of the 300 height is 75, below the minimum of 160, and 160 is over half the height, so
  // the bottom drop saves 0.5.
  struct Case {
    float height;
    uint8_t kind;
    const char* saved;
  } cases[] = {
      {600, 2, "dock1 h0.25([*B],h0.5([*A],[*C]))"},
      {300, 5, "dock1 v0.5(h0.5([*A],[*C]),[*B])"},
  };
  for (const Case& c : cases) {
    // A new context starts from the layout text without the previous case's moves. The metric,
    // motion and display settings belonged to the old context and are applied again.
    hob_ctx_destroy(ctx);
    ctx = hob_ctx_create(0, HOB_ACCENT_BLUE);
    UseFixedMetric(ctx);
    ctx->theme.motion = 0.0f;
    hob_set_display(ctx, 1400, 900, 1);
    opts.min_width = 180;
    opts.min_height = 160;
    opts.height = {HOB_SIZE_FIXED, c.height};
    Load("dock1 h0.5([*A,B],[*C])");
    Pull("B", 600, c.height / 2);
    DropOn(Button(c.kind, 1));
    EXPECT_EQ(Save(), c.saved) << c.height;
  }
}

TEST_F(DockDragTest, EscCancelsAndTheReleaseMovesNothing) {
  Load("dock1 h0.5([*A,B],[*C])");
  Pull("B", 900, 300);
  const std::string before = Save();  // the press selected B; nothing moved
  EXPECT_EQ(State()->drag_state, 2);
  // Looked up before the key press, since cancelling empties the overlay.
  hob_rect right = Button(3, 0);
  Key(HOB_KEY_ESCAPE);
  Dock();
  // State 3 lasts while the button is still held after the cancel; the release brings it back to
  // 0.
  EXPECT_EQ(State()->drag_state, 3);
  EXPECT_EQ(overlay.count, 0);
  DropOn(right);
  EXPECT_EQ(State()->drag_state, 0);
  EXPECT_EQ(Save(), before);
}

TEST_F(DockDragTest, TheOnlyPanelOfTheOnlyGroupHasNoTargets) {
  names = {"A"};
  Load("dock1 [*A]");
  Pull("A", 600, 300);
  // The drag itself still starts; it just has nowhere to drop.
  EXPECT_EQ(State()->drag_state, 2);
  EXPECT_EQ(overlay.count, 0);
  EXPECT_EQ(State()->drop_kind, 0);
  Up();
  Docks(2);
  EXPECT_EQ(Save(), "dock1 [*A]");
}

}  // namespace

namespace {

TEST_F(DockDragTest, GestureRightDragMovesTheNearestDividerWithinBounds) {
  opts.rearrange_mods = HOB_MOD_CTRL | HOB_MOD_ALT;
  Load("dock1 h0.5([*A],v0.5([*B],[*C]))");
  hob_rect b = Tab("B");
  // The modifiers travel as an argument of a key event, and the A key is merely their carrier.
  hob_input_key(ctx, HOB_KEY_A, 1, HOB_MOD_CTRL | HOB_MOD_ALT);  // hold the modifiers
  Move(b.x + 20, 280);  // near the vertical split's divider (y 300), far from x 600
  Dock();
  hob_input_mouse_button(ctx, HOB_MOUSE_RIGHT, 1);
  Dock();
  // Fatal on failure, because split_drag is -1 when no divider is held and indexes the nodes
  // below.
  ASSERT_GE(State()->split_drag, 0);
  EXPECT_EQ(State()->nodes[State()->split_drag].vertical, 1);
  hob_input_key(ctx, HOB_KEY_A, 0, 0);  // the drag continues without the modifiers
  Move(b.x + 20, 1);
  Dock();
  // The mouse at y 1 would give 1 / 600, so the ratio stops at the drag's lower bound.
  EXPECT_FLOAT_EQ(State()->nodes[State()->split_drag].ratio, 0.05f);
  Move(b.x + 20, 420);
  Dock();
  // The divider goes to the mouse itself: 420 / 600 = 0.7. Keeping the 20 units between the grab
  // point and the divider would give 440 / 600 = 0.733.
  EXPECT_NEAR(State()->nodes[State()->split_drag].ratio, 0.7f, 1e-4);
  hob_input_mouse_button(ctx, HOB_MOUSE_RIGHT, 0);
  Docks(2);
  EXPECT_EQ(State()->split_drag, -1);
  EXPECT_EQ(Save(), "dock1 h0.5([*A],v0.7([*B],[*C]))");
}

}  // namespace

namespace {

uint32_t GripId(hob_ctx* ctx, const char* panel) {
  // The pushes repeat the nesting of dock and panel under which the grip is built; another order
  // would give another id.
  hob_push_id(ctx, "workspace");
  hob_push_id(ctx, panel);
  uint32_t id = hob_id(ctx, "hob.dock.grip");
  hob_pop_id(ctx);
  hob_pop_id(ctx);
  return id;
}

TEST_F(DockDragTest, BarePanelGripPicksItUpUnderAGhost) {
  opts.bare_single = 1;
  Load("dock1 h0.5([*A],[*B,C])");
  // A alone is shown bare and needs its own close command; B and C have tabs.
  EXPECT_EQ(closable, (std::vector<int32_t>{1, 0, -1}));
  Move(Rect(GripId(ctx, "A")));
  Dock();
  Down();
  Dock();
  // Unlike a tab, the grip starts the drag on the press, with no distance to cross first.
  ASSERT_EQ(State()->drag_state, 2);
  EXPECT_EQ(State()->drag_panel, Slot("A"));
  Move(900, 300);
  Docks(2);
  // The ghost hangs 16 units up and left of the mouse.
  hob_rect ghost = Rect(hob_id(ctx, "workspace") ^ 0x6057u);
  EXPECT_FLOAT_EQ(ghost.x, 884);
  EXPECT_FLOAT_EQ(ghost.y, 284);
  EXPECT_FLOAT_EQ(ghost.h, 32);
  EXPECT_TRUE(Tapped("A"));  // the ghost's title
  DropOn(Button(1, 0));
  // A joins at the end as the active tab, and the split disappears because A's old group is empty.
  EXPECT_EQ(Save(), "dock1 [B,C,*A]");
}

TEST_F(DockDragTest, GripIsAbsentInNarrowDocksAndTabbedGroups) {
  opts.bare_single = 1;
  opts.width = {HOB_SIZE_FIXED, 400};
  opts.min_width = 180;  // 2 x 180 + 180 > 400: narrow
  Load("dock1 h0.5([*A],[*B])");
  // A is built under a tab bar, so it needs no close command of its own; B and C are not built at
  // all.
  EXPECT_EQ(closable, (std::vector<int32_t>{0, -1, -1}));
  EXPECT_FALSE(hob_rect_of(ctx, GripId(ctx, "A")).known);
}

// The compass shrinks with the group (size 20..32, none below) and the dock's edge buttons need a
// dock of 112 x 112.
TEST_F(DockDragTest, CompassAndEdgeButtonSizesFollowTheirArea) {
  struct Case {
    float height;
    int32_t count;  // buttons: 4 edge ones and a compass of 5 over C
    float size;     // of the compass buttons
  } cases[] = {{600, 9, 32}, {141, 9, 25}, {120, 4, 0}, {100, 0, 0}};
  for (const Case& c : cases) {
    hob_ctx_destroy(ctx);
    ctx = hob_ctx_create(0, HOB_ACCENT_BLUE);
    UseFixedMetric(ctx);
    ctx->theme.motion = 0.0f;
    hob_set_display(ctx, 1400, 900, 1);
    opts.height = {HOB_SIZE_FIXED, c.height};
    Load("dock1 h0.5([*A,B],[*C])");
    Pull("B", 900, c.height / 2 + 16);
    EXPECT_EQ(overlay.count, c.count) << c.height;
    // Entries 0 to 3 are the edge buttons and the compass starts at 4, so that entry is read only
    // when all nine are present.
    if (overlay.count == 9) {
      EXPECT_FLOAT_EQ(overlay.buttons[4].w, c.size) << c.height;
    }
    Up();
    Docks(2);
  }
}

}  // namespace
