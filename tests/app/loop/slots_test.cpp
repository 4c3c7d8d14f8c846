#include <string>
#include <vector>

#include "app/loop/driver.h"
#include "driver_fixture.h"

namespace vantel::app {
namespace {

using std::chrono::minutes;

constexpr const char* kLimitNote =
    "Closed to keep at most 5 connections open (idle, used longest ago). Its tables and drafts "
    "are kept.";

void inTransaction(int slot) {
  gui_conn_use(slot);
  gui_tx_state(1);
  gui_conn_use(-1);
}

using SlotsTest = DriverTest;

TEST_F(SlotsTest, LimitRetiresTheTabUsedLongestAgo) {
  struct Case {
    const char* name;
    std::vector<int> usedAt;  // minutes after start, per open tab (slots 0..4)
    std::vector<int> busy;    // slots with an open transaction, pending edits or a request
    int retired;              // -1: nothing can go and the connect is refused
  };
  const Case cases[] = {
      {"oldest goes", {3, 1, 4, 2, 5}, {}, 1},
      {"tie goes to the lower slot", {2, 1, 3, 1, 4}, {}, 1},
      {"busy tabs are never retired", {1, 2, 3, 4, 5}, {0, 1}, 2},
      {"nothing closable", {1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    SetUp();
    std::vector<conn*> open;
    for (int m : k.usedAt) {
      conn& c = tab();
      c.used = clock->Steady() + minutes(m);
      open.push_back(&c);
    }
    for (int b : k.busy) {
      if (b == 0) inTransaction(b);
      if (b == 1) gui_slot(b)->edits.new_rows = 2;
      if (b >= 2) d.slots[static_cast<size_t>(b)]->cancel = [] {};
    }
    conn& sixth = tab(kStatusNew);
    bool room = makeRoomFor(d, sixth);
    EXPECT_EQ(room, k.retired >= 0);
    for (int s = 0; s < 5; ++s) {
      EXPECT_EQ(gui_conn_status(s), s == k.retired ? kStatusClosed : kStatusOpen) << s;
    }
    if (k.retired >= 0) {
      EXPECT_STREQ(gui_conn_detail(k.retired), kLimitNote);
      EXPECT_NE(d.slots[static_cast<size_t>(k.retired)].get(), open[k.retired]);  // new record
    } else {
      gui_conn_use(sixth.slot);
      refuseOverLimit(d);
      EXPECT_STREQ(gui_message(),
                   "5 connections are open and each is busy, has pending edits or Write mode ON. "
                   "Close one or raise the limit in the tab bar.");
      gui_conn_use(-1);
    }
    for (int b : k.busy)
      if (b >= 2) d.slots[static_cast<size_t>(b)]->cancel = nullptr;
  }
}

TEST_F(SlotsTest, IdleTabsCloseAfterTheirLimitUnlessInUse) {
  int idle = tab().slot;
  int tx = tab().slot;
  int edits = tab().slot;
  gui_slot(edits)->edits.new_rows = 1;
  conn& never = tab();
  never.idleAfter = Duration::zero();
  inTransaction(tx);
  later(minutes(29));
  idleResult r = idleClose(d);
  EXPECT_FALSE(r.busy);
  ASSERT_TRUE(r.deadline);
  EXPECT_EQ(*r.deadline, minutes(1));
  later(minutes(1));
  r = idleClose(d);
  EXPECT_EQ(gui_conn_status(idle), kStatusClosed);
  EXPECT_STREQ(gui_conn_detail(idle),
               "Closed after 30 min without database use: its pool and any tunnel stopped. "
               "Drafts and tables are kept.");
  EXPECT_EQ(gui_conn_status(tx), kStatusOpen);
  EXPECT_EQ(gui_conn_status(edits), kStatusOpen);
  EXPECT_EQ(gui_conn_status(never.slot), kStatusOpen);
  EXPECT_FALSE(r.deadline);
  EXPECT_EQ(d.shown, d.slots[0]);  // the retired shown tab's new record stays shown
}

TEST_F(SlotsTest, WakeUpFollowsTheNextIdleClose) {
  EXPECT_FLOAT_EQ(wakeupDelay(true, minutes(10), 0), 0.03f);
  EXPECT_FLOAT_EQ(wakeupDelay(false, minutes(10), 2.0), 2.1f);
  EXPECT_FLOAT_EQ(wakeupDelay(false, std::nullopt, 0), -1.0f);

  conn& c = tab();
  c.idleAfter = minutes(10);
  ASSERT_TRUE(turn(d));
  EXPECT_FLOAT_EQ(hob_wakeup_delay(d.ui), 600.1f);
  setSlotStatus(d, c, kStatusClosed, "");
  ASSERT_TRUE(turn(d));
  EXPECT_FLOAT_EQ(hob_wakeup_delay(d.ui), -1.0f);
  c.cancel = [] {};
  ASSERT_TRUE(turn(d));
  EXPECT_FLOAT_EQ(hob_wakeup_delay(d.ui), 0.03f);
  c.cancel = nullptr;
}

TEST_F(SlotsTest, StripNewTabAndCloseChooseTheNeighbour) {
  for (int i = 0; i < 10; ++i) tab();
  EXPECT_TRUE(handleStrip(d, 3, 0));
  gui_conn_use(-1);
  EXPECT_STREQ(gui_message(), "Ten connection tabs are open; close one first.");

  // Closing the shown slot 4 shows the nearest tab above it; with none above, below.
  for (int s : {0, 1, 3, 5, 6, 8, 9}) handleStrip(d, 2, s);
  handleStrip(d, 1, 4);
  ASSERT_EQ(d.shown->slot, 4);
  handleStrip(d, 2, 4);
  EXPECT_EQ(d.shown->slot, 7);
  EXPECT_EQ(gui_conn_shown_slot(), 7);
  handleStrip(d, 2, 7);
  EXPECT_EQ(d.shown->slot, 2);
  handleStrip(d, 2, 2);  // the last tab: a new, fresh one replaces it
  ASSERT_TRUE(d.shown);
  EXPECT_TRUE(d.shown->fresh);
  EXPECT_EQ(gui_conn_status(d.shown->slot), kStatusNew);
}

TEST_F(SlotsTest, LimitPassKeepsBusyTabsAndSaysSo) {
  for (int i = 0; i < 3; ++i) inTransaction(tab().slot);
  g_gui.limit = 1;
  limitPass(d);
  gui_conn_use(-1);
  EXPECT_STREQ(gui_message(),
               "Kept 3 connections open above the 1 limit because each is busy, connecting, has "
               "pending edits or Write mode ON.");
  gui_conn_use(1);
  gui_tx_state(0);
  limitPass(d);
  EXPECT_EQ(gui_conn_status(1), kStatusClosed);
}

TEST_F(SlotsTest, ReopenWithoutAConnectOpensTheDialog) {
  conn& c = tab(kStatusClosed);
  std::vector<std::uint64_t> started;
  d.hooks.startWorker = [&](driver&, conn&, std::shared_ptr<request> r) {
    EXPECT_TRUE(r->reload);
    started.push_back(r->run);
  };
  gui_slot(c.slot)->modal[GUI_MODAL_OPEN_CONN] = 0;
  reopenSlot(d, d.slots[0]);
  EXPECT_TRUE(gui_slot(c.slot)->modal[GUI_MODAL_OPEN_CONN]);
  c.open = std::make_shared<request>();
  reopenSlot(d, d.slots[0]);
  EXPECT_EQ(started, std::vector<std::uint64_t>{1});
  c.cancel = [] {};  // a request runs: nothing starts
  reopenSlot(d, d.slots[0]);
  EXPECT_EQ(started.size(), 1u);
  c.cancel = nullptr;
}

}  // namespace
}  // namespace vantel::app
