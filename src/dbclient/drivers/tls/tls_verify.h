// The client side of a TLS connection that the relay makes itself: the chain checked against a
// CA file and the certificate's name against the database host of the connection URL.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "base/error.h"

namespace vantel::db {

struct verifiedTLS {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx{nullptr, &SSL_CTX_free};
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl{nullptr, &SSL_free};
};

// A TLS 1.2+ client that verifies the peer against `caFile` and `host` (an IP address is
// checked as one; a name is also sent as the server name). errTLSUntrusted when the CA file
// cannot be loaded.
[[nodiscard]] Result<verifiedTLS> newVerifiedTLS(const std::string& host,
                                                 const std::string& caFile);

// The failure of a handshake on `ssl`: errTLSUntrusted with the verification's text when the
// certificate was not trusted, else errTLSHandshake with OpenSSL's text.
[[nodiscard]] Error tlsFailure(SSL* ssl);

}  // namespace vantel::db

namespace vantel {
class Context;
}

namespace vantel::db {

// Bounds every blocking read and write on `fd` by what is left of `ctx`'s time (10 s without a
// deadline).
void boundByContext(int fd, const Context& ctx);

}  // namespace vantel::db
