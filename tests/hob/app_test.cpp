// The headless application: creation defaults and environment, the flat API, theme calls,
// screenshots, and the frame loop's pacing on a fake clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "hob/core/hob_text.h"
#include "host_fixture.h"
#include "support/test_env.h"
#include "test_env.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

using host_test::Box;
using host_test::DrawList;
using host_test::FrameFeed;

using vantel::testing::EnvGuard;

// Runs the application without a window and checks its state, its pixels and the waits it asks
// for. The first hob_app_frame only begins a frame; each later call draws the open frame and
// begins the next, so a test needs two turns before there is a picture to look at. Environment
// variables are set before the application is created, because creation reads them. Calls given a
// null application act on the current one, so each test destroys what it made before the next
// starts. The pacing tests clear the headless flag and put in their own clock, waiter and refresh
// source, which makes time pass only where the test says so.
hob_app* Headless(int32_t w = 320, int32_t h = 200) {
  hob_app_config c{};
  c.headless = 1;
  c.width = w;
  c.height = h;
  return hob_app_create(&c);
}

TEST(App, HeadlessDefaultsAndDiagnostics) {
  // Everything but the headless flag is zero or null, so the title and sizes checked below are the
  // values creation puts in place of empty fields.
  hob_app_config c{};
  c.headless = 1;
  hob_app* app = hob_app_create(&c);
  ASSERT_NE(app, nullptr);
  EXPECT_STREQ(app->config.title, "HOB");
  EXPECT_EQ(app->config.width, 1080);
  EXPECT_EQ(app->config.height, 720);
  EXPECT_EQ(app->config.min_width, 360);
  EXPECT_EQ(app->config.min_height, 280);
  EXPECT_EQ(app->config.dark, 0);
  EXPECT_EQ(hob_app_ui(nullptr), app->ctx);  // the current application
  EXPECT_EQ(app->ctx->theme.motion, 0.0f);   // headless: animations end at once
  for (int32_t slot = 0; slot < HOB_FONTS_EMBEDDED; ++slot)
    EXPECT_GE(hob_embedded_font(app->ctx, slot), 0) << slot;
  hob_app_diag d;
  ASSERT_EQ(hob_app_info(nullptr, &d), 1);
  EXPECT_STREQ(d.backend, "headless");
  EXPECT_STREQ(d.pacing, "headless");
  EXPECT_STREQ(d.renderer, "software");
  EXPECT_STREQ(d.gl_renderer, "");
  EXPECT_EQ(d.software_active, 1);
  // A null result pointer is refused with 0 even though the application exists.
  EXPECT_EQ(hob_app_info(app, nullptr), 0);
  hob_app_destroy(app);
  // Destroying the application also clears the current one, so null finds nothing from here on.
  EXPECT_EQ(hob_app_ui(nullptr), nullptr);
  EXPECT_EQ(hob_app_info(nullptr, &d), 0);
  hob_app_quit(nullptr);  // no application: nothing happens
}

// Mesa told to draw in software rules out a GPU before any OpenGL context exists, so the
// automatic renderer choice does not load a driver only to pass it over.
TEST(App, ForcedSoftwareOpenGlIsKnownWithoutAContext) {
  // Either variable is enough by itself. In the last case "0" does not force software drawing, but
  // the driver named beside it does.
  const struct {
    const char* always;
    const char* gallium;
  } forced[] = {{"1", nullptr}, {"true", nullptr}, {nullptr, "llvmpipe"}, {"0", "softpipe"}};
  for (const auto& f : forced) {
    SCOPED_TRACE(testing::Message()
                 << (f.always ? f.always : "-") << " " << (f.gallium ? f.gallium : "-"));
    EnvGuard always("LIBGL_ALWAYS_SOFTWARE", f.always);
    EnvGuard gallium("GALLIUM_DRIVER", f.gallium);
    EXPECT_EQ(hob_gl_may_be_hardware(), 0);
  }
}

