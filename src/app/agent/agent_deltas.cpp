/*
 * Joins small pieces of answer text while the UI queue is full, without changing the order of
 * updates. One mutex covers both the waiting text and the sends, so nothing can slip in between
 * them.
 */
#include "app/agent/agent.h"

#include <utility>

namespace vantel::app {
namespace {

// Only Delta survives joining, so an update with any other field set must not pass. A field added
// to Update needs a test here, or its value would be lost.
bool plainDelta(const agent::Update& u) {
  return !u.Delta.empty() && u.Status.empty() && !u.Step && !u.Started && u.Thinking.empty() &&
         !u.Answer && u.PlanSteps.empty() && !u.Usage && !u.Approval;
}

}  // namespace

Status deltaJoiner::deliver(Chan<agentEnvelope>& q, const Signal& shutdown, std::uint64_t turn,
                            agent::Update u, const Context& ctx) {
  std::lock_guard lock(mu_);
  if (plainDelta(u)) {
    waiting_ += u.Delta;
    agentEnvelope e{turn, {}};
    // With "Hel" waiting and "lo" arriving, one envelope carries "Hello"; if the queue is full,
    // "Hello" moves back to wait.
    e.update.Delta = std::move(waiting_);
    if (q.TrySend(std::move(e))) {  // a full queue leaves the envelope as it was
      waiting_.clear();
      wakeUI();
    } else {
      waiting_ = std::move(e.update.Delta);
      waitingTurn_ = turn;
    }
    return Ok();
  }
  VANTEL_TRY_STATUS(flushLocked(q, shutdown, turn, ctx));
  return sendToUI(q, shutdown, agentEnvelope{turn, std::move(u)}, ctx);
}

Status deltaJoiner::flush(Chan<agentEnvelope>& q, const Signal& shutdown, std::uint64_t turn,
                          const Context& ctx) {
  std::lock_guard lock(mu_);
  return flushLocked(q, shutdown, turn, ctx);
}

std::optional<agentEnvelope> deltaJoiner::takeWaiting(const Chan<agentEnvelope>& q) {
  // The task may hold the lock while it waits for room that only the UI thread can make, so
  // blocking here could deadlock.
  std::unique_lock lock(mu_, std::try_to_lock);
  if (!lock.owns_lock() || waiting_.empty() || q.size() > 0) return std::nullopt;
  agentEnvelope e{waitingTurn_, {}};
  e.update.Delta = std::move(waiting_);
  waiting_.clear();
  return e;
}

// The caller must hold mu_, which cannot be locked twice by one thread.
Status deltaJoiner::flushLocked(Chan<agentEnvelope>& q, const Signal& shutdown, std::uint64_t turn,
                                const Context& ctx) {
  if (waiting_.empty()) return Ok();
  agentEnvelope e{turn, {}};
  e.update.Delta = std::move(waiting_);
  waiting_.clear();
  return sendToUI(q, shutdown, std::move(e), ctx);
}

}  // namespace vantel::app
