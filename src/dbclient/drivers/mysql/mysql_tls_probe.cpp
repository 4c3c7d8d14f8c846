/*
 * Fetches the SHA-1 fingerprint of a MySQL server's certificate through a relay on the loopback
 * address. It speaks just enough of the plaintext protocol to reach TLS: read the greeting, check
 * that TLS is offered, send the SSL request, then run the handshake on the same socket. The
 * fingerprint is returned only after the certificate has passed verification, and no login is
 * sent.
 */
#include "dbclient/drivers/mysql/mysql_tls_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "base/no_sigpipe.h"
#include "base/unique_fd.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/tls/tls_verify.h"

namespace vantel::db {

namespace {

constexpr uint32_t kClientSSL = 0x00000800;
constexpr uint32_t kClientProtocol41 = 0x00000200;
constexpr uint32_t kClientSecureConnection = 0x00008000;
constexpr uint32_t kClientLongPassword = 0x00000001;

// Reads errno, so call it directly after the failing call.
Error network(const std::string& what) {
  return tagged(errNetwork, Error(what + ": " + std::strerror(errno)));
}

// Reads exactly n bytes, since recv may return fewer and the TLS layer later reads from the same
// socket.
Status readFull(int fd, unsigned char* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::recv(fd, buf + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // An orderly close leaves errno unset, so one is supplied for the message.
      if (r == 0) errno = ECONNRESET;
      return Fail(network("reading the server greeting"));
    }
    got += static_cast<size_t>(r);
  }
  return Ok();
}

}  // namespace

// The host is used only for certificate verification; the connection itself goes to relayPort.
Result<std::string> probeMySQLCertificate(const Context& ctx, int relayPort,
                                          const std::string& host, const std::string& caFile,
                                          const std::string& systemBundle) {
  // The TLS handshake writes through the socket itself: a server that closes meanwhile gives
  // EPIPE, not SIGPIPE.
  ScopedNoSigpipe quiet;
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return Fail(network("socket"));
  boundByContext(fd.get(), ctx);
  sockaddr_in a{};
  a.sin_family = AF_INET;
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
  // The length is little-endian: bytes 4a 00 00 mean 74.
  const size_t len = head[0] | (head[1] << 8) | (head[2] << 16);
  std::string greeting(len, '\0');
  VANTEL_TRY_STATUS(
      readFull(fd.get(), reinterpret_cast<unsigned char*>(greeting.data()), greeting.size()));
  // A server refusing the connection sends an error packet here instead, whose first byte is not
  // 10.
  if (greeting.empty() || greeting[0] != 10) {
    return Fail(tagged(errTLSHandshake, Error("the server sent no MySQL greeting")));
  }
  const size_t nul = greeting.find('\0', 1);
  // With a six-character version the NUL is at 7, so the flags start at 7 + 1 + 4 + 8 + 1 = 21 and
  // the greeting needs 23 bytes.
  const size_t capsAt = nul == std::string::npos ? std::string::npos : nul + 1 + 4 + 8 + 1;
  if (capsAt == std::string::npos || capsAt + 2 > greeting.size()) {
    return Fail(tagged(errTLSHandshake, Error("the server's greeting is cut short")));
  }
  // Without the casts a byte of 0x80 or more could sign-extend and set unrelated flags. The TLS
  // flag lies in these lower two bytes.
  const uint32_t caps = static_cast<unsigned char>(greeting[capsAt]) |
                        (static_cast<unsigned char>(greeting[capsAt + 1]) << 8);
  if ((caps & kClientSSL) == 0) {
    return Fail(tagged(errTLSHandshake, Error("the server does not offer TLS")));
  }

  // The SSL request: capability flags, the largest packet, the character set, 23 zero bytes.
  std::array<unsigned char, 4 + 32> req{};
  // The payload is 4 + 4 + 1 + 23 = 32 bytes, and its sequence number follows the greeting's 0.
  req[0] = 32;
  req[3] = 1;
  const uint32_t mine =
      kClientSSL | kClientProtocol41 | kClientSecureConnection | kClientLongPassword;
  // Little-endian again: 0x8a01 goes out as 01 8a 00 00.
  for (int i = 0; i < 4; ++i) req[4 + i] = static_cast<unsigned char>(mine >> (8 * i));
  req[8 + 3] = 1;  // 16 MiB packets
  req[12] = 45;    // utf8mb4
  if (::send(fd.get(), req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
    return Fail(network("asking the server for TLS"));
  }

  // Declared after fd, so the TLS objects are destroyed before the socket closes; SSL_set_fd does
  // not take ownership of it.
  VANTEL_TRY(verifiedTLS tls, newVerifiedTLS(host, caFile.empty() ? systemBundle : caFile));
  SSL* ssl = tls.ssl.get();
  SSL_set_fd(ssl, fd.get());
  if (SSL_connect(ssl) != 1) return Fail(tlsFailure(ssl));
  std::unique_ptr<X509, decltype(&X509_free)> cert(SSL_get1_peer_certificate(ssl), &X509_free);
  // The null test is needed because OpenSSL also reports X509_V_OK when the peer sent no
  // certificate.
  if (!cert || SSL_get_verify_result(ssl) != X509_V_OK) {
    return Fail(tagged(errTLSUntrusted, Error("the server showed no trusted certificate")));
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int mdLen = 0;
  if (X509_digest(cert.get(), EVP_sha1(), md, &mdLen) != 1) {
    return Fail(tagged(errTLSHandshake, Error("the certificate's fingerprint cannot be taken")));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string fp;
  // Two lowercase digits per byte, high half first, so the 20-byte digest becomes 40 characters
  // without separators.
  for (unsigned int i = 0; i < mdLen; ++i) {
    fp.push_back(kHex[md[i] >> 4]);
    fp.push_back(kHex[md[i] & 15]);
  }
  return fp;
}

}  // namespace vantel::db
