// Gateway holds waiting together take a tab's worker one after another with no frame between:
// a member's release grants the next, in arrival order; a stop leaves the members not granted
// for the tab's own request to go first; the chain gives the worker back (the standing hold's
// done signal) when no member is left.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/loop/hold_chain.h"

namespace vantel::app {
namespace {

using holds = std::vector<std::shared_ptr<workerHold>>;

std::shared_ptr<workerHold> gatewayHold() {
  auto h = std::make_shared<workerHold>();
  h->gateway = true;
  return h;
}

bool granted(const std::shared_ptr<workerHold>& h) { return h->granted->IsClosed(); }

TEST(HoldChain, MembersTakeTheWorkerInTurnWithoutTheUIThread) {
  auto a = gatewayHold(), gaveUp = gatewayHold(), b = gatewayHold();
  auto agentStep = std::make_shared<workerHold>();
  gaveUp->abandon();
  holds waiting = {gaveUp, b, agentStep};
  std::shared_ptr<workerHold> chain = holdChain::start(a, waiting);
  ASSERT_TRUE(chain);
  EXPECT_TRUE(chain->gateway);
  EXPECT_EQ(waiting, holds{agentStep});  // not a gateway hold: not chained
  EXPECT_TRUE(granted(a));
  EXPECT_FALSE(granted(b));

  a->release();  // one that gave up is passed over
  EXPECT_FALSE(granted(gaveUp));
  EXPECT_TRUE(granted(b));
  EXPECT_FALSE(chain->done->IsClosed());
  b->release();
  EXPECT_TRUE(chain->done->IsClosed());  // the worker is the UI thread's again
}

TEST(HoldChain, AStopLeavesTheRestForTheTabsRequest) {
  auto a = gatewayHold(), b = gatewayHold(), c = gatewayHold();
  holds waiting = {b, c};
  std::shared_ptr<workerHold> chain = holdChain::start(a, waiting);
  ASSERT_TRUE(chain);
  // Cancel reaches the member that runs.
  bool cancelled = false;
  a->cancel = [&] { cancelled = true; };
  chain->cancel();
  EXPECT_TRUE(cancelled);

  auto other = std::make_shared<workerHold>();
  waiting = {other};
  holdChain::stop(chain, waiting);
  EXPECT_EQ(waiting, (holds{b, c, other}));
  a->release();
  EXPECT_FALSE(granted(b));
  EXPECT_TRUE(chain->done->IsClosed());

  // Every member gave up before the grant: no chain.
  auto gone = gatewayHold();
  gone->abandon();
  holds none;
  EXPECT_FALSE(holdChain::start(gone, none));
}

}  // namespace
}  // namespace vantel::app
