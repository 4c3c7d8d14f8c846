// How the messages of an SSH route name one hop of its chain: the address it was reached at,
// the alias the user wrote for it, which hop of the chain it is, and the ssh command that
// meets the same host key in a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dbclient/net/ssh_tunnel.h"

namespace vantel::db {

// "127.0.0.1:2222" for the one hop of a direct route, "jump1 at 127.0.0.1:2222" when an alias
// reached it; in a chain followed by " (jump host 1 of 2)" or " (SSH host, after 2 jump hosts)".
[[nodiscard]] std::string hopLabel(const std::vector<sshHop>& chain, std::size_t i);

// The ssh command that reaches hop `i` as the route does: "ssh jump1", "ssh -p 2222 127.0.0.1",
// with "-J" and the hops before it in a chain.
[[nodiscard]] std::string hopCommand(const std::vector<sshHop>& chain, std::size_t i);

}  // namespace vantel::db
