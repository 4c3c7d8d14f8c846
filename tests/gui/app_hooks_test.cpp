// Screenshots, the text tap and fed mouse input of the headless application.
#include <stdlib.h>

#include <string>
#include <vector>

#include "gui_fixture.h"
#include "support/shot_pixels.h"
#include "support/test_env.h"

namespace vantel::testing {
namespace {

using GuiHooks = GuiApp;

// Checks the hooks that let tests see and steer the headless app: saved pictures against pixels
// read back, recorded texts, fed mouse positions and the HUD. The tap must be installed before the
// frame whose texts are to be read, and Step draws that frame. Two tests go without drawing: one
// feeds gui_tap_record by hand to reach its limits, the other computes HUD colours from a plain
// record.
TEST_F(GuiHooks, ScreenshotMatchesReadBackPixels) {
  gui_command_run(ctx_, 28);  // something on screen
  gui_shortcuts_dialog(ctx_);
  Step();
  Step();
  TempDir dir;
  std::string path = (dir / "shot.png").string();
  ASSERT_TRUE(gui_save_screenshot(app_, path.c_str()));
  Shot shot = LoadShot(path);
  ASSERT_FALSE(shot.rgba.empty());
  EXPECT_EQ(shot.w, 1440);
  EXPECT_EQ(shot.h, 900);
  std::vector<uint8_t> pixels(static_cast<size_t>(shot.w) * static_cast<size_t>(shot.h) * 4);
  ASSERT_TRUE(hob_app_read_pixels(app_, pixels.data(), shot.w, shot.h));
  EXPECT_TRUE(shot.rgba == pixels);
  EXPECT_FALSE(gui_save_screenshot(app_, ""));
  EXPECT_FALSE(gui_save_screenshot(nullptr, path.c_str()));
}

TEST_F(GuiHooks, TapCutsLongTextsAndGrowsByDoubling) {
  gui_test_tap_install(ctx_);
  std::string long_text(300, 'x');
  hob_text_tap_info info{long_text.c_str(), 300, {1, 2, 3, 4}, {0, 0, 10, 10}, 13};
  gui_tap_record(nullptr, &info);
  ASSERT_EQ(gui_test_tap_count(), 1);
  hob_tap_item item = gui_test_tap_get(0);
  // A recorded text keeps at most 255 bytes; the position, clip and size are stored with it.
  EXPECT_EQ(strlen(item.text), 255u);
  EXPECT_EQ(item.x, 1);
  EXPECT_EQ(item.cw, 10);
  EXPECT_EQ(item.size, 13);

  // A cut never splits a character: 254 ASCII bytes and a two-byte one.
  std::string utf8(254, 'a');
  // The two-byte character takes bytes 255 and 256, so a cut at 255 would halve it. It is dropped
  // whole, leaving 254.
  utf8 += "\xc3\xa9tail";
  info.text = utf8.c_str();
  info.len = static_cast<int32_t>(utf8.size());
  gui_tap_record(nullptr, &info);
  EXPECT_EQ(strlen(gui_test_tap_get(1).text), 254u);

  info.text = "t";
  info.len = 0;
  gui_tap_record(nullptr, &info);  // empty: ignored
  EXPECT_EQ(gui_test_tap_count(), 2);
  info.len = 1;
  // Starts from the two items already stored and fills the 512 places exactly; only the next
  // record doubles them to 1024. Clearing later resets the count but keeps the capacity.
  for (int i = gui_test_tap_count(); i < 512; ++i) gui_tap_record(nullptr, &info);
  EXPECT_EQ(gui_test_tap_capacity(), 512);
  gui_tap_record(nullptr, &info);  // the 513th
  EXPECT_EQ(gui_test_tap_count(), 513);
  EXPECT_EQ(gui_test_tap_capacity(), 1024);
  gui_test_tap_clear();
  EXPECT_EQ(gui_test_tap_count(), 0);
  EXPECT_EQ(gui_test_tap_capacity(), 1024);
}

TEST_F(GuiHooks, TapRecordsDrawnTexts) {
  gui_test_tap_install(ctx_);
  gui_command_run(ctx_, 28);
  gui_shortcuts_dialog(ctx_);
  Step();
  EXPECT_TRUE(TapHas("Keyboard shortcuts"));
}

TEST_F(GuiHooks, MouseMoveScalesByZoom) {
  hob_set_zoom(ctx_, 1.5f);
  Step();
  // The position is in zoomed units: at 1.5 the hook feeds 150 and 60, and the toolkit turns them
  // back into 100 and 40. The viewport shrinks alike, 1440 by 900 becoming 960 by 600.
  gui_test_mouse_move(ctx_, 100, 40);
  Step();
  // The toolkit divides the fed pixels by the zoom again.
  hob_vec2 p = hob_mouse_pos(ctx_);
  EXPECT_FLOAT_EQ(p.x, 100.0f);
  EXPECT_FLOAT_EQ(p.y, 40.0f);
  EXPECT_FLOAT_EQ(gui_test_get_zoom(ctx_), 1.5f);
  float w = 0, h = 0;
  gui_test_viewport(ctx_, &w, &h);
  EXPECT_FLOAT_EQ(w, 960.0f);
  EXPECT_FLOAT_EQ(h, 600.0f);
}

// Green starts at 0.9 of the target and amber at 0.6. For a 10 Hz display the target is 60, so 50
// lies between 36 and 54 and is amber. Idle or without samples the colour is grey, whatever the
// rate.
TEST(GuiHud, RateColourFollowsTheDisplayRate) {
  struct Case {
    double refresh;
    float fps;
    uint8_t idle;
    int count;
    int rgb[3];
  } cases[] = {
      {30, 28, 0, 10, {74, 222, 128}},   // 28 >= 27
      {30, 20, 0, 10, {251, 191, 36}},   // 20 >= 18
      {30, 17, 0, 10, {248, 113, 113}},  // below 0.6 x 30
      {10, 50, 0, 10, {251, 191, 36}},   // below 24 Hz the target is 60
      {30, 28, 1, 10, {148, 163, 184}},  // idle
      {30, 28, 0, 0, {148, 163, 184}},   // no samples
  };
  for (const Case& c : cases) {
    gui_hud_record r{};
    r.refresh_rate = c.refresh;
    r.fps = c.fps;
    r.idle = c.idle;
    r.count = c.count;
    int rgb[3];
    gui_hud_rate_rgb(&r, rgb);
    EXPECT_EQ(rgb[0], c.rgb[0]) << c.refresh << " " << c.fps;
    EXPECT_EQ(rgb[1], c.rgb[1]);
    EXPECT_EQ(rgb[2], c.rgb[2]);
  }
}

TEST_F(GuiHooks, HudDrawsWhenOn) {
  gui_test_tap_install(ctx_);
  gui_command_run(ctx_, 113);
  EXPECT_EQ(gui_debug_perf_hud(), 1);
  // This leaves the flag on: the HUD is drawn in the next step, and it is command 113 that turns
  // it off again.
  gui_perf_hud_toggle(ctx_);
  Step();
  EXPECT_TRUE(TapHas("RENDERER HUD"));
  gui_command_run(ctx_, 113);
  EXPECT_EQ(gui_debug_perf_hud(), 0);
}

}  // namespace
}  // namespace vantel::testing
