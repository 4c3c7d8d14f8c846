// holdChain: gateway calls that take a tab's worker one after another without a frame between.
//
// The UI thread grants a tab's worker to one hold at a time, and notices its release only in
// the next frame; gateway calls that wait together would each cost a frame. So the gateway
// holds waiting at the front of a tab's queue are granted as one chain: the tab's hold is the
// chain's (its done signal closes when the last member is through, and its cancel stops the
// member that runs), and each member's release grants the next member at once, in arrival
// order. Holds that arrive while the chain runs wait for the next grant. The UI thread stops the
// chain when a request of the user's waits, which then goes before every member not yet granted.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "app/loop/worker_hold.h"

namespace vantel::app {

class holdChain {
 public:
  // The hold that stands for a chain over `first` and the gateway holds that follow it at the
  // front of `waiting` (moved out), with one member granted; null when every member had given
  // up. The chain lives as long as that hold.
  static std::shared_ptr<workerHold> start(std::shared_ptr<workerHold> first,
                                           std::vector<std::shared_ptr<workerHold>>& waiting);
  // Grants no further member of the chain that `hold` stands for (nothing for another hold):
  // the worker returns once the running member releases it. The members not granted go back to
  // the front of `waiting`, in order.
  static void stop(const std::shared_ptr<workerHold>& hold,
                   std::vector<std::shared_ptr<workerHold>>& waiting);

 private:
  // Grants the next member that takes the worker and watches for its release; with none left
  // (or stopped) gives the worker back. True when a member runs.
  bool grantNext();
  void cancelRunning();

  std::mutex mu_;
  std::deque<std::shared_ptr<workerHold>> queued_;
  std::shared_ptr<workerHold> running_;
  std::vector<AfterCancelHandle> watches_;  // one for each member granted
  std::shared_ptr<Signal> done_;            // the standing hold's
  std::weak_ptr<holdChain> self_;
  bool stopped_ = false;
};

}  // namespace vantel::app
