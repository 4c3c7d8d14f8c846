// One authenticated SSH connection of a route's chain, driven by a thread of its own: libssh
// sessions are not thread-safe, so every channel of the connection is opened and pumped there.
// A forwarded channel reaches the caller as one end of a socketpair (the other end is pumped
// into the channel); a later hop's SSH session runs over such an end too.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/unique_fd.h"

struct ssh_session_struct;

namespace vantel::db {

// A channel-open failure of the SSH server: it could not reach the host and port asked for.
inline constexpr ErrorKind errSSHChannelRefused{"SSH channel open refused"};

class sshClient {
 public:
  // Takes an authenticated blocking session (its transport descriptor owned by libssh) and
  // starts driving it. `onEnd` runs once, on the driver thread, when the connection ends by
  // itself (the server went away or keep-alives went unanswered); never after close.
  static std::unique_ptr<sshClient> Start(ssh_session_struct* session, std::function<void()> onEnd);
  ~sshClient();
  sshClient(const sshClient&) = delete;
  sshClient& operator=(const sshClient&) = delete;

  // A forwarded TCP channel to host:port from the SSH server ("direct-tcpip"), as a connected
  // stream socket. A refusal fails with errSSHChannelRefused; an ended connection with
  // errNetwork; the context's end with its error.
  [[nodiscard]] Result<UniqueFd> openForward(const Context& ctx, const std::string& host, int port);
  // Probes the server with OpenSSH's keep-alive request every `interval`; after `misses`
  // intervals in a row without any answer the connection ends.
  void keepAlive(Duration interval, int misses);
  // Disconnects and ends every channel. Waits for the driver unless called on it.
  void close();
  [[nodiscard]] bool ended() const;

  struct core;

 private:
  explicit sshClient(std::shared_ptr<core> c) : c_(std::move(c)) {}
  std::shared_ptr<core> c_;
  std::thread thread_;
};

}  // namespace vantel::db
