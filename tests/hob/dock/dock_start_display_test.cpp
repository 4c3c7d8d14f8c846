// A window's stale frames under Xvfb: a frame that asked to be built again (its layout changed
// while it was built) is not drawn, the next one follows at once, and a layout that never settles
// still shows; the dock's start frames ask for it, so a start draws fewer frames than it builds.
#include <gtest/gtest.h>

#include "../host_fixture.h"
#include "hob/dock/hob_dock.h"
#include "hob/widgets/hob_widgets.h"

namespace {

using host_test::DrawList;
using host_test::FrameFeed;

constexpr int32_t kW = 160, kH = 100;

hob_app* SoftwareWindow() { return host_test::Windowed(HOB_RENDERER_SOFTWARE, kW, kH); }

// The window's picture at `x`, `y` as 0xRRGGBB (the frame buffer holds B, G, R, A).
uint32_t Shown(const hob_app* app, int32_t x, int32_t y) {
  const uint8_t* p = app->frame_buffer + (static_cast<size_t>(y) * app->frame_w + x) * 4;
  return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

class StaleFrames : public host_test::DisplayTest {};

TEST_F(StaleFrames, AStaleFrameIsBuiltAgainBeforeAnythingIsDrawn) {
  hob_app* app = SoftwareWindow();
  ASSERT_NE(app, nullptr);
  DrawList stale(kW, kH, 0xFFC02020), settled(kW, kH, 0xFF20A040);
  ASSERT_EQ(hob_app_frame(app), 1);  // frame 0 is open
  FrameFeed::Install(app->ctx, &stale);
  hob_request_rebuild(app->ctx);
  ASSERT_EQ(hob_app_frame(app), 1);  // frame 0 left undrawn, frame 1 open
  EXPECT_EQ(app->unsettled_frames, 1);
  EXPECT_EQ(app->present_count, 0);
  EXPECT_EQ(app->frames_drawn, 0);
  FrameFeed::Install(app->ctx, &settled);
  hob_request_redraw(app->ctx);
  ASSERT_EQ(hob_app_frame(app), 1);  // frame 1 drawn
  EXPECT_EQ(app->present_count, 1);
  EXPECT_EQ(Shown(app, kW / 2, kH / 2), 0x20A040u) << "the stale picture was shown";
  FrameFeed::Install(app->ctx, nullptr);
  hob_app_destroy(app);
}

TEST_F(StaleFrames, AFrameThatAlwaysAsksIsDrawnAfterThreeInARow) {
  hob_app* app = SoftwareWindow();
  ASSERT_NE(app, nullptr);
  DrawList scene(kW, kH, 0xFF2040C0);
  ASSERT_EQ(hob_app_frame(app), 1);
  FrameFeed::Install(app->ctx, &scene);
  for (int turn = 0; turn < 12; ++turn) {
    hob_request_rebuild(app->ctx);
    ASSERT_EQ(hob_app_frame(app), 1);
  }
  // Twelve frames rendered: three undrawn, one drawn, three times over.
  EXPECT_EQ(app->unsettled_frames, 9);
  EXPECT_EQ(app->frames_drawn, 3);
  EXPECT_EQ(Shown(app, 3, 3), 0x2040C0u);
  FrameFeed::Install(app->ctx, nullptr);
  hob_app_destroy(app);
}

// A dock with three panels from its first frame: the frames in which the panels are declared,
// placed and sized ask to be built again, and the window still settles.
TEST_F(StaleFrames, ADocksStartFramesAreBuiltAgainAndItSettles) {
  hob_app* app = SoftwareWindow();
  ASSERT_NE(app, nullptr);
  uint8_t open[3] = {1, 1, 1};
  int32_t presents = -1;
  for (int turn = 0; turn < 40; ++turn) {
    if (turn == 30) presents = app->present_count;
    ASSERT_EQ(hob_app_frame(app), 1);
    hob_ctx* ctx = app->ctx;
    hob_request_wakeup(ctx, 0.02f);  // an idle turn returns instead of waiting for input
    (void)hob_dock_space(ctx, "start", nullptr);
    const char* names[3] = {"Left", "Top", "Bottom"};
    for (int i = 0; i < 3; ++i) {
      if (hob_dock_panel(ctx, names[i], &open[i], nullptr)) hob_label(ctx, names[i]);
    }
    hob_dock_panel_end(ctx);
  }
  EXPECT_GT(app->unsettled_frames, 0) << "the dock's start frames asked for no rebuild";
  EXPECT_GE(app->present_count, 1);
  EXPECT_EQ(app->present_count, presents) << "still changing after 30 frames";
  hob_app_destroy(app);
}

}  // namespace
