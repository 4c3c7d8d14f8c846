// The dock space with six panels, headless: closing from the tab, layout open marks, placing an
// unknown panel, panels that cannot be closed, narrow mode and zoom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../widgets/widget_fixture.h"
#include "hob/dock/dock_internal.h"
#include "hob/dock/hob_dock.h"
#include "hob/dock/hob_tab_bar.h"

namespace {

constexpr const char* kDefault =
    "dock1 h0.77(h0.17([*Explorer],v0.38([*SQL scratchpad],[*Results])),[-Inspector,-Agent])";
constexpr int32_t kKeyW = HOB_KEY_A + ('W' - 'A');

class DockSpaceTest : public hob_test::WidgetTest {
 protected:
  DockSpaceTest() {
    names = {"Explorer", "SQL scratchpad", "Results", "Inspector", "Agent", "Results 2"};
    open = {1, 1, 1, 1, 1, 0};
  }

  // One frame of the dock; built lists the panels whose content was built.
  void Dock() {
    built.clear();
    disabled.clear();
    Frame([&] {
      hob_dock_cell* cell = hob_dock_space(ctx, "workspace", &opts);
      hob_dock_view* v = cell->view;
      seed = v->seed;
      narrow = v->narrow;
      for (size_t i = 0; i < names.size(); ++i) {
        uint8_t* flag = i < fixed.size() && fixed[i] ? nullptr : &open[i];
        if (hob_dock_panel(ctx, names[i].c_str(), flag, nullptr)) {
          built.push_back(names[i]);
          if (hob_is_disabled(ctx)) disabled.push_back(names[i]);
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

  hob_dock* State() { return hob_dock_get(ctx, "workspace"); }
  int32_t Slot(const char* name) { return hob_dock_find_slot(State(), name); }
  uint32_t TabId(const char* title) {
    hob_dock* d = State();
    uint32_t serial = d->nodes[d->slots[Slot(title)].group].serial;
    hob_push_id(ctx, "workspace");
    uint32_t id = hob_tab_id(ctx, ("t" + std::to_string(serial)).c_str(), title, 0);
    hob_pop_id(ctx);
    return id;
  }
  bool Built(const std::string& n) const {
    for (const auto& b : built) {
      if (b == n) return true;
    }
    return false;
  }
  void Click(hob_rect r) {
    Move(r);
    Dock();
    Down();
    Dock();
    Up();
    Dock();
  }

  std::vector<std::string> names;
  std::vector<uint8_t> open;
  std::vector<uint8_t> fixed;
  std::vector<std::string> built;
  std::vector<std::string> disabled;
  hob_dock_opts opts{};
  uint32_t seed = 0;
  uint8_t narrow = 0;
};

TEST_F(DockSpaceTest, DefaultLayoutShowsItsOpenPanelsAndClosesMarkedOnes) {
  opts.default_layout = kDefault;
  Docks(4);
  EXPECT_TRUE(Built("Explorer"));
  EXPECT_TRUE(Built("SQL scratchpad"));
  EXPECT_TRUE(Built("Results"));
  EXPECT_EQ(open[3], 0);  // "-Inspector" turned the caller's flag off
  EXPECT_EQ(open[4], 0);
  // A load that omits the mark turns the flag back on at the next declaration.
  ASSERT_EQ(hob_dock_load(ctx, "workspace", "dock1 h0.5([*Explorer],[*Inspector])"), 1);
  Docks(2);
  EXPECT_EQ(open[3], 1);
  EXPECT_TRUE(Built("Inspector"));
}

TEST_F(DockSpaceTest, UnknownPanelGoesToTheEndOfTheLargestVisibleGroup) {
  opts.default_layout = kDefault;
  Docks(4);
  open[5] = 1;
  Docks(4);
  hob_dock* d = State();
  const hob_dock_slot& extra = d->slots[Slot("Results 2")];
  EXPECT_EQ(extra.group, d->slots[Slot("Results")].group);  // 0.83 x 0.62 of the dock
  EXPECT_GT(extra.order, d->slots[Slot("Results")].order);
}

TEST_F(DockSpaceTest, ClosingTheActiveTabClearsTheFlagAndShowsTheNext) {
  opts.default_layout = "dock1 [*Explorer,Results]";
  Docks(4);
  ASSERT_TRUE(Built("Explorer"));
  Click(Rect(TabId("Explorer") ^ HOB_TAB_CLOSE_SALT));
  Dock();
  EXPECT_EQ(open[0], 0);
  EXPECT_TRUE(Built("Results"));
  EXPECT_FALSE(Built("Explorer"));
}

TEST_F(DockSpaceTest, PanelWithoutFlagHasNoCloseButtonAndIgnoresCtrlW) {
  opts.default_layout = "dock1 [*Explorer,Results]";
  opts.keyboard = 1;
  fixed = {1, 0};
  Docks(4);
  EXPECT_FALSE(hob_rect_of(ctx, TabId("Explorer") ^ HOB_TAB_CLOSE_SALT).known);
  EXPECT_TRUE(hob_rect_of(ctx, TabId("Results") ^ HOB_TAB_CLOSE_SALT).known);
  State()->focus_group = State()->slots[Slot("Explorer")].group;
  Key(kKeyW, HOB_MOD_CTRL);
  Docks(2);
  EXPECT_TRUE(Built("Explorer"));
  // The same shortcut closes a closable panel.
  ASSERT_EQ(hob_dock_focus(ctx, "workspace", "Results"), 1);
  Docks(1);
  Key(kKeyW, HOB_MOD_CTRL);
  Docks(2);
  EXPECT_EQ(open[2], 0);
}

TEST_F(DockSpaceTest, NarrowBelowTwoMinimumWidthsPlus180) {
  opts.default_layout = kDefault;
  opts.min_width = 180;
  struct Case {
    float width;
    uint8_t narrow;
  } cases[] = {{500, 1}, {539, 1}, {540, 0}, {900, 0}};
  for (const Case& c : cases) {
    opts.width = {HOB_SIZE_FIXED, c.width};
    Docks(4);
    EXPECT_EQ(narrow, c.narrow) << c.width;
    if (c.narrow) {
      EXPECT_EQ(built.size(), 1u) << c.width;  // one tab bar, one panel shown
    }
  }
}

TEST_F(DockSpaceTest, ZoomedPanelFillsTheDockWithoutCloseButtons) {
  opts.default_layout = kDefault;
  Docks(4);
  const std::string close_glyph = "\xEE\x86\xB2";
  EXPECT_TRUE(Tapped(close_glyph));
  opts.zoom = "Results";
  Docks(4);
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(built[0], "Results");
  hob_dock_view v{};
  v.seed = seed;
  hob_rect body = Rect(hob_dock_content_id(&v, "Results") ^ 0xB0D1u);
  hob_vec2 vp = hob_viewport_size(ctx);
  EXPECT_FLOAT_EQ(body.x, 0.0f);
  EXPECT_FLOAT_EQ(body.w, vp.x);
  EXPECT_FALSE(Tapped(close_glyph));
}

// With motion on: a closed tab's content stays at its place, disabled, while it fades out; a
// panel dropped elsewhere springs from its old place to the new one.
TEST_F(DockSpaceTest, ClosedContentFadesOutAndMovedContentSprings) {
  ctx->theme.motion = 1.0f;
  opts.default_layout = "dock1 h0.5([*Explorer,Results],[*Inspector])";
  names = {"Explorer", "Results", "Inspector"};
  open = {1, 1, 1};
  Docks(8);
  hob_dock_view v{};
  v.seed = seed;
  auto body = [&](const char* name) { return Rect(hob_dock_content_id(&v, name) ^ 0xB0D1u); };
  hob_rect explorer = body("Explorer");
  Click(Rect(TabId("Explorer") ^ HOB_TAB_CLOSE_SALT));
  Dock();
  EXPECT_EQ(open[0], 0);
  EXPECT_TRUE(Built("Results"));
  EXPECT_TRUE(Built("Explorer"));  // fading out
  EXPECT_EQ(disabled, std::vector<std::string>{"Explorer"});
  EXPECT_FLOAT_EQ(body("Explorer").x, explorer.x);
  Docks(40);
  EXPECT_FALSE(Built("Explorer"));
  EXPECT_LE(State()->slots[Slot("Explorer")].fade, 0.002f);

  // Moving Results to the right half: its content starts from the left half and springs over.
  hob_rect from = body("Results");
  ASSERT_EQ(hob_dock_load(ctx, "workspace", "dock1 h0.5([-Explorer,*Inspector],[*Results])"), 1);
  Docks(3);
  v.dock = State();
  hob_rect place = Rect(hob_dock_group_id(&v, State()->slots[Slot("Results")].group));
  hob_rect mid = body("Results");
  EXPECT_GT(mid.x, from.x);
  EXPECT_LT(mid.x, place.x);
  Docks(60);
  EXPECT_FLOAT_EQ(body("Results").x, place.x);
}

// A label and an icon longer than their fields are cut before a character that would not fit,
// so the tab never shows half a character.
TEST_F(DockSpaceTest, TitleAndIconAreCutAtCharacterBoundaries) {
  const std::string label = std::string(126, 'a') + "\xC3\xA9" + "tail";  // byte 127 inside "é"
  const std::string icon = "\xEE\x83\xAB\xEE\x83\xAB\xEE\x83\xAB";        // three 3-byte glyphs
  Frame([&] {
    (void)hob_dock_space(ctx, "workspace", &opts);
    hob_dock_panel_opts po{};
    po.icon = icon.c_str();
    uint8_t on = 1;
    (void)hob_dock_panel(ctx, label.c_str(), &on, &po);
    hob_dock_panel_end(ctx);
  });
  hob_dock* d = State();
  char id[HOB_DOCK_NAME_MAX];
  hob_dock_panel_id(label.c_str(), id);
  const hob_dock_slot& s = d->slots[hob_dock_find_slot(d, id)];
  EXPECT_EQ(std::string(s.title), std::string(126, 'a'));
  EXPECT_EQ(std::string(s.icon), icon.substr(0, 6));
  EXPECT_EQ(std::string(id), std::string(63, 'a'));
}

TEST_F(DockSpaceTest, DockUnderSixteenUnitsBuildsNoPanels) {
  opts.default_layout = kDefault;
  for (float w : {15.0f, 16.0f}) {
    opts.width = {HOB_SIZE_FIXED, w};
    Docks(4);
    EXPECT_EQ(built.empty(), w < 16.0f) << w;
  }
}

}  // namespace
