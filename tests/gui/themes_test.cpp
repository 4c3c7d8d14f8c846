// The twelve themes through the toolkit's theme callback, and the picker's preview.
#include <vector>

#include "shell_fixture.h"

namespace vantel::testing {
namespace {

class GuiThemes : public ShellApp {
 protected:
  void TearDown() override {
    gui_theme_select(app_, 0);
    ShellApp::TearDown();
  }
  uint32_t Slot(int n) { return hob_get_theme(ctx_)->colors[n]; }
  // The colour drawn at (x, y) of the next frame, as 0xRRGGBB.
  uint32_t Pixel(int x, int y) {
    gui_frame(ctx_, nullptr);
    std::vector<uint8_t> px(1440u * 900u * 4u);
    EXPECT_TRUE(hob_app_read_pixels(app_, px.data(), 1440, 900));
    hob_app_begin_frame(app_);
    const uint8_t* p = &px[(static_cast<size_t>(y) * 1440 + static_cast<size_t>(x)) * 4];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

TEST_F(GuiThemes, IndexesOutsideTheTableSelectDark) {
  for (int index : {12, -5}) {
    gui_theme_select(app_, 0);
    gui_theme_select(app_, index);
    EXPECT_EQ(gui_theme_selected(), 1) << index;
    EXPECT_EQ(hob_get_theme(ctx_)->dark, 1);
    EXPECT_EQ(Slot(1), 0xFF0A0A0Au);
  }
  EXPECT_STREQ(gui_theme_name(1), "Dark");
  EXPECT_STREQ(gui_theme_name(12), "");
}

TEST_F(GuiThemes, LightPaletteWhileDarkSwitchesTheToolkitToLight) {
  Shown()->modal[GUI_MODAL_OPEN_CONN] = 0;
  gui_theme_select(app_, 1);
  ASSERT_EQ(hob_get_theme(ctx_)->dark, 1);
  gui_theme_select(app_, 4);  // Catppuccin Latte
  EXPECT_EQ(hob_get_theme(ctx_)->dark, 0);
  EXPECT_EQ(Slot(1), 0xFFEFF1F5u);
  Frames(2);
  EXPECT_EQ(Pixel(700, 892), 0xEFF1F5u);  // the status bar, on the background colour
}

TEST_F(GuiThemes, PaletteSlotsFollowTheTable) {
  gui_theme_select(app_, 6);  // Nord
  EXPECT_EQ(Slot(13), hob_color_alpha(0xFF88C0D0u, 0.22f));
  EXPECT_EQ(Slot(13) >> 24, 56u);
  EXPECT_EQ(Slot(28), hob_color_mix(0xFF88C0D0u, 0xFF2E3440u, 0.35f));
  EXPECT_NE(Slot(28), 0xFF88C0D0u);
  EXPECT_EQ(Slot(35), 0xFF88C0D0u);
  EXPECT_EQ(Slot(3), 0xFF3B4252u);  // a dark palette's second surface
  EXPECT_EQ(Slot(29), 0xFF81A1C1u);
  gui_theme_select(app_, 4);
  EXPECT_EQ(Slot(3), 0xFFEFF1F5u);  // a light one keeps its background there
  EXPECT_EQ(Slot(13) >> 24, 36u);   // accent at 0.14
  const hob_theme* t = hob_get_theme(ctx_);
  EXPECT_EQ(t->control_radius, 6);
  EXPECT_EQ(t->popup_radius, 6);
  EXPECT_EQ(t->dialog_radius, 8);
  EXPECT_EQ(t->control_height_small, 24);
  EXPECT_EQ(t->control_height, 32);
  EXPECT_EQ(t->control_height_large, 40);
  gui_theme_select(app_, 0);
  EXPECT_EQ(Slot(35), 0xFF2563EBu);  // the neutral light values return
  EXPECT_EQ(Slot(13), 0x1A2563EBu);
  EXPECT_EQ(Slot(1), 0xFFFFFFFFu);
}

TEST_F(GuiThemes, EscInThePickerReappliesTheEarlierTheme) {
  gui_theme_select(app_, 2);
  Shown()->modal[GUI_MODAL_OPEN_CONN] = 0;
  gui_theme_picker_open(ctx_);
  Frames(3);
  Press(HOB_KEY_DOWN, 0);
  Frames(2);
  EXPECT_EQ(gui_theme_applied(), 3);  // the highlighted entry is previewed
  EXPECT_EQ(gui_theme_selected(), 2);
  EXPECT_NE(Tap("Current"), nullptr);
  Press(HOB_KEY_ESCAPE, 0);
  Frames(2);
  EXPECT_EQ(Shown()->modal[GUI_MODAL_THEME], 0);
  EXPECT_EQ(gui_theme_applied(), 2);
  EXPECT_EQ(Slot(1), 0xFF1A1B26u);
  gui_theme_picker_open(ctx_);
  Frames(2);
  Press(HOB_KEY_DOWN, 0);
  Frames(1);
  Press(HOB_KEY_ENTER, 0);
  Frames(2);
  EXPECT_EQ(gui_theme_selected(), 3);
}

}  // namespace
}  // namespace vantel::testing
