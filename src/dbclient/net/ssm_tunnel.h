// The AWS SSM tunnel kind: the aws program opens a Systems Manager port-forwarding session
// whose local port reaches the database host through a managed instance. One running aws
// process is one hop; the route starts a new one after it ends.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/drivers/tunnel.h"

namespace vantel::db {

// How long the plugin may take to accept connections once it reported its port, and how long
// a closed aws process may take to end before its group is killed.
inline constexpr std::chrono::seconds kSSMReadyWait{3};
inline constexpr std::chrono::seconds kSSMCloseWait{3};
// Bytes of the process's output kept for the failure message, and the longest line read.
inline constexpr std::size_t kSSMOutputLimit = 16'384;

class SSMTunnel : public Tunnel {
 public:
  std::string Profile;  // empty: the aws program's default
  std::string Region;   // empty: the profile's
  std::string Target;   // managed instance ID

  [[nodiscard]] Result<std::shared_ptr<hop>> start(const Context& ctx, std::string_view host,
                                                   std::string_view port) override;
  [[nodiscard]] Status validate() const override;
  [[nodiscard]] std::string via() const override { return " via AWS SSM"; }
};

// Starts "aws ssm start-session" forwarding to host:port and returns once the plugin accepts
// connections on its local port. The process outlives `ctx`, which bounds only the start.
[[nodiscard]] Result<std::shared_ptr<hop>> startTunnel(const Context& ctx, std::string_view profile,
                                                       std::string_view region,
                                                       std::string_view target,
                                                       std::string_view host,
                                                       std::string_view port);

}  // namespace vantel::db
