// Verified TLS for a SQL Server reached through a tunnel's local relay. The client library
// checks the certificate's name against the address it dials, which through the relay is
// 127.0.0.1; so the relay makes the TLS connection itself: it sends the server a PRELOGIN asking
// for encryption, runs the TLS handshake inside PRELOGIN packets as TDS does, and checks the
// certificate against the CA and the URL's host before anything of the client library reaches
// the server. The library, told to use no encryption, then talks plain TDS to the bridge, whose
// thread carries every byte after its PRELOGIN through the TLS connection.
#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/unique_fd.h"

namespace vantel::db {

// Makes verified TLS with the server on `far` (a fresh connection to it) and returns the end of
// a socket pair that the client library uses as if it were the server. Fails with
// errTLSUntrusted when the certificate is not trusted for `host` (an IP address is checked as
// one) under `caFile`, with errTLSHandshake when the server offers no TLS or the handshake
// fails, and with errNetwork when the server cannot be read; nothing is sent on a failure
// after the bridge's own PRELOGIN and handshake.
[[nodiscard]] Result<UniqueFd> bridgeTDSWithTLS(const Context& ctx, UniqueFd far,
                                                const std::string& host, const std::string& caFile);

}  // namespace vantel::db
