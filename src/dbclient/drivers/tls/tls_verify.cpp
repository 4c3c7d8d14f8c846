/*
 * Prepares an OpenSSL client that checks the peer's chain and name, turns handshake failures into
 * tagged errors, and puts time limits on a socket. No network traffic happens here: the caller
 * attaches the transport, runs the handshake and passes a failed one to tlsFailure.
 */
#include "dbclient/drivers/tls/tls_verify.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "dbclient/drivers/connection_errors.h"

namespace vantel::db {

namespace {

std::string opensslError() {
  const unsigned long e = ERR_get_error();
  if (e == 0) return "TLS handshake failed";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

}  // namespace

Result<verifiedTLS> newVerifiedTLS(const std::string& host, const std::string& caFile) {
  // OpenSSL's error queue belongs to the thread, and opensslError takes its oldest entry, so
  // leftovers from earlier calls would otherwise be reported as this failure.
  ERR_clear_error();
  verifiedTLS t;
  t.ctx.reset(SSL_CTX_new(TLS_client_method()));
  if (!t.ctx) return Fail(tagged(errTLSHandshake, Error(opensslError())));
  SSL_CTX_set_min_proto_version(t.ctx.get(), TLS1_2_VERSION);
  if (caFile.empty() || SSL_CTX_load_verify_locations(t.ctx.get(), caFile.c_str(), nullptr) != 1) {
    return Fail(tagged(errTLSUntrusted, Error("CA file " + caFile + ": " + opensslError())));
  }
  SSL_CTX_set_verify(t.ctx.get(), SSL_VERIFY_PEER, nullptr);
  t.ssl.reset(SSL_new(t.ctx.get()));
  if (!t.ssl) return Fail(tagged(errTLSHandshake, Error(opensslError())));
  X509_VERIFY_PARAM* param = SSL_get0_param(t.ssl.get());
  in6_addr ip{};
  // Only the parse result matters; the address bytes in ip are not used.
  const bool literal =
      ::inet_pton(AF_INET, host.c_str(), &ip) == 1 || ::inet_pton(AF_INET6, host.c_str(), &ip) == 1;
  if (literal) {
    X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
  } else {
    // A wildcard must fill its whole label: "*.example.com" can match, "db*.example.com" cannot.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    SSL_set_tlsext_host_name(t.ssl.get(), host.c_str());
  }
  return t;
}

Error tlsFailure(SSL* ssl) {
  // Looked at first, because a rejected certificate also fails the handshake and would otherwise
  // be tagged as a plain handshake error.
  const long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) {
    return tagged(errTLSUntrusted, Error(X509_verify_cert_error_string(verify)));
  }
  return tagged(errTLSHandshake, Error(opensslError()));
}

}  // namespace vantel::db

#include <sys/socket.h>
#include <sys/time.h>

#include "base/context.h"

namespace vantel::db {

void boundByContext(int fd, const Context& ctx) {
  Duration left = std::chrono::seconds(10);
  if (auto d = ctx.Deadline()) {
    // A deadline already past still gives 1 ms: a zero timeout would mean waiting without limit.
    left = std::max<Duration>(*d - ctx.clock()->Steady(), std::chrono::milliseconds(1));
  }
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
  // Splits into whole seconds and the rest: 2,500,000 µs becomes 2 s and 500,000 µs.
  timeval tv{static_cast<time_t>(us / 1'000'000), static_cast<suseconds_t>(us % 1'000'000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace vantel::db