// With no GPU to draw OpenGL, Mesa's rasteriser is started with two threads, not one a core; a
// count the user set stays.
TEST(App, TheSoftwareRasteriserGetsTwoThreadsUnlessTheUserChose) {
  EnvGuard always("LIBGL_ALWAYS_SOFTWARE", "1");
  // The cast gives the list one element type; a bare nullptr beside string literals would not
  // deduce. Null leaves the variable unset, the one case where the count of 2 is filled in. Even
  // "0" counts as the user's choice and stays.
  for (const char* set : {static_cast<const char*>(nullptr), "7", "0"}) {
    EnvGuard threads("LP_NUM_THREADS", set);
    hob_app_prepare_process();
    EXPECT_STREQ(getenv("LP_NUM_THREADS"), set ? set : "2");
  }
}

TEST(App, TitleIsCutAtACharacterBoundary) {
  // 254 letters and a three-byte character make 257 bytes. A plain cut at 255 would keep the first
  // byte of the euro sign and leave broken UTF-8, so the whole character goes and 254 bytes
  // remain.
  std::string title(254, 'a');
  title += "\xE2\x82\xAC";  // a euro sign across the 255-byte limit
  hob_app_config c{};
  c.headless = 1;
  c.title = title.c_str();
  hob_app* app = hob_app_create(&c);
  EXPECT_EQ(std::string(app->title), std::string(254, 'a'));
  hob_app_destroy(app);
}

TEST(App, ThemeAndAccentFromTheEnvironment) {
  // Names match by exact case: "Dark" and "Rose" are ignored like the unknown "x", and the
  // configured values, light and accent 2, stay. "neutral" gives index 0, which shows that a
  // recognised name replaces the configured accent even when its index is zero.
  struct Case {
    const char *theme, *accent;
    int32_t dark, accent_index;
  } cases[] = {{"dark", "rose", 1, 7},
               {"Dark", "Rose", 0, 2},
               {"light", "neutral", 0, 0},
               {nullptr, "x", 0, 2}};
  for (const Case& k : cases) {
    EnvGuard theme("HOB_THEME", k.theme), accent("HOB_ACCENT", k.accent);
    hob_app_config c{};
    c.headless = 1;
    c.accent = 2;
    hob_app* app = hob_app_create(&c);
    EXPECT_EQ(app->config.dark, k.dark) << (k.theme ? k.theme : "(unset)");
    EXPECT_EQ(app->config.accent, k.accent_index) << k.accent;
    EXPECT_EQ(app->ctx->dark, k.dark);
    hob_app_destroy(app);
  }
}

TEST(App, PlacementSizesAreRaisedToTheMinimum) {
  // The placement asks for a height of 100 and a maximised state, and gives no width. Both results
  // below are exactly the minimum, 400 x 300, since the configured width of 300 is too small as
  // well.
  hob_window_placement p{10, 20, 0, 100, 1, 1};
  hob_app_config c{};
  c.headless = 1;
  c.width = 300;
  c.min_width = 400;
  c.min_height = 300;
  c.fixed_size = 1;
  c.placement = &p;
  hob_app* app = hob_app_create(&c);
  EXPECT_EQ(app->config.width, 400);
  EXPECT_EQ(app->config.height, 300);
  EXPECT_EQ(app->placement.state, 0);  // a fixed-size window is never maximised
  // The configuration points at the application's own copy, so the caller's placement need not
  // outlive creation.
  EXPECT_EQ(app->config.placement, &app->placement);
  hob_app_destroy(app);
}

TEST(App, SizeAndScaleOfAHeadlessApplication) {
  hob_app* app = Headless();
  struct Case {
    float scale;
    float expect;
  } cases[] = {{0.5f, 0.5f}, {4.0f, 4.0f}, {0.49f, 4.0f}, {4.01f, 4.0f}, {2.0f, 2.0f}};
  // The cases share one application and depend on their order. The limits 0.5 and 4 are themselves
  // accepted; 0.49 and 4.01 are ignored, not clamped, which is why 0.49 still reads 4 from the
  // case before. The last case leaves the scale at 2 for the frame checks below.
  for (const Case& k : cases) {
    hob_app_set_scale(app, k.scale);
    EXPECT_FLOAT_EQ(app->headless_scale, k.expect) << k.scale;
  }
  // A zero width leaves the width as it was, so only the height changes.
  hob_app_set_size(app, 0, 150);
  hob_vec2 s = hob_app_size(app);
  EXPECT_EQ(s.x, 320.0f);
  EXPECT_EQ(s.y, 150.0f);
  ASSERT_EQ(hob_app_frame(app), 1);  // begins the first frame at scale 2
  EXPECT_EQ(app->ctx->total_scale, 2.0f);
  ASSERT_EQ(hob_app_frame(app), 1);
  // The draw list is in pixels, the logical size times the scale: 320 x 2 = 640 and 150 x 2 = 300.
  EXPECT_EQ(app->ctx->draw_list.width, 640);
  EXPECT_EQ(app->ctx->draw_list.height, 300);
  hob_app_destroy(app);
}

