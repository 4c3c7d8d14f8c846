// Answer text joined on its way to the panel.
//
// A turn's task hands its updates to the UI thread on the tab's two-slot queue. Answer text
// comes in many small pieces, faster than frames take them; were each piece put on the queue
// with a wait for room, the task would wait for a frame every two pieces. So a piece that finds
// the queue full waits here, and the pieces after it join it, until the queue has room again:
// the frame that takes the queue's envelopes then takes the waiting text too (takeWaiting), so the
// panel has every piece that arrived even when the service pauses after one. Any other update
// (and the turn's end) first puts the waiting text on the queue, so the panel sees everything in
// the order the task produced it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "app/loop/conn.h"

namespace vantel::app {

class deltaJoiner {
 public:
  // Hands `u` of turn `turn` to `q`. A plain piece of answer text goes at once, joined to the
  // text that waited, when there is room, and waits here otherwise; any other update waits for
  // room behind the waiting text. Errors are those of sendToUI.
  Status deliver(Chan<agentEnvelope>& q, const Signal& shutdown, std::uint64_t turn,
                 agent::Update u, const Context& ctx);
  // Puts the text still waiting on `q`, waiting for room.
  Status flush(Chan<agentEnvelope>& q, const Signal& shutdown, std::uint64_t turn,
               const Context& ctx);
  // The UI thread's side: the waiting text, once `q` (the queue the task delivers to) is empty,
  // so it follows everything before it. Never blocks: while the task holds the joiner (it is
  // putting an update on the queue) there is nothing to take.
  std::optional<agentEnvelope> takeWaiting(const Chan<agentEnvelope>& q);

 private:
  Status flushLocked(Chan<agentEnvelope>& q, const Signal& shutdown, std::uint64_t turn,
                     const Context& ctx);

  std::mutex mu_;
  std::string waiting_;
  std::uint64_t waitingTurn_ = 0;
};

}  // namespace vantel::app
