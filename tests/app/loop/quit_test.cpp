#include <filesystem>
#include <thread>

#include "app/loop/command_line.h"
#include "app/loop/driver.h"
#include "app/loop/startup.h"
#include "app/loop/wake.h"
#include "driver_fixture.h"
#include "gui/gui_driver.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

using QuitTest = DriverTest;

TEST_F(QuitTest, ConfirmationCountsTabsWithUnfinishedWork) {
  EXPECT_EQ(unfinishedWork(d), 0);
  EXPECT_TRUE(quitCheck(d));

  gui_backup_state(1, 0, 0, "", 0, 0);
  EXPECT_EQ(unfinishedWork(d), 1);
  for (int i = 0; i < 2; ++i) {
    gui_conn_use(tab().slot);
    gui_tx_state(1);
  }
  gui_conn_use(-1);
  conn& running = tab();
  running.cancel = [] {};           // a plain running query, known only to the driver
  EXPECT_EQ(unfinishedWork(d), 3);  // the backup no longer adds one
  EXPECT_FALSE(quitCheck(d));
  EXPECT_EQ(g_gui.quit_count, 3);
  EXPECT_TRUE(g_gui.quit_open);
  g_gui.quit_confirmed = 1;
  EXPECT_TRUE(quitCheck(d));
  gui_backup_state(0, 0, 0, "", 0, 1);
  running.cancel = nullptr;
}

// A task whose completion send blocks on a full queue must not hold up the way out.
TEST_F(QuitTest, BlockedSendGivesUpAtShutdown) {
  conn& c = *d.shown;
  c.done = std::make_shared<Signal>();
  c.cancel = [] {};  // the request ignores cancellation; only its send can end it
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(d.q.completions->TrySend(completion{}));
  Status sent = Ok();
  std::thread task([&, q = d.q.completions, shutdown = d.q.shutdown, done = c.done] {
    sent = sendToUI(*q, *shutdown, completion{});
    done->Close();
  });
  closeAllSlots(d);
  task.join();
  EXPECT_FALSE(sent);
  EXPECT_EQ(d.closes->Count(), 0);
}

#if VANTEL_ASSERTS
TEST_F(QuitTest, ScreensOnlyFromTheUIThread) {
  EXPECT_DEATH(
      {
        bindUIThread();
        std::thread([&] { (void)quitCheck(d); }).join();
      },
      "UI thread");
}
#endif

TEST(RunTest, DemoRunClosesAtOnceAndRemovesItsFolder) {
  testing::TempDir tmp;
  testing::EnvGuard tmpdir("TMPDIR", tmp.path().string());
  runOptions options;
  options.demo = true;
  bool sawDemo = false;
  int frames = 0;
  options.onReady = [&](hob_app* app, hob_ctx*) {
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
      sawDemo = e.path().filename().string().starts_with("vantel-") &&
                std::filesystem::is_regular_file(e.path() / "demo.sqlite");
    hob_app_quit(app);  // the close request: nothing unfinished, so it closes at once
  };
  options.onPostFrame = [&](hob_app*, hob_ctx*) { ++frames; };
  runServices services;
  services.clock = std::make_shared<FakeClock>();
  services.createApp = [] { return gui_create_headless_app(0, 0); };
  ASSERT_TRUE(runWithOptions(options, services));
  EXPECT_TRUE(sawDemo);
  EXPECT_EQ(frames, 0);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  std::thread([] { wakeUI(); }).join();  // after the way out: nothing to wake, nothing touched
}

TEST(RunTest, OnFrameEndsTheRunFromTheSecondTurn) {
  testing::TempDir tmp;
  testing::EnvGuard tmpdir("TMPDIR", tmp.path().string());
  runOptions options;
  options.demo = true;
  int ready = 0, calls = 0, posts = 0;
  options.onReady = [&](hob_app*, hob_ctx*) { ++ready; };
  options.onFrame = [&](hob_app*, hob_ctx*) { return ++calls < 3; };
  options.onPostFrame = [&](hob_app*, hob_ctx*) { ++posts; };
  runServices services;
  services.createApp = [] { return gui_create_headless_app(0, 0); };
  ASSERT_TRUE(runWithOptions(options, services));
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(posts, 3);  // the first turn has no onFrame
}

TEST(RunTest, UsageErrorBeforeAnythingElse) {
  runOptions options;
  options.args = {"a", "b"};
  bool created = false;
  runServices services;
  services.createApp = [&] {
    created = true;
    return gui_create_headless_app(0, 0);
  };
  auto r = runWithOptions(options, services);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), std::string(kUsage));
  EXPECT_FALSE(created);
}

}  // namespace
}  // namespace vantel::app