TEST(App, QuitCancelAndDestroyWithAnOpenFrame) {
  hob_app* app = Headless();
  ASSERT_EQ(hob_app_frame(app), 1);
  EXPECT_TRUE(app->ctx->in_frame);
  hob_app_quit(app);
  EXPECT_EQ(hob_app_frame(app), 0);  // draws the open frame, then stops
  EXPECT_FALSE(app->frame_open);
  // Without this the quit request would stand and the next turn would return 0 again.
  hob_app_cancel_quit(app);
  EXPECT_EQ(hob_app_frame(app), 1);
  hob_app_destroy(app);  // the open frame is discarded
}

// Counts theme rebuilds and overwrites one colour. The colour found in the context afterwards
// shows that the callback's change survives the rebuild.
struct ThemeCalls {
  int count = 0;
  int32_t last_dark = -1;
  static void Callback(hob_theme* theme, int32_t dark, void* user) {
    auto* self = static_cast<ThemeCalls*>(user);
    self->count++;
    self->last_dark = dark;
    theme->colors[HOB_COL_ACCENT] = 0xFF123456;
  }
};

TEST(App, ThemeCallsRebuildOnlyOnChange) {
  hob_app* app = Headless();
  ThemeCalls calls;
  hob_set_theme_callback(app, ThemeCalls::Callback, &calls);
  // The count of 0 below covers two things: setting the mode already in use rebuilds nothing, and
  // neither does installing the callback.
  hob_set_dark_mode(app, 0);  // unchanged
  EXPECT_EQ(calls.count, 0);
  hob_set_dark_mode(nullptr, 1);
  EXPECT_EQ(calls.count, 1);
  EXPECT_EQ(calls.last_dark, 1);
  EXPECT_EQ(app->ctx->theme.colors[HOB_COL_ACCENT], 0xFF123456u);
  EXPECT_EQ(app->ctx->theme.motion, 0.0f);  // the rebuild keeps the headless motion
  // An explicit refresh rebuilds even though nothing changed, hence the second call.
  hob_theme_refresh(app);
  EXPECT_EQ(calls.count, 2);
  hob_app_destroy(app);
}

// The callback calls hob_app_live_frame from inside the live frame. If that inner call ran the
// callback again, it would recurse without end; a count of 1 shows that it does not.
struct LiveCalls {
  hob_app* app = nullptr;
  int count = 0;
  static void Frame(hob_ctx* ctx, void* user) {
    auto* self = static_cast<LiveCalls*>(user);
    EXPECT_TRUE(ctx->in_frame);
    self->count++;
    hob_app_live_frame(self->app);  // re-entry only repaints
  }
};

TEST(App, LiveFrameRunsTheCallbackForAWholeFrame) {
  hob_app* app = Headless();
  hob_app_live_frame(app);  // no callback and nothing drawn yet: nothing
  EXPECT_FALSE(app->frame_rendered);
  LiveCalls calls{app};
  hob_app_set_frame_callback(app, LiveCalls::Frame, &calls);
  ASSERT_EQ(hob_app_frame(app), 1);  // a frame is open: the live frame discards it
  hob_app_live_frame(app);
  EXPECT_EQ(calls.count, 1);
  EXPECT_FALSE(app->frame_open);
  EXPECT_FALSE(app->ctx->in_frame);
  EXPECT_TRUE(app->frame_rendered);
  hob_app_destroy(app);
}

