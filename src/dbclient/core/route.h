// A route: the one live hop of a Client's tunnel, started on first use and again after the last
// one ended, and the tunnel-ended errors. Shared by the Client and the connections dialled
// through it; every method is thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "dbclient/drivers/tunnel.h"

namespace vantel::db {

[[nodiscard]] Error ssmTunnelEnded();
// "SSH tunnel ended: AWS SSM tunnel ended", matching both kinds.
[[nodiscard]] Error sshTunnelEnded();

// How long explain waits for a hop to end after a lost connection.
inline constexpr Duration kExplainWait = std::chrono::seconds(1);

// The explain step every hop kind shares: a lost connection (connectionLost, or
// errSessionConnectionFailed) becomes a "Database connection" failure with the ended error's
// reason when `waitEnded` reports the hop ended within kExplainWait; anything else and errors
// that already are tunnel-ended come back unchanged. The result matches both `error` and
// `endedError`.
[[nodiscard]] Error hopExplain(Error error, const std::function<bool(Duration)>& waitEnded,
                               const Error& endedError);

class route {
 public:
  route(std::shared_ptr<Tunnel> tunnel, std::string host, std::string port, Duration timeout);
  ~route();
  route(const route&) = delete;
  route& operator=(const route&) = delete;

  // The live hop, started (within the route's timeout) when there is none or it ended; a
  // closed route fails with errSSMTunnelEnded.
  [[nodiscard]] Result<std::shared_ptr<hop>> live(const Context& ctx);
  // live, then dial of that hop: the dial function of the database drivers.
  [[nodiscard]] Result<UniqueFd> dial(const Context& ctx, std::string_view network,
                                      std::string_view address);
  // The error through the last hop's explain; unchanged when no hop was started.
  [[nodiscard]] Error explain(Error error) const;
  // Closes the route for good and its current hop. Waits for a running start.
  void close();

  [[nodiscard]] const std::string& host() const { return host_; }
  [[nodiscard]] const std::string& port() const { return port_; }

 private:
  const std::shared_ptr<Tunnel> tunnel_;
  const std::string host_;
  const std::string port_;
  const Duration timeout_;

  mutable std::mutex mu_;
  std::shared_ptr<hop> current_;
  bool closed_ = false;
};

// explain and close of a route that may be absent (a direct connection).
[[nodiscard]] Error explainRoute(const route* r, Error error);
void closeRoute(route* r);

}  // namespace vantel::db
