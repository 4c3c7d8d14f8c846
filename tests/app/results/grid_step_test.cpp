// The per-tab step on events fed to the tab's queue directly: what is dropped, the time budget
// under a fake clock, result-set starts, and the worker's hold states with test holds.
#include <gtest/gtest.h>

#include "app/results/grid_bridge.h"
#include "driver_fixture.h"
#include "grid_support.h"

namespace vantel::app {
namespace {

using testing::grid;
using testing::gridText;

constexpr std::uint64_t kRun = 5, kSession = 9;

class GridStepTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    gui_conn_use(0);
    gui_result_tab(0, 0);
    c = d.slots[0].get();
    c->runID = kRun;
    c->sessionID = kSession;
    c->cancel = [] {};
    c->runningTab = 0;
    c->runningAction = 3;
  }
  void TearDown() override {
    gui_conn_use(-1);
    DriverTest::TearDown();
  }
  void feed(std::string kind, std::vector<db::Column> cols = {}, std::vector<db::Row> rows = {},
            std::uint64_t run = kRun, std::uint64_t session = kSession) {
    envelope e{run, session, std::move(kind), 0, std::move(cols), std::move(rows)};
    ASSERT_TRUE(c->events->TrySend(std::move(e)).has_value());
  }
  const db::Response& copy() const { return c->snapshots[0][kViewData]; }
  // Frames until the toolkit wants none, so that a later request shows.
  void settle() {
    for (int i = 0; i < 8 && hob_wants_redraw(d.ui); ++i) {
      hob_begin_frame(d.ui, 0);
      hob_end_frame(d.ui);
    }
    ASSERT_FALSE(hob_wants_redraw(d.ui));
  }

  conn* c = nullptr;
};

TEST_F(GridStepTest, EventsOfOtherRunsSessionsOrIdleTabsAreDropped) {
  feed("start", testing::columnsNamed({"id"}));
  feed("rows", {}, testing::narrowRows(3), kRun - 1);            // replaced run
  feed("rows", {}, testing::narrowRows(4), kRun, kSession + 1);  // reconnected tab
  feed("rows", {}, testing::narrowRows(2, 10));
  gridSlotStep(d, *c);
  ASSERT_EQ(copy().Rows.size(), 2u);
  EXPECT_EQ(grid().loaded_rows, 2);
  EXPECT_EQ(gridText(1, 0), "11");

  c->cancel = nullptr;  // the request ended: late events change nothing
  feed("rows", {}, testing::narrowRows(5));
  gridSlotStep(d, *c);
  EXPECT_EQ(copy().Rows.size(), 2u);
  EXPECT_EQ(grid().loaded_rows, 2);
}

TEST_F(GridStepTest, StartReplacesColumnsAndDropsEarlierRows) {
  feed("start", testing::columnsNamed({"a"}));
  feed("rows", {}, testing::narrowRows(3));
  feed("start", testing::columnsNamed({"b", "c"}));
  feed("rows", {}, {{testing::intCell(7), testing::intCell(8)}});
  gridSlotStep(d, *c);
  ASSERT_EQ(copy().Columns.size(), 2u);
  EXPECT_EQ(copy().Columns[0].Name, "b");
  ASSERT_EQ(copy().Rows.size(), 1u);
  ASSERT_EQ(grid().cols, 2);
  ASSERT_EQ(grid().loaded_rows, 1);
  EXPECT_EQ(gridText(0, 1), "8");

  feed("start", testing::columnsNamed({"d"}));
  gridSlotStep(d, *c);
  EXPECT_EQ(copy().Columns[0].Name, "d");
  EXPECT_TRUE(copy().Rows.empty());
}

TEST_F(GridStepTest, BudgetSpreadsABurstOverTurns) {
  // The clock moves 1 ms per applied message (each one addresses the running tab's view).
  d.grid.screens.sideUse = [&](int) { clock->Advance(std::chrono::milliseconds(1)); };
  feed("start", testing::columnsNamed({"id"}));
  gridSlotStep(d, *c);
  for (int i = 0; i < 64; ++i) feed("rows", {}, testing::narrowRows(1, i));
  std::vector<std::size_t> perTurn;
  while (c->events->size() > 0) {
    settle();
    std::size_t before = copy().Rows.size();
    gridSlotStep(d, *c);
    perTurn.push_back(copy().Rows.size() - before);
    EXPECT_EQ(hob_wants_redraw(d.ui) != 0, c->events->size() > 0);
  }
  EXPECT_EQ(perTurn, std::vector<std::size_t>(16, 4));
  EXPECT_EQ(grid().loaded_rows, 64);
  EXPECT_EQ(gridText(63, 0), "63");
}