TEST(App, MemoryClipboardIsPrivate) {
  hob_app* app = Headless();
  // An empty clipboard reads as an empty string, not as null.
  EXPECT_STREQ(hob_clipboard_get(app->ctx), "");
  // Line ends are normalised on the way through: CR LF comes back as a single LF.
  EXPECT_EQ(hob_clipboard_set(app->ctx, "a\r\nb"), 1);
  EXPECT_STREQ(hob_clipboard_get(app->ctx), "a\nb");
  hob_app_destroy(app);
}

//-----------------------------------------------------------------------------------------------
// Screenshots
//-----------------------------------------------------------------------------------------------

DrawList ScreenshotScene() {
  DrawList list(0, 0, 0xFF335577);
  list.Add({10.0f, 10.0f, 120.0f, 60.0f, HOB_SHADE_ROUNDED, 0xFFF0A020, 0, 0xFF000000, 8.0f, 1.0f});
  list.Add({40.0f, 90.0f, 200.0f, 50.0f, HOB_SHADE_SHADOW, 0x80000000, 0, 0, 6.0f, 4.0f});
  return list;
}

TEST(Screenshot, SavedAfterTheCountedFrameAndEqualToItsPixels) {
  vantel::testing::TempDir dir;
  std::string path = (dir / "a.png").string();
  // Both variables have to be in place before Headless() runs. The request also switches on
  // continuous rendering, so that the counted frames come without any input.
  EnvGuard shot("HOB_SCREENSHOT", path.c_str()), frames("HOB_SCREENSHOT_FRAMES", "3");
  hob_app* app = Headless();
  DrawList scene = ScreenshotScene();
  FrameFeed::Install(app->ctx, &scene);
  EXPECT_TRUE(app->config.render_continuously);
  testing::internal::CaptureStderr();
  int turns = 0;
  while (hob_app_frame(app) && turns < 10) ++turns;
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(turns, 3);  // the first turn only begins; turns 2..4 draw frames 1..3
  EXPECT_EQ(err, "hob: saved " + path + "\n");
  EXPECT_EQ(hob_app_screenshot_status(app), HOB_SCREENSHOT_SAVED);
  int w = 0, h = 0, n = 0;
  // Asking for 4 channels gives RGBA bytes, the layout hob_app_read_pixels fills in, so the two
  // buffers can be compared directly. PNG is lossless, which allows exact equality.
  unsigned char* png = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_NE(png, nullptr);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  std::vector<uint8_t> pixels(320u * 200u * 4u);
  ASSERT_EQ(hob_app_read_pixels(app, pixels.data(), 320, 200), 1);
  EXPECT_EQ(std::vector<uint8_t>(png, png + pixels.size()), pixels);
  EXPECT_NE(pixels[0], 0);  // the clear colour, not an empty buffer
  stbi_image_free(png);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temp
  hob_app_destroy(app);
}

TEST(Screenshot, AMissingFolderIsReportedAndWritesNothing) {
  vantel::testing::TempDir dir;
  std::string path = (dir / "missing" / "a.png").string();
  EnvGuard shot("HOB_SCREENSHOT", path.c_str()), frames("HOB_SCREENSHOT_FRAMES", "junk");
  hob_app* app = Headless();
  DrawList scene = ScreenshotScene();
  FrameFeed::Install(app->ctx, &scene);
  testing::internal::CaptureStderr();
  EXPECT_EQ(hob_app_frame(app), 1);
  EXPECT_EQ(hob_app_frame(app), 0);  // a count of 0 shoots after the first drawn frame
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "hob: could not save " + path + "\n");
  EXPECT_EQ(hob_app_screenshot_status(app), HOB_SCREENSHOT_FAILED);
  // Saving does not create missing folders, and the failure still ends the frame loop, as the 0
  // from the second turn shows.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  hob_app_destroy(app);
}

