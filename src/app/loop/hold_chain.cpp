/*
 * Hands a tab's worker from one waiting gateway hold to the next, while the tab sees a single
 * standing hold. The UI side edits the waiting list through start and stop; grantNext runs first
 * from start and then from each member's release watch. The queue, running member and stop flag
 * are shared between those paths under mu_.
 */
#include "app/loop/hold_chain.h"

#include <iterator>
#include <map>
#include <utility>

namespace vantel::app {
namespace {

// The chain each standing hold stands for (UI thread only); entries of ended chains are pruned.
std::map<const workerHold*, std::weak_ptr<holdChain>>& chains() {
  static std::map<const workerHold*, std::weak_ptr<holdChain>> all;
  return all;
}

// Moves the gateway holds at the front of `waiting` to the end of `into`.
void takeGatewayHolds(std::deque<std::shared_ptr<workerHold>>& into,
                      std::vector<std::shared_ptr<workerHold>>& waiting) {
  // Null entries belong to the front run and are dropped; the first non-gateway hold ends it. From
  // [g1, null, u, g2] only g1 moves, leaving [u, g2].
  auto end = waiting.begin();
  while (end != waiting.end() && (!*end || (*end)->gateway)) ++end;
  for (auto it = waiting.begin(); it != end; ++it)
    if (*it) into.push_back(std::move(*it));
  waiting.erase(waiting.begin(), end);
}

}  // namespace

std::shared_ptr<workerHold> holdChain::start(std::shared_ptr<workerHold> first,
                                             std::vector<std::shared_ptr<workerHold>>& waiting) {
  auto chain = std::make_shared<holdChain>();
  chain->self_ = chain;
  auto standing = std::make_shared<workerHold>();
  standing->gateway = true;
  // This capture is the lasting owner of the chain. The map and self_ hold weak references, so the
  // chain can end with its standing hold.
  standing->cancel = [chain] { chain->cancelRunning(); };
  chain->done_ = standing->done;
  chain->queued_.push_back(std::move(first));
  takeGatewayHolds(chain->queued_, waiting);
  if (!chain->grantNext()) return nullptr;
  std::erase_if(chains(), [](const auto& entry) { return entry.second.expired(); });
  chains()[standing.get()] = chain;
  return standing;
}

bool holdChain::grantNext() {
  std::shared_ptr<workerHold> next;
  {
    std::lock_guard lock(mu_);
    running_ = nullptr;
    while (!stopped_ && !queued_.empty()) {
      std::shared_ptr<workerHold> h = std::move(queued_.front());
      queued_.pop_front();
      // A hold that refuses the grant is discarded, and the loop tries the next.
      if (h->grant()) {
        running_ = next = std::move(h);
        break;
      }
    }
  }
  if (!next) {
    done_->Close();
    wakeUI();
    return false;
  }
  // Outside the lock: a member released already runs the watch at once, on this thread.
  AfterCancelHandle watch = AfterCancel(next->done->ctx(), [weak = self_] {
    if (std::shared_ptr<holdChain> chain = weak.lock()) (void)chain->grantNext();
  });
  std::lock_guard lock(mu_);
  watches_.push_back(std::move(watch));
  return true;
}

void holdChain::cancelRunning() {
  std::shared_ptr<workerHold> running;
  {
    std::lock_guard lock(mu_);
    running = running_;
  }
  // Runs after the lock is dropped: a cancel that releases the member at once may re-enter
  // grantNext, which locks mu_ itself.
  if (running && running->cancel) running->cancel();
}

void holdChain::stop(const std::shared_ptr<workerHold>& hold,
                     std::vector<std::shared_ptr<workerHold>>& waiting) {
  auto found = chains().find(hold.get());
  if (found == chains().end()) return;
  std::shared_ptr<holdChain> chain = found->second.lock();
  if (!chain) return;
  std::deque<std::shared_ptr<workerHold>> left;
  {
    std::lock_guard lock(chain->mu_);
    // The running member keeps the worker; its release then finds the flag set, so grantNext
    // closes done_ instead of granting.
    chain->stopped_ = true;
    left.swap(chain->queued_);
  }
  waiting.insert(waiting.begin(), std::make_move_iterator(left.begin()),
                 std::make_move_iterator(left.end()));
}

}  // namespace vantel::app
