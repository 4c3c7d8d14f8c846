// The process's cancel worker: requests that stop a statement elsewhere (a cancel connection to
// a database server, a KILL QUERY on a connection of its own) run on threads of their own, so
// whoever cancels (the UI thread, a timer) never waits for a network connect. Thread-safe.
#pragma once

#include <functional>
#include <memory>

#include "base/clock.h"

namespace vantel {

// What became of one job handed to the worker. Copies share one state.
class CancelTicket {
 public:
  CancelTicket() = default;
  // True when no job was handed out or it has run.
  [[nodiscard]] bool done() const;
  // Waits until the job has run, at most `limit` of real time; whether it has.
  [[nodiscard]] bool wait(Duration limit) const;

  struct state;

 private:
  friend CancelTicket RunCancel(std::function<void()> job);
  std::shared_ptr<state> state_;
};

// Hands `job` to the worker and returns at once. Jobs start in the order given; one that never
// returns (a server that accepts the connection and stays silent) holds one of a few threads and
// does not stop the others.
CancelTicket RunCancel(std::function<void()> job);

}  // namespace vantel
