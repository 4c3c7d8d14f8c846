// Plain TCP connections for the tunnel kinds: an SSH server, a jump host, or the local port an
// AWS SSM session listens on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/context.h"
#include "base/error.h"
#include "base/unique_fd.h"

namespace vantel::db {

// "host:port" or "[v6]:port" split into the bare host and the port.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> splitHostPort(std::string_view s);

// A socket errno as a tagged network failure, `what` naming the attempt.
[[nodiscard]] Error networkError(int err, std::string what);

// A TCP connection to "host:port" within the context, each address of the host tried in turn;
// blocking once connected, with Nagle's delay off.
[[nodiscard]] Result<UniqueFd> tcpDial(const Context& ctx, const std::string& addr);

}  // namespace vantel::db
