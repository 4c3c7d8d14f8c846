// Dispatch rules on a headless app: the closed-tab rule over every code, code 5, the hold and
// confirmed writes, the duplicate profile and the open-connection limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "gui/gui_actions.h"
#include "requests_fixture.h"

namespace vantel::app {
namespace {

constexpr const char* kClosed =
    "This connection is closed. Reopen it to run queries or load tables.";

TEST_F(RequestsTest, ClosedTabRefusesEveryCodeOutsideTheAllowedSets) {
  std::set<int> allowed = {5, 6, 7, 8, 10, 12, 14, 15, 16, 18, 47, 51, 1};
  for (int p : {26, 27, 28, 29, 30, 37, 38, 39, 59, 68, 72, 73, 113, 114, 120}) allowed.insert(p);
  for (int r : {48,  49,  50,  53,  54,  55,  56,  57,  58,  74,  75,  76,  77, 78, 79,
                80,  81,  82,  83,  84,  85,  86,  87,  88,  94,  95,  96,  97, 99, 100,
                101, 102, 103, 104, 105, 107, 108, 109, 110, 117, 118, 119, 121})
    allowed.insert(r);
  allowed.erase(81);  // reviewed gateway writes go to the worker and are refused
  conn& c = tab(kStatusClosed);
  gui_conn* g = gui_slot(c.slot);
  for (int code = 1; code <= GUI_ACTION_MAX; ++code) {
    if (code >= 89 && code <= 91) {
      EXPECT_EQ(gui_action_get(code), nullptr);
      continue;
    }
    ASSERT_NE(gui_action_get(code), nullptr) << code;
    g->busy = 1;
    g->message[0] = 0;
    dispatchAction(d, code, c);
    if (code == 1) {
      apply();  // a connect with nothing to open still answers
      EXPECT_EQ(gui_conn_status(c.slot), kStatusConnecting);
      setSlotStatus(d, c, kStatusClosed, "");  // the failed connect's own restore comes later
    }
    if (profileAction(code) && c.cancel) apply();  // it runs on the tab's worker
    bool refused = message(c) == kClosed;
    EXPECT_EQ(refused, !allowed.contains(code)) << "code " << code;
    if (refused) {
      EXPECT_FALSE(busy(c)) << "code " << code;
    }
  }
  EXPECT_EQ(c.pending, nullptr);
}

TEST_F(RequestsTest, RequestWordsAreTheFifteenOfTheTable) {
  std::map<int, std::string> words;
  for (int code = 1; code <= GUI_ACTION_MAX; ++code)
    if (*gui_action_word(code)) words[code] = gui_action_word(code);
  EXPECT_EQ(words, (std::map<int, std::string>{{1, "connect"},
                                               {2, "browse"},
                                               {3, "query"},
                                               {4, "schema"},
                                               {9, "build"},
                                               {19, "indexes"},
                                               {20, "constraints"},
                                               {21, "ddl"},
                                               {31, "explain"},
                                               {33, "write_mode"},
                                               {69, "begin"},
                                               {70, "commit"},
                                               {71, "rollback"},
                                               {106, "catalog"},
                                               {116, "explain_analyze"}}));
}

TEST_F(RequestsTest, CancelDropsThePendingRequestAndCancelsTheHeldStep) {
  conn& c = tab();
  dispatchAction(d, 5, c);  // nothing running: nothing changes
  EXPECT_EQ(c.runID, 0u);
  EXPECT_FALSE(c.cancel);

  // Held as a grant leaves it: the hold's cancel is the tab's running cancel.
  bool holderCancelled = false;
  c.hold = std::make_shared<workerHold>();
  c.hold->cancel = [&] { holderCancelled = true; };
  c.cancel = c.hold->cancel;
  post(c, 2);
  ASSERT_NE(c.pending, nullptr);
  EXPECT_TRUE(busy(c));
  post(c, 5);
  EXPECT_EQ(c.pending, nullptr);
  EXPECT_FALSE(busy(c));  // the hold ends with its release, which no completion follows
  EXPECT_TRUE(holderCancelled);
  c.hold = nullptr;
  c.cancel = nullptr;
}

// A confirmed write (here a stand-in for a reviewed script) is not cut off by a click: the view
// waits behind it and starts after its completion; code 5 still cancels it.
TEST_F(RequestsTest, AViewPostedDuringAConfirmedWriteStartsAfterIt) {
  conn& c = tab();
  int cancels = 0;
  c.cancel = [&] { ++cancels; };
  c.runningAction = 34;
  std::uint64_t scriptRun = ++c.runID;
  post(c, 2);
  EXPECT_EQ(cancels, 0);
  ASSERT_NE(c.pending, nullptr);
  std::uint64_t viewRun = c.pending->run;

  completion script;
  script.c = d.slots[0];
  script.run = scriptRun;
  script.action = 34;
  finishRequest(d, script);
  EXPECT_EQ(c.pending, nullptr);
  ASSERT_TRUE(c.cancel);  // the view runs now
  EXPECT_EQ(c.runningAction, 2);
  completion view = apply();
  EXPECT_EQ(view.run, viewRun);
  EXPECT_FALSE(busy(c));

  c.cancel = [&] { ++cancels; };
  c.runningAction = 64;
  post(c, 5);
  EXPECT_EQ(cancels, 1);
  c.cancel = nullptr;
}

TEST_F(RequestsTest, ASavedProfileHeldByAnotherTabShowsThatTab) {
  conn& mine = tab(kStatusNew);
  conn& other = tab(kStatusClosed);
  other.profileID = "0123456789abcdef0123456789abcdef";
  d.screens.connection = [&](gui_connection_form* f) {
    *f = {};
    std::snprintf(f->id, sizeof f->id, "%s", other.profileID.c_str());
    f->structured = 1;
  };
  post(mine, 1);
  EXPECT_EQ(d.shown, d.slots[static_cast<size_t>(other.slot)]);
  EXPECT_EQ(message(other), "This profile is already open in this tab.");
  EXPECT_FALSE(mine.cancel);
  EXPECT_FALSE(busy(mine));
}

TEST_F(RequestsTest, ConnectOverTheLimitWithEveryOpenTabBusyIsRefused) {
  g_gui.limit = 1;
  conn& busyTab = tab();
  busyTab.cancel = [] {};
  conn& fresh = tab(kStatusNew);
  post(fresh, 1);
  EXPECT_EQ(message(fresh),
            "1 connections are open and each is busy, has pending edits or Write mode ON. Close "
            "one or raise the limit in the tab bar.");
  EXPECT_FALSE(busy(fresh));
  EXPECT_FALSE(fresh.cancel);
  EXPECT_EQ(gui_conn_status(busyTab.slot), kStatusOpen);
  busyTab.cancel = nullptr;
}

}  // namespace
}  // namespace vantel::app
