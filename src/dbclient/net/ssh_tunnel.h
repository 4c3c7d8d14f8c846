// The SSH tunnel kind: a chain of up to seven jump hosts and the SSH host, each reached through
// the one before it, run inside the process on libssh. Every database connection is one
// forwarded channel of the last server, handed over as a socketpair end. Settings come from
// the connection's own fields first and the user's SSH configuration second; host keys are
// checked against the OpenSSH known-hosts files, and a key not on file yet stops the
// connection with an error that TrustSSHHostKey turns into a new known-hosts line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/drivers/tunnel.h"

namespace vantel::db {

inline constexpr int kMaxJumpHosts = 7;
// Bytes of a private-key file read; a longer file is cut and will not parse.
inline constexpr std::size_t kSSHKeyFileBytes = 65536;

// The cause of the wrong-passphrase and encrypted-key failures.
inline constexpr ErrorKind errPassphraseNeeded{"SSH key passphrase needed"};

// One SSH server of a chain.
struct sshHop {
  std::string name;  // as the user wrote it, for messages
  std::string addr;  // host:port to reach ("[v6]:port")
  std::string user;
  std::vector<std::string> keys;   // private-key files to try, in order
  std::vector<std::string> known;  // known-hosts files the configuration names
  int keepAlive = 0;               // ServerAliveInterval, 0 when absent
  int missMax = 0;                 // ServerAliveCountMax, 0 when absent
};

class SSHTunnel : public Tunnel {
 public:
  std::string Host;
  std::string Port;
  std::string User;
  std::string KeyFile;
  bool Agent = false;
  std::string Jump;       // "[user@]host[:port]" entries, comma-separated; "none" for none
  int64_t KeepAlive = 0;  // seconds; 0 for the configuration's, else 30
  std::string Passphrase;

  [[nodiscard]] Result<std::shared_ptr<hop>> start(const Context& ctx, std::string_view host,
                                                   std::string_view port) override;
  [[nodiscard]] Status validate() const override;
  [[nodiscard]] std::string via() const override { return " via SSH"; }

  // The jump hops followed by the SSH host's.
  [[nodiscard]] std::vector<sshHop> hops() const;
};

// A hop for an alias or host name, filled from the SSH configuration.
[[nodiscard]] sshHop resolveHop(std::string_view name, std::string_view user,
                                std::string_view port);
// A hop for one "[user@]host[:port]" jump entry.
[[nodiscard]] sshHop parseJump(std::string_view entry);

// Records the host key an errHostKeyNotTrusted failure carries in its known-hosts file.
[[nodiscard]] Status TrustSSHHostKey(const Error& error);

}  // namespace vantel::db
