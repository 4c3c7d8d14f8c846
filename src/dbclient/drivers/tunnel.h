// The tunnel seam: a Tunnel holds one tunnel kind's settings and starts hops; a hop is one
// running instance that opens byte-stream connections to the database host and port it was
// started for. The SSH and AWS SSM kinds implement these; tests use a plain TCP forwarder.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/unique_fd.h"

namespace vantel::db {

// A closed route, or an AWS SSM hop whose process ended; also the general tunnel-ended error.
inline constexpr ErrorKind errSSMTunnelEnded{"AWS SSM tunnel ended"};
// An SSH hop that ended; its errors also carry errSSMTunnelEnded (see sshTunnelEnded).
inline constexpr ErrorKind errSSHTunnelEnded{"SSH tunnel ended: AWS SSM tunnel ended"};

// One running tunnel instance. Every method is safe from any thread at any time.
class hop {
 public:
  virtual ~hop() = default;
  // Ends the instance; calling it again does nothing.
  virtual void close() = 0;
  // A new connection (a connected stream socket) to the far end the hop was started for; the
  // network name and the address are ignored.
  [[nodiscard]] virtual Result<UniqueFd> dial(const Context& ctx, std::string_view network,
                                              std::string_view address) = 0;
  // True once the instance has ended; never blocks.
  [[nodiscard]] virtual bool ended() const = 0;
  // A lost-connection error replaced by the tunnel-ended failure once the instance has ended
  // (see hopExplain).
  [[nodiscard]] virtual Error explain(Error error) = 0;
};

// A tunnel kind's settings. Shared by the Config and the route made from it.
class Tunnel {
 public:
  virtual ~Tunnel() = default;
  // Brings up a new hop to host:port within `ctx`.
  [[nodiscard]] virtual Result<std::shared_ptr<hop>> start(const Context& ctx,
                                                           std::string_view host,
                                                           std::string_view port) = 0;
  // Checks the settings; the error text is shown unchanged.
  [[nodiscard]] virtual Status validate() const = 0;
  // The suffix of the connection's display name (" via SSH", " via AWS SSM").
  [[nodiscard]] virtual std::string via() const = 0;
};

}  // namespace vantel::db
