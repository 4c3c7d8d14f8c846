/*
 * Fetches the certificate of a MySQL server through a local relay port, verifies it and returns
 * its fingerprint. One blocking socket first carries plain MySQL bytes: the greeting is read, its
 * TLS flag is checked and a short request switches the connection over. OpenSSL then runs the
 * handshake on the same socket, checking the chain and the host. No login follows, and the socket
 * closes on return. Failures are tagged as network, handshake or untrusted certificate, so a
 * caller can tell them apart.
 */
#include "dbclient/net/mysql_tls_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "base/unique_fd.h"
#include "dbclient/core/connection_errors.h"

namespace vantel::db {

namespace {

constexpr uint32_t kClientSSL = 0x00000800;
constexpr uint32_t kClientProtocol41 = 0x00000200;
constexpr uint32_t kClientSecureConnection = 0x00008000;
constexpr uint32_t kClientLongPassword = 0x00000001;

Error network(const std::string& what) {
  return tagged(errNetwork, Error(what + ": " + std::strerror(errno)));
}

Status readFull(int fd, unsigned char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::recv(fd, buf + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // A close by the peer does not set errno, so a fitting code is put there for network() to
      // print.
      if (r == 0) errno = ECONNRESET;
      return Fail(network("reading the server greeting"));
    }
    got += static_cast<size_t>(r);
  }
  return Ok();
}

// Takes the oldest entry of this thread's OpenSSL error queue; an empty queue gives the general
// text.
std::string opensslError() {
  const unsigned long e = ERR_get_error();
  if (e == 0) return "TLS handshake failed";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

}  // namespace

Result<std::string> probeMySQLCertificate(const Context& ctx, int relayPort,
                                          const std::string& host, const std::string& caFile,
                                          const std::string& systemBundle) {
  // Entries left by earlier OpenSSL work on this thread would otherwise turn up in opensslError().
  ERR_clear_error();
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return Fail(network("socket"));
  // Blocking reads and writes, each bounded by what is left of the context's time.
  Duration left = std::chrono::seconds(10);
  // A deadline already past still gives 1 ms, because a zero timeval would switch the socket
  // timeout off.
  if (auto d = ctx.Deadline()) {
    left = std::max<Duration>(*d - ctx.clock()->Steady(), std::chrono::milliseconds(1));
  }
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
  timeval tv{static_cast<time_t>(us / 1'000'000), static_cast<suseconds_t>(us % 1'000'000)};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The connection goes to the relay on this machine; host serves only for the certificate check
  // and the server name sent in the handshake.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(relayPort));
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    return Fail(network("connecting to the tunnel relay"));
  }

  // The greeting: a 3-byte length, a sequence byte, then protocol version 10, the server
  // version (NUL-terminated), a 4-byte thread id, 8 bytes of scramble, a filler byte and the
  // lower two bytes of the capability flags.
  std::array<unsigned char, 4> head{};
  VANTEL_TRY_STATUS(readFull(fd.get(), head.data(), head.size()));
  // Little-endian: bytes 4a 00 00 give 74. Three bytes keep the length, and so the allocation
  // below, under 16 MiB.
  const size_t len = head[0] | (head[1] << 8) | (head[2] << 16);
  std::string greeting(len, '\0');
  VANTEL_TRY_STATUS(
      readFull(fd.get(), reinterpret_cast<unsigned char*>(greeting.data()), greeting.size()));
  if (greeting.empty() || greeting[0] != 10) {
    return Fail(tagged(errTLSHandshake, Error("the server sent no MySQL greeting")));
  }
  const size_t nul = greeting.find('\0', 1);
  // With version 8.0.36 the text fills bytes 1 to 6 and its NUL is byte 7, so the flags start at 7
  // + 1 + 4 + 8 + 1 = 21 and the greeting needs at least 23 bytes.
  const size_t capsAt = nul == std::string::npos ? std::string::npos : nul + 1 + 4 + 8 + 1;
  if (capsAt == std::string::npos || capsAt + 2 > greeting.size()) {
    return Fail(tagged(errTLSHandshake, Error("the server's greeting is cut short")));
  }
  const uint32_t caps = static_cast<unsigned char>(greeting[capsAt]) |
                        (static_cast<unsigned char>(greeting[capsAt + 1]) << 8);
  // kClientSSL lies in the lower 16 bits, so the two bytes read above are enough.
  if ((caps & kClientSSL) == 0) {
    return Fail(tagged(errTLSHandshake, Error("the server does not offer TLS")));
  }