TEST_F(GridStepTest, HoldStatesAndGrants) {
  int started = 0;
  d.hooks.startWorker = [&](driver&, conn& t, std::shared_ptr<request>) {
    ++started;
    t.cancel = [] {};
    t.runningAction = 3;
  };
  auto hold = [](bool gateway) {
    auto h = std::make_shared<workerHold>();
    h->gateway = gateway;
    h->cancel = [] {};
    return h;
  };
  auto agentStep = hold(false), abandoned = hold(true), gateway = hold(true);

  // Busy: nothing is granted.
  c->holds = {agentStep};
  gridSlotStep(d, *c);
  EXPECT_EQ(c->hold, nullptr);
  // Free: the oldest hold gets the worker.
  c->cancel = nullptr;
  c->holds.push_back(abandoned);
  c->holds.push_back(gateway);
  abandoned->abandon();
  gridSlotStep(d, *c);
  ASSERT_EQ(c->hold, agentStep);
  EXPECT_TRUE(agentStep->granted->IsClosed());
  EXPECT_TRUE(c->runsRequest());
  EXPECT_EQ(c->runningAction, -2);
  EXPECT_EQ(c->done, agentStep->done);

  // The hold ends while a request is pending: the request starts, the next hold waits.
  c->stepCancel = agentStep->cancel;
  c->pending = std::make_shared<request>();
  agentStep->release();
  gridSlotStep(d, *c);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(c->pending, nullptr);
  EXPECT_EQ(c->hold, nullptr);
  EXPECT_FALSE(static_cast<bool>(c->stepCancel));
  EXPECT_EQ(c->runningAction, 3);
  EXPECT_FALSE(gateway->granted->IsClosed());

  // Once the request completes, the abandoned hold is skipped and the gateway hold granted,
  // through the chain that holds the worker for the gateway holds waiting together.
  c->cancel = nullptr;
  gridSlotStep(d, *c);
  EXPECT_NE(c->hold, nullptr);
  EXPECT_TRUE(gateway->granted->IsClosed());
  EXPECT_FALSE(abandoned->granted->IsClosed());
  EXPECT_TRUE(c->holds.empty());
  gateway->release();
  gridSlotStep(d, *c);
  EXPECT_FALSE(c->runsRequest());
  EXPECT_EQ(c->hold, nullptr);
}

TEST_F(GridStepTest, AgentUpdatesOfTheCurrentTurnOnly) {
  std::vector<std::uint64_t> applied;
  d.grid.services.applyAgentUpdate = [&](conn&, agentEnvelope&& u) { applied.push_back(u.turn); };
  c->agentTurn = 4;
  ASSERT_TRUE(c->agentUpdates->TrySend(agentEnvelope{3}).has_value());
  ASSERT_TRUE(c->agentUpdates->TrySend(agentEnvelope{4}).has_value());
  gridSlotStep(d, *c);
  EXPECT_EQ(applied, std::vector<std::uint64_t>{4});

  // A hold's end takes what its agent step left queued, whatever the budget.
  auto h = std::make_shared<workerHold>();
  c->cancel = [] {};
  c->hold = h;
  c->agentCommitted = true;
  int catalogs = 0;
  d.grid.services.catalogChanged = [&](conn&) { ++catalogs; };
  d.grid.screens.sideUse = [&](int) { clock->Advance(std::chrono::milliseconds(5)); };
  feed("start", testing::columnsNamed({"id"}));
  ASSERT_TRUE(c->agentUpdates->TrySend(agentEnvelope{4}).has_value());
  ASSERT_TRUE(c->agentUpdates->TrySend(agentEnvelope{4}).has_value());
  h->release();
  gridSlotStep(d, *c);
  EXPECT_EQ(applied.size(), 3u);
  EXPECT_EQ(catalogs, 1);
  EXPECT_FALSE(c->agentCommitted);
  EXPECT_FALSE(c->runsRequest());
}

TEST_F(GridStepTest, ExportProgressIsPushedWhileItRuns) {
  std::vector<std::tuple<std::int64_t, std::int64_t, double>> pushed;
  d.grid.screens.exportProgress = [&](std::int64_t r, std::int64_t b, double s) {
    pushed.emplace_back(r, b, s);
  };
  c->runningAction = 23;
  c->exportProgress = std::make_shared<db::ExportProgress>();
  c->exportStarted = d.now();
  c->exportProgress->Rows = 120;
  c->exportProgress->Bytes = 4096;
  clock->Advance(std::chrono::seconds(2));
  gridSlotStep(d, *c);
  ASSERT_EQ(pushed.size(), 1u);
  EXPECT_EQ(pushed[0], std::make_tuple(std::int64_t{120}, std::int64_t{4096}, 2.0));
  c->cancel = nullptr;
  gridSlotStep(d, *c);
  EXPECT_EQ(pushed.size(), 1u);
}

}  // namespace
}  // namespace vantel::app