TEST(Screenshot, ThePathIsCopiedAtCreation) {
  vantel::testing::TempDir dir;
  std::string path = (dir / "b.png").string();
  EnvGuard frames("HOB_SCREENSHOT_FRAMES", "1");
  hob_app* app = nullptr;
  {
    // The guard lives only for the creation, so that the variable can change while the application
    // is still running.
    EnvGuard shot("HOB_SCREENSHOT", path.c_str());
    app = Headless();
  }
  setenv("HOB_SCREENSHOT", "elsewhere.png", 1);  // the environment changes afterwards
  DrawList scene = ScreenshotScene();
  FrameFeed::Install(app->ctx, &scene);
  testing::internal::CaptureStderr();
  // No bound on the turns is needed here as long as the screenshot is taken: saving it makes
  // hob_app_frame return 0.
  while (hob_app_frame(app)) {
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "hob: saved " + path + "\n");
  // Later tests in this process create applications too, and a variable left behind would make
  // them take screenshots.
  unsetenv("HOB_SCREENSHOT");
  hob_app_destroy(app);
}

TEST(ReadPixels, RefusesABufferSmallerThanTheFrame) {
  hob_app* app = Headless(40, 30);
  DrawList scene = ScreenshotScene();
  FrameFeed::Install(app->ctx, &scene);
  ASSERT_EQ(hob_app_frame(app), 1);
  ASSERT_EQ(hob_app_frame(app), 1);
  // Filled with 7 so that the check after the three refusals can tell an untouched buffer from one
  // that was written.
  std::vector<uint8_t> px(40u * 30u * 4u, 7);
  // One pixel short in either direction is enough to be refused; the frame is 40 x 30.
  EXPECT_EQ(hob_app_read_pixels(app, px.data(), 39, 30), 0);
  EXPECT_EQ(hob_app_read_pixels(app, px.data(), 40, 29), 0);
  EXPECT_EQ(hob_app_read_pixels(app, nullptr, 40, 30), 0);
  EXPECT_EQ(px[0], 7);
  EXPECT_EQ(hob_app_read_pixels(app, px.data(), 40, 30), 1);
  EXPECT_EQ(px[3], 255);
  hob_app_destroy(app);
}

//-----------------------------------------------------------------------------------------------
// Pacing on a fake clock: the application pretends to be windowed without a window.
//-----------------------------------------------------------------------------------------------

struct FakeLoop {
  // Shared with the application under test. It moves only when Wait advances it, so the time
  // between two turns is exactly the sum of the positive waits.
  std::shared_ptr<vantel::FakeClock> clock = std::make_shared<vantel::FakeClock>();
  std::vector<double> waits;
  int32_t refresh_hz = 60;

  // Records each wait and returns at once. A negative value means to wait without limit; it is
  // recorded but moves no time, which keeps an idle turn from hanging the test.
  static void Wait(hob_app*, double seconds, void* user) {
    auto* self = static_cast<FakeLoop*>(user);
    self->waits.push_back(seconds);
    if (seconds > 0)
      self->clock->Advance(
          std::chrono::duration_cast<vantel::Duration>(std::chrono::duration<double>(seconds)));
  }
  static int32_t Refresh(hob_app*, void* user) { return static_cast<FakeLoop*>(user)->refresh_hz; }

  // Created headless so that no window is made, then switched over so that the pacing code runs.
  // The start of the last frame was taken before the fake clock was installed and has to be read
  // again from the new one, or the first period would mix two clocks. The application keeps a
  // plain pointer to this object, so it must be destroyed first.
  hob_app* Make() {
    hob_app* app = Headless();
    app->headless = 0;
    hob_app_set_clock(app, clock);
    hob_app_set_waiter(app, Wait, this);
    hob_app_set_refresh_source(app, Refresh, this);
    app->last_frame_start = hob_app_now(app);
    return app;
  }
};

TEST(Pacing, RefreshRatesOutsideTheRangeGiveSixty) {
  // The accepted range is 24 to 1000 with both ends included; a rate outside it, 0 among them, is
  // replaced by 60 and not clamped.
  struct Case {
    int32_t hz;
    double used;
  } cases[] = {{24, 24}, {1000, 1000}, {23, 60}, {1001, 60}, {0, 60}, {144, 144}};
  for (const Case& c : cases) EXPECT_EQ(hob_pacing_accept_refresh(c.hz), c.used) << c.hz;
  // The fast period is the shorter of 1/120 s and the display's own period: a 60 Hz display gets
  // 1/120, a 144 Hz one 1/144.
  EXPECT_DOUBLE_EQ(hob_pacing_fast_period(60), 1.0 / 120);
  EXPECT_DOUBLE_EQ(hob_pacing_fast_period(144), 1.0 / 144);
}