  // The SSL request: capability flags, the largest packet, the character set, 23 zero bytes.
  std::array<unsigned char, 4 + 32> req{};
  req[0] = 32;
  // The sequence number is 1 because this packet answers the greeting.
  req[3] = 1;
  const uint32_t mine =
      kClientSSL | kClientProtocol41 | kClientSecureConnection | kClientLongPassword;
  // Least significant byte first: 0x8a01 goes out as 01 8a 00 00.
  for (int i = 0; i < 4; ++i) req[4 + i] = static_cast<unsigned char>(mine >> (8 * i));
  req[8 + 3] = 1;  // 16 MiB packets
  req[12] = 45;    // utf8mb4
  if (::send(fd.get(), req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
    return Fail(network("asking the server for TLS"));
  }

  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> tls(SSL_CTX_new(TLS_client_method()),
                                                        &SSL_CTX_free);
  if (!tls) return Fail(tagged(errTLSHandshake, Error(opensslError())));
  SSL_CTX_set_min_proto_version(tls.get(), TLS1_2_VERSION);
  const std::string& ca = caFile.empty() ? systemBundle : caFile;
  // With neither file given there is nothing to verify against, so the probe fails here instead of
  // going on unverified.
  if (ca.empty() || SSL_CTX_load_verify_locations(tls.get(), ca.c_str(), nullptr) != 1) {
    return Fail(tagged(errTLSUntrusted, Error("CA file " + ca + ": " + opensslError())));
  }
  SSL_CTX_set_verify(tls.get(), SSL_VERIFY_PEER, nullptr);
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(tls.get()), &SSL_free);
  if (!ssl) return Fail(tagged(errTLSHandshake, Error(opensslError())));
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl.get());
  in6_addr ip{};
  const bool literal =
      ::inet_pton(AF_INET, host.c_str(), &ip) == 1 || ::inet_pton(AF_INET6, host.c_str(), &ip) == 1;
  // An address is compared with the certificate's IP entries. Only a name is also sent as SNI,
  // which is not defined for address literals.
  if (literal) {
    X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
  } else {
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    SSL_set_tlsext_host_name(ssl.get(), host.c_str());
  }
  SSL_set_fd(ssl.get(), fd.get());
  // A rejected certificate also makes SSL_connect fail, so the verify result is asked first to
  // tell it from a handshake that broke for another reason.
  if (SSL_connect(ssl.get()) != 1) {
    const long verify = SSL_get_verify_result(ssl.get());
    if (verify != X509_V_OK) {
      return Fail(tagged(errTLSUntrusted, Error(X509_verify_cert_error_string(verify))));
    }
    return Fail(tagged(errTLSHandshake, Error(opensslError())));
  }
  std::unique_ptr<X509, decltype(&X509_free)> cert(SSL_get1_peer_certificate(ssl.get()),
                                                   &X509_free);
  if (!cert || SSL_get_verify_result(ssl.get()) != X509_V_OK) {
    return Fail(tagged(errTLSUntrusted, Error("the server showed no trusted certificate")));
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLen = 0;
  if (X509_digest(cert.get(), EVP_sha1(), md, &mdLen) != 1) {
    return Fail(tagged(errTLSHandshake, Error(opensslError())));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string fp;
  // SHA-1 gives 20 bytes, so fp has 40 lowercase digits and no separators; byte 0xaf becomes af.
  for (unsigned int i = 0; i < mdLen; ++i) {
    fp.push_back(kHex[md[i] >> 4]);
    fp.push_back(kHex[md[i] & 15]);
  }
  return fp;
}

}  // namespace vantel::db
