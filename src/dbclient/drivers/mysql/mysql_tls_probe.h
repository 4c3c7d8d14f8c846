// Verified TLS for a MySQL or MariaDB server reached through a tunnel's local relay. The client
// library checks the certificate's name against the address it dials, which through the relay
// is 127.0.0.1. So, before the library connects, a probe connection through the same relay
// asks the server for TLS and checks its certificate against the CA and the URL's host; the
// library then connects with that certificate's fingerprint pinned in place of its own name
// check, and no credential goes out before both checks passed.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"

namespace vantel::db {

// Connects to 127.0.0.1:`relayPort`, reads the server's greeting, asks for TLS and completes
// the handshake, verifying the chain against `caFile` (empty: `systemBundle`) and the name
// against `host` (an IP address is checked as one). Returns the certificate's SHA-1
// fingerprint in 40 lower-case hex digits, the form the client library pins. Fails with
// errTLSUntrusted when the certificate is not trusted for `host`, with errTLSHandshake when the
// server offers no TLS or the handshake fails, and with the network error when the relay cannot be
// read.
[[nodiscard]] Result<std::string> probeMySQLCertificate(const Context& ctx, int relayPort,
                                                        const std::string& host,
                                                        const std::string& caFile,
                                                        const std::string& systemBundle);

}  // namespace vantel::db
