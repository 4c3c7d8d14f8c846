// A listener on 127.0.0.1 at a port the system chooses, for client libraries that take no
// dial function: each connection accepted is piped both ways through a new connection from
// `dial` (a route's dial). Each direction of a piped connection ends on its own (a half-close
// passes through). Owns its threads; destroying it (or close) stops the listener and ends every
// piped connection.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/unique_fd.h"

namespace vantel::db {

class LoopbackRelay {
 public:
  using DialFunc = std::function<Result<UniqueFd>(const Context& ctx)>;

  // Starts listening. `dialTimeout` bounds each dial.
  [[nodiscard]] static Result<std::unique_ptr<LoopbackRelay>> Start(DialFunc dial,
                                                                    Duration dialTimeout);
  ~LoopbackRelay();
  LoopbackRelay(const LoopbackRelay&) = delete;
  LoopbackRelay& operator=(const LoopbackRelay&) = delete;

  // The address it listens on: host() is always "127.0.0.1", the port is the system's pick.
  [[nodiscard]] static const char* host() { return "127.0.0.1"; }
  [[nodiscard]] int port() const { return port_; }
  // The reason of the latest failed dial, taken once: a client library only sees its connection
  // close, so the caller reads the route's own reason here.
  [[nodiscard]] std::optional<Error> takeDialError();
  // Stops accepting and ends every piped connection; waits for the relay's threads.
  void close();

 private:
  LoopbackRelay(DialFunc dial, Duration dialTimeout)
      : dial_(std::move(dial)), timeout_(dialTimeout) {}
  void acceptLoop();
  void pipe(UniqueFd client);

  DialFunc dial_;
  Duration timeout_;
  UniqueFd listener_;
  UniqueFd wakeRead_, wakeWrite_;  // readable once the relay closes
  int port_ = 0;
  CancelFunc cancelDials_;
  Context ctx_;

  std::mutex mu_;
  bool closed_ = false;
  std::thread acceptor_;
  // One thread per piped connection; finished ones are joined when the next one starts.
  struct piped {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<piped> pipes_;
  std::unordered_set<int> open_;
  std::optional<Error> dialError_;  // the sockets of every piped connection still running
};

}  // namespace vantel::db
