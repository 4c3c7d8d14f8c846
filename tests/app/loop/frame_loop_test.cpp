#include <filesystem>
#include <string>
#include <vector>

#include "app/gateway/gateway_calls.h"
#include "app/loop/driver.h"
#include "desktop/filepicker/filepicker.h"
#include "driver_fixture.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

using FrameLoopTest = DriverTest;

TEST_F(FrameLoopTest, PrefetchResultsAreTakenThirtyTwoPerTurn) {
  int applied = 0;
  d.hooks.applyPrefetch = [&](driver&, const bgResult&) { ++applied; };
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(d.q.prefetch->TrySend(
        bgResult{.c = d.shown, .run = 0, .req = {}, .result = {}, .done = false, .err = {}}));
  ASSERT_TRUE(turn(d));
  EXPECT_EQ(applied, 32);
  ASSERT_TRUE(turn(d));
  EXPECT_EQ(applied, 40);
}

TEST_F(FrameLoopTest, OneOfTheReadySourcesPerTurn) {
  std::vector<std::string> taken;
  d.hooks.applySignIn = [&](driver&, const signInResult&) { taken.push_back("sign-in"); };
  d.hooks.applyFeedback = [&](driver&, const FeedbackDraft&) { taken.push_back("feedback"); };
  ASSERT_TRUE(d.q.signIns->TrySend(signInResult{"signed in", {}}));
  ASSERT_TRUE(d.q.feedback->TrySend(FeedbackDraft{}));
  ASSERT_TRUE(turn(d));
  EXPECT_EQ(taken.size(), 1u);
  ASSERT_TRUE(turn(d));
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_NE(taken[0], taken[1]);
}

// Kind 13 is no field of its own: its errors go to the connection's status message.
TEST_F(FrameLoopTest, PickerAnswerForAClosedSlotReachesTheShownTab) {
  tab();  // slot 0, shown
  conn& other = tab();
  conn& gone = tab();
  int goneSlot = gone.slot;
  closeTab(d, d.slots[static_cast<size_t>(goneSlot)]);
  d.pickPending = true;
  ASSERT_TRUE(d.q.picks->TrySend(pickResult{goneSlot, 13, "", Error("disk gone")}));
  ASSERT_TRUE(turn(d));
  gui_conn_use(-1);
  EXPECT_STREQ(gui_message(), "disk gone");
  gui_conn_use(other.slot);
  EXPECT_STREQ(gui_message(), "");
  EXPECT_FALSE(d.pickPending);

  // A cancelled dialog reports no message; a missing one says what to do instead.
  ASSERT_TRUE(d.q.picks->TrySend(
      pickResult{other.slot, 13, "", Error::Of(desktop::filepicker::kUnavailable)}));
  ASSERT_TRUE(turn(d));
  gui_conn_use(other.slot);
  EXPECT_STREQ(gui_message(), "No OS file dialog available; type the path directly.");
}

TEST_F(FrameLoopTest, CompletionsAndHoldsOfReplacedRecords) {
  std::vector<int> applied;
  d.hooks.applyCompletion = [&](driver&, completion&& c) { applied.push_back(c.action); };
  auto done = [&](int action) {
    completion c;
    c.c = d.shown;
    c.action = action;
    return c;
  };
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(d.q.completions->TrySend(done(i)));
  ASSERT_TRUE(d.q.profileCompletions->TrySend(done(9)));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(turn(d));
  EXPECT_EQ(applied.size(), 4u);  // one per turn, from either queue

  connRef old = d.shown;
  retireSlot(d, old, "closed");
  ASSERT_TRUE(d.q.holds->TrySend(holdAsk{old, std::make_shared<workerHold>()}));
  ASSERT_TRUE(d.q.holds->TrySend(holdAsk{d.shown, std::make_shared<workerHold>()}));
  ASSERT_TRUE(turn(d));
  EXPECT_TRUE(old->holds.empty());
  EXPECT_EQ(d.shown->holds.size(), 1u);
}

// Gateway calls are small and an outside agent waits on each: every waiting call is taken in
// one turn, and a finished call's completion lets the next completion in the same turn.
TEST_F(FrameLoopTest, GatewayCallsAndTheirCompletionsAreTakenTogether) {
  d.q.gatewayCalls = makeQueue<agent::GatewayCall>(8);
  int calls = 0;
  d.hooks.applyGatewayCall = [&](driver&, const agent::GatewayCall&) { ++calls; };
  std::vector<int> applied;
  d.hooks.applyCompletion = [&](driver&, completion&& c) { applied.push_back(c.action); };
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(d.q.gatewayCalls->TrySend(agent::GatewayCall{}));
  for (int action : {kGatewayCallAction, kGatewayCallAction, 7, 8}) {
    completion c;
    c.c = d.shown;
    c.action = action;
    ASSERT_TRUE(d.q.completions->TrySend(std::move(c)));
  }
  ASSERT_TRUE(turn(d));
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(applied, (std::vector<int>{kGatewayCallAction, kGatewayCallAction, 7}));
  ASSERT_TRUE(turn(d));
  EXPECT_EQ(applied.back(), 8);
}

TEST_F(FrameLoopTest, BackupEventsEightPerTurn) {
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(d.q.backups->TrySend(backupEvent{i < 9, i, 0.5, "", false, i == 9}));
  ASSERT_TRUE(turn(d));
  EXPECT_EQ(d.q.backups->size(), 2u);
  EXPECT_TRUE(d.backupRunning);
  ASSERT_TRUE(turn(d));
  EXPECT_FALSE(d.backupRunning);
}

}  // namespace
}  // namespace vantel::app

namespace vantel::app {
namespace {

TEST_F(FrameLoopTest, SmokeShotOnTheThirdReadyTurnEvenWithGapsBetween) {
  testing::TempDir tmp;
  d.options.smokeOut = (tmp / "shot.png").string();
  d.smokeDeadline = clock->Steady() + std::chrono::seconds(20);
  setSlotStatus(d, *d.shown, kStatusOpen, "");
  for (bool busy : {false, true, false, true}) {  // Ready twice, never in a row
    gui_slot(0)->busy = busy;
    auto end = turn(d);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, turnEnd::kContinue);
  }
  EXPECT_FALSE(std::filesystem::exists(tmp / "shot.png"));
  gui_slot(0)->busy = 0;
  auto end = turn(d);
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, turnEnd::kSmokeDone);
  EXPECT_TRUE(std::filesystem::exists(tmp / "shot.png"));
}

TEST_F(FrameLoopTest, SmokeTimesOutWithTheCountsOfThatMoment) {
  testing::TempDir tmp;
  d.options.smokeOut = (tmp / "shot.png").string();
  d.smokeDeadline = clock->Steady() + std::chrono::seconds(20);
  ASSERT_TRUE(turn(d));
  EXPECT_FLOAT_EQ(hob_wakeup_delay(d.ui), 0.05f);
  gui_slot(0)->loading = 1;
  clock->Advance(std::chrono::seconds(20));
  auto end = turn(d);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().message(),
            "smoke test timed out waiting for Ready state (open=0 busy=0 loading=1)");
  EXPECT_FALSE(std::filesystem::exists(tmp / "shot.png"));
}

}  // namespace
}  // namespace vantel::app