TEST(Pacing, BusySoftwareFramesSleepToTheDisplayPeriod) {
  FakeLoop loop;
  hob_app* app = loop.Make();
  // Keeps the loop busy; otherwise a turn with nothing to draw would wait for an event and not for
  // the display's period.
  app->config.render_continuously = 1;
  ASSERT_EQ(hob_app_frame(app), 1);
  // Measured from after the first turn, which only begins a frame, so that the difference covers
  // one whole paced turn.
  double start = hob_app_now(app);
  ASSERT_EQ(hob_app_frame(app), 1);
  EXPECT_NEAR(hob_app_now(app) - start, 1.0 / 60, 0.001);
  EXPECT_EQ(app->refresh_rate, 60.0);
  // Without vsync the fast period applies: 1/120 s, about 8.3 ms in place of 16.7 ms.
  app->config.no_vsync = 1;
  start = hob_app_now(app);
  ASSERT_EQ(hob_app_frame(app), 1);
  EXPECT_NEAR(hob_app_now(app) - start, 1.0 / 120, 0.001);
  hob_app_destroy(app);
}

// A wake-up that ends the pace's wait early runs the work between frames, and the wait goes
// on: the frame still begins at the display's pace.
TEST(Pacing, AWaitEndedEarlyRunsTheWorkBetweenFramesAndKeepsThePace) {
  struct EarlyLoop : FakeLoop {
    int between = 0;
    // Halves each wait until 2 ms or less is left, then takes the rest whole, so the halving ends.
    // From 16.7 ms the steps are about 8.3, 4.2, 2.1 and 1.0 ms and then the last 1.0 ms, which
    // gives several early wake-ups in one frame.
    static void WaitHalf(hob_app*, double seconds, void* user) {
      auto* self = static_cast<EarlyLoop*>(user);
      self->waits.push_back(seconds);
      // Woken at half the time left, as a task's wake-up would.
      const double step = seconds > 0.002 ? seconds / 2 : seconds;
      if (seconds > 0)
        self->clock->Advance(
            std::chrono::duration_cast<vantel::Duration>(std::chrono::duration<double>(step)));
    }
  } loop;
  hob_app* app = loop.Make();
  // Replaces the waiter that Make installed. The pointer passed is an EarlyLoop, the type WaitHalf
  // casts it back to.
  hob_app_set_waiter(app, EarlyLoop::WaitHalf, &loop);
  hob_app_set_between_frames(
      app, [](hob_ctx*, void* user) { ++static_cast<EarlyLoop*>(user)->between; }, &loop);
  app->config.render_continuously = 1;
  ASSERT_EQ(hob_app_frame(app), 1);
  // Drops what the first turn may have counted, so that only the paced turn is measured.
  loop.between = 0;
  const double start = hob_app_now(app);
  ASSERT_EQ(hob_app_frame(app), 1);
  EXPECT_NEAR(hob_app_now(app) - start, 1.0 / 60, 0.001);
  EXPECT_GE(loop.between, 2);
  // Without the work, the same waits and no calls.
  hob_app_set_between_frames(app, nullptr, nullptr);
  loop.between = 0;
  ASSERT_EQ(hob_app_frame(app), 1);
  EXPECT_EQ(loop.between, 0);
  hob_app_destroy(app);
}

