// What the frame loop takes while it waits for the display's pace: a window whose display clock
// stands still waits before its next frame without end, and every step a background task
// delivers meanwhile (a gateway call, a hold's grant and release, rows, a completion) is taken
// in that wait. A helper lets the clock go on only once the work is done, so each case shows
// the whole chain within one frame; without the work between frames it never ends (the guard
// against a hang gives up and the case fails).
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "gateway_fixture.h"
#include "gui/gui_action_codes.h"
#include "hob/host/host_internal.h"

namespace vantel::app {
namespace {

constexpr auto kGuard = std::chrono::seconds(60);
constexpr auto kPeriod = std::chrono::microseconds(16'667);

class AnsweredBetweenFrames : public GatewayFixture {
 protected:
  void SetUp() override {
    GatewayFixture::SetUp();
    if (HasFatalFailure()) return;
    // The tab's session as an open through the driver records it, so its runs' rows are taken.
    db::Request connect;
    connect.Action = "connect";
    connect.Path = shop.string();
    db::Response opened = c->w->Execute(Context::Background(), nullptr, connect);
    ASSERT_EQ(opened.Error, "");
    c->sessionID = opened.SessionID;
    // The headless app paces as a window does, on a display clock of the test's.
    d.app->headless = 0;
    d.app->config.render_continuously = 1;
    hob_app_set_clock(d.app, pace);
    hob_app_set_waiter(d.app, Wait, this);
    hob_app_set_refresh_source(
        d.app, [](hob_app*, void*) { return int32_t{60}; }, nullptr);
    d.app->last_frame_start = hob_app_now(d.app);
    answerBetweenFrames(d);
    const auto apply = d.hooks.applyCompletion;
    d.hooks.applyCompletion = [this, apply](driver& dr, completion&& done) {
      const int action = done.action;
      apply(dr, std::move(done));
      if (action == watched) ++completed;
    };
    for (int i = 0; i < 3; ++i) frame();
  }

  // The pace's wait: a free clock moves on by the wait; a stopped one leaves it where it is
  // and returns soon, as a wake-up would, so the loop waits on.
  static void Wait(hob_app*, double seconds, void* user) {
    auto* self = static_cast<AnsweredBetweenFrames*>(user);
    if (seconds <= 0) return;
    if (self->free.load()) {
      self->pace->Advance(std::chrono::duration_cast<Duration>(kPeriod));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Stops the display clock, runs `arrive` (what starts the work), and turns frames until the
  // helper lets the clock go on: once `done` holds, or after the guard. The frames begun.
  template <typename Arrive, typename Done>
  int framesUntilDone(Arrive arrive, Done done) {
    free = false;
    released = false;
    std::thread helper([&] {
      const auto give_up = std::chrono::steady_clock::now() + kGuard;
      while (!done() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      doneWhileWaiting = done();
      free = true;
      released = true;
    });
    arrive();
    int frames = 0;
    while (!released.load()) {
      EXPECT_TRUE(turn(d));
      ++frames;
    }
    helper.join();
    return frames;
  }

  std::shared_ptr<FakeClock> pace = std::make_shared<FakeClock>();
  std::atomic<bool> free{true}, released{false}, doneWhileWaiting{false};
  std::atomic<int> completed{0};
  int watched = kGatewayCallAction;
};

TEST_F(AnsweredBetweenFrames, AGrantedGatewayReadIsAnsweredAndCompletedInOneFrame) {
  setAccess("ask");
  const std::string token = addClient("Reader");
  d.gateway.grants[{d.state.Gateway.Clients.back().ID, "p-shop"}] =
      d.services.clock->Now() + std::chrono::hours(8);
  const int port = d.gateway.server->Port;
  std::atomic<bool> answered{false};
  std::thread client;
  const int frames = framesUntilDone(
      [&] {
        client = std::thread([&] {
          httplib::Client http("127.0.0.1", port);
          http.set_read_timeout(kGuard);
          http.set_default_headers({{"Authorization", "Bearer " + token}});
          auto res = http.Post(
              "/mcp",
              R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_query",)"
              R"("arguments":{"sql":"SELECT count(*) AS n FROM items"}}})",
              "application/json");
          answered =
              res && res->status == 200 && res->body.find("\"isError\":false") != std::string::npos;
        });
      },
      [&] { return answered.load() && completed.load() == 1; });
  client.join();
  EXPECT_TRUE(answered.load());
  EXPECT_TRUE(doneWhileWaiting.load()) << "the call's steps waited for frames";
  EXPECT_EQ(frames, 1);
  EXPECT_FALSE(c->hold);
  ASSERT_FALSE(d.gateway.timeline.empty());
  EXPECT_NE(d.gateway.timeline.back().status, kGatewayWaiting);
}

TEST_F(AnsweredBetweenFrames, ASmallReadsRowsAndCompletionLandBeforeTheNextFrame) {
  d.history.emplace();
  runSQL = "SELECT name FROM items ORDER BY id";
  d.screens.query = [this] { return runSQL; };
  d.screens.activeTab = [] { return 0; };
  d.screens.viewMode = [] { return 0; };
  watched = GUI_ACTION_RUN_STATEMENT;
  const int frames = framesUntilDone([&] { postBusy(GUI_ACTION_RUN_STATEMENT); },
                                     [&] { return completed.load() == 1; });
  EXPECT_TRUE(doneWhileWaiting.load()) << "the read's rows or completion waited for frames";
  EXPECT_EQ(frames, 1);
  const db::Response& shown = c->snapshots[0][kViewData];
  EXPECT_EQ(shown.Error, "");
  EXPECT_EQ(shown.Rows.size(), 3u);
  EXPECT_FALSE(c->runsRequest());
  EXPECT_FALSE(busy(*c));
}

// An agent step's hold that waits behind the user's read: the read's completion, the hold's
// grant, its use and its release all come while the loop waits for one frame.
TEST_F(AnsweredBetweenFrames, AHoldWaitingBehindAReadIsGrantedAndReleasedInOneFrame) {
  d.history.emplace();
  runSQL = "SELECT qty FROM items";
  d.screens.query = [this] { return runSQL; };
  d.screens.activeTab = [] { return 0; };
  d.screens.viewMode = [] { return 0; };
  watched = GUI_ACTION_RUN_STATEMENT;
  auto hold = holdWorker(d, c, false);
  std::atomic<bool> used{false};
  std::thread step;
  const int frames = framesUntilDone(
      [&] {
        postBusy(GUI_ACTION_RUN_STATEMENT);
        step = std::thread([&] {
          Result<agent::ReleaseFunc> release = hold(Context::Background(), [] {});
          if (!release) return;
          used = completed.load() == 1;  // the worker was the read's until its completion
          (*release)();
        });
      },
      [&] { return used.load(); });
  step.join();
  EXPECT_TRUE(used.load());
  EXPECT_TRUE(doneWhileWaiting.load()) << "the read or the hold waited for frames";
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(c->snapshots[0][kViewData].Rows.size(), 3u);
  framesUntil([&] { return !c->hold && c->holds.empty(); });  // the worker is the tab's again
}

}  // namespace
}  // namespace vantel::app