TEST(Pacing, IdleWaitsForTheWakeUpDelayAndResetsTheStrikes) {
  FakeLoop loop;
  hob_app* app = loop.Make();
  ASSERT_EQ(hob_app_frame(app), 1);
  app->frame_rendered = 1;  // a window of size 0 never draws; pretend the first frame was shown
  // Uses up the frames a new application still wants to draw. The bound may end the loop first, so
  // the assertion after it checks that the application really is idle.
  for (int i = 0; i < 5 && (app->ctx->frames_to_draw > 0 || app->ctx->redraw); ++i)
    ASSERT_EQ(hob_app_frame(app), 1);
  ASSERT_EQ(app->ctx->frames_to_draw, 0);
  // Both counters start from values other than zero, so that the zeros expected below can only
  // come from the idle turn.
  app->fast_strikes = 1;
  app->present_counter = 7;
  hob_request_wakeup(app->ctx, 0.5f);
  loop.waits.clear();
  ASSERT_EQ(hob_app_frame(app), 1);
  ASSERT_EQ(loop.waits.size(), 1u);
  EXPECT_DOUBLE_EQ(loop.waits[0], 0.5);
  EXPECT_EQ(app->fast_strikes, 0);
  EXPECT_EQ(app->present_counter, 0);
  loop.waits.clear();
  // The wake-up was good for one wait only. With none pending, the turn passes a negative time to
  // the waiter.
  ASSERT_EQ(hob_app_frame(app), 1);  // no wake-up asked: wait without limit
  ASSERT_EQ(loop.waits.size(), 1u);
  EXPECT_LT(loop.waits[0], 0.0);
  hob_app_destroy(app);
}

TEST(Pacing, TwoFastMeasurementsSwitchToClockPacing) {
  hob_app* app = Headless();
  app->refresh_rate = 60;
  auto measure = [&](double step) {
    // 21 presents enclose 20 intervals. At 5 ms each that is 0.1 s, one complete measurement of
    // 200 a second, and so exactly one strike.
    for (int i = 0; i <= 20; ++i) {
      app->last_render_time += step;
      hob_pacing_count_present(app);
    }
  };
  measure(0.005);  // 200 presents a second on a 60 Hz display
  EXPECT_EQ(app->fast_strikes, 1);
  EXPECT_FALSE(app->clock_pacing);
  app->fast_strikes = 0;  // an idle turn in between starts again
  // The strikes were cleared, so this fast measurement is the first again and must not switch;
  // only the next one, the second in a row, does.
  measure(0.005);
  EXPECT_FALSE(app->clock_pacing);
  measure(0.005);
  EXPECT_TRUE(app->clock_pacing);
  hob_app_destroy(app);
  hob_app* slow = Headless();
  slow->refresh_rate = 60;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i <= 20; ++i) {
      // 60 presents a second on a 60 Hz display is the expected rate: three measurements in a row
      // bring no strike.
      slow->last_render_time += 1.0 / 60;
      hob_pacing_count_present(slow);
    }
  }
  EXPECT_FALSE(slow->clock_pacing);
  EXPECT_EQ(slow->fast_strikes, 0);
  hob_app_destroy(slow);
}

}  // namespace

namespace {

// A frame built by the toolkit itself: a text node laid out, its glyphs uploaded to the software
// renderer's atlas texture and drawn into the read-back.
TEST(HeadlessFrame, ToolkitTextReachesThePixels) {
  hob_app* app = Headless(200, 60);
  // Adds the text to the frame that is open, so it must run after a turn has begun one. The nodes
  // do not carry over, hence the call after every turn.
  auto build = [&] {
    int32_t root = hob_node_new(app->ctx);
    hob_push_parent(app->ctx, root);
    (void)hob_text_str(app->ctx, "Hello", HOB_FONT_REGULAR, 24.0f, 0xFF000000, 0);
    hob_close(app->ctx);
  };
  ASSERT_EQ(hob_app_frame(app), 1);
  build();
  ASSERT_EQ(hob_app_frame(app), 1);
  build();
  ASSERT_EQ(hob_app_frame(app), 1);
  build();
  std::vector<uint8_t> px(200u * 60u * 4u);
  ASSERT_EQ(hob_app_read_pixels(app, px.data(), 200, 60), 1);  // ends and draws this frame
  const hob_draw_list* dl = &app->ctx->draw_list;
  ASSERT_GT(dl->index_count, 0);
  ASSERT_NE(dl->default_texture, 0u);  // the atlas lives in the software renderer
  // The text is black, so a pixel counts as ink when all three colour channels are below the
  // middle; the paler edge pixels of the glyphs are left out.
  int inked = 0;
  for (size_t i = 0; i < px.size(); i += 4)
    inked += px[i] < 128 && px[i + 1] < 128 && px[i + 2] < 128;
  EXPECT_GT(inked, 20);
  hob_app_destroy(app);
}

}  // namespace
