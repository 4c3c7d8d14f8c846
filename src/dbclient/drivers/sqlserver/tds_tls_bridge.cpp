#include "dbclient/drivers/sqlserver/tds_tls_bridge.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "base/no_sigpipe.h"
#include "base/thread.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/tls/tls_verify.h"

namespace vantel::db {

namespace {

constexpr unsigned char kPrelogin = 0x12;
constexpr unsigned char kReply = 0x04;
constexpr unsigned char kEndOfMessage = 0x01;
constexpr unsigned char kOptEncryption = 0x01;
constexpr unsigned char kEncryptOn = 0x01;
constexpr unsigned char kEncryptNotSupported = 0x02;
constexpr size_t kHeader = 8;
constexpr size_t kPacket = 4096;

Error network(const char* what) {
  return tagged(errNetwork, Error(std::string(what) + ": " + std::strerror(errno)));
}

bool sendAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool recvAll(int fd, char* data, size_t n) {
  while (n > 0) {
    const ssize_t r = ::recv(fd, data, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = ECONNRESET;
      return false;
    }
    data += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// Sends `payload` as one TDS message of packets of type `type`.
bool sendMessage(int fd, unsigned char type, std::string_view payload) {
  unsigned char id = 1;
  do {
    const size_t n = std::min(payload.size(), kPacket - kHeader);
    const bool last = n == payload.size();
    const size_t len = n + kHeader;
    const char head[kHeader] = {static_cast<char>(type),
                                static_cast<char>(last ? kEndOfMessage : 0),
                                static_cast<char>(len >> 8),
                                static_cast<char>(len & 0xff),
                                0,
                                0,
                                static_cast<char>(id++),
                                0};
    if (!sendAll(fd, head, kHeader) || !sendAll(fd, payload.data(), n)) return false;
    payload.remove_prefix(n);
  } while (!payload.empty());
  return true;
}

// Reads one TDS message (packets up to the end-of-message flag); its payload, or false.
bool readMessage(int fd, std::string& payload, unsigned char* type = nullptr) {
  payload.clear();
  for (;;) {
    unsigned char head[kHeader];
    if (!recvAll(fd, reinterpret_cast<char*>(head), kHeader)) return false;
    const size_t len = (size_t{head[2]} << 8) | head[3];
    if (len < kHeader || payload.size() + len > (size_t{1} << 20)) {
      errno = EPROTO;
      return false;
    }
    if (type != nullptr) *type = head[0];
    const size_t at = payload.size();
    payload.resize(at + len - kHeader);
    if (!recvAll(fd, payload.data() + at, len - kHeader)) return false;
    if (head[1] & kEndOfMessage) return true;
  }
}

// The offset of the ENCRYPTION option's byte in a PRELOGIN payload, or npos.
size_t encryptionAt(const std::string& p) {
  for (size_t i = 0; i + 5 <= p.size() && static_cast<unsigned char>(p[i]) != 0xff; i += 5) {
    if (static_cast<unsigned char>(p[i]) != kOptEncryption) continue;
    const size_t off =
        (size_t{static_cast<unsigned char>(p[i + 1])} << 8) | static_cast<unsigned char>(p[i + 2]);
    const size_t len =
        (size_t{static_cast<unsigned char>(p[i + 3])} << 8) | static_cast<unsigned char>(p[i + 4]);
    return len >= 1 && off < p.size() ? off : std::string::npos;
  }
  return std::string::npos;
}

// The bridge's own PRELOGIN: VERSION and ENCRYPTION on.
std::string prelogin() {
  std::string p;
  auto option = [&p](unsigned char token, uint16_t off, uint16_t len) {
    p.push_back(static_cast<char>(token));
    p.push_back(static_cast<char>(off >> 8));
    p.push_back(static_cast<char>(off & 0xff));
    p.push_back(static_cast<char>(len >> 8));
    p.push_back(static_cast<char>(len & 0xff));
  };
  option(0x00, 11, 6);
  option(kOptEncryption, 17, 1);
  p.push_back(static_cast<char>(0xff));
  p.append("\x0c\x00\x00\x00\x00\x00", 6);  // client version, not checked by servers
  p.push_back(static_cast<char>(kEncryptOn));
  return p;
}

// Moves what the TLS engine wrote to the memory BIO into PRELOGIN packets on `fd`.
bool flushHandshake(BIO* out, int fd) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(out, &data);
  if (n <= 0) return true;
  const bool ok = sendMessage(fd, kPrelogin, std::string_view(data, static_cast<size_t>(n)));
  (void)BIO_reset(out);
  return ok;
}

// Carries bytes between the client library's plain end and the TLS connection until either
// side ends.
struct bridge {
  verifiedTLS tls;
  UniqueFd far;
  UniqueFd plain;
  std::string serverPrelogin;

  // Waits until `fd` is ready for `events`, or the plain end hangs up.
  bool wait(short events) {
    pollfd p[2] = {{far.get(), events, 0}, {plain.get(), 0, 0}};
    return ::poll(p, 2, -1) > 0 && (p[1].revents & (POLLHUP | POLLERR)) == 0;
  }

  bool writeTLS(const char* data, size_t n) {
    while (n > 0) {
      const int w = SSL_write(tls.ssl.get(), data, static_cast<int>(n));
      if (w > 0) {
        data += w;
        n -= static_cast<size_t>(w);
        continue;
      }
      const int e = SSL_get_error(tls.ssl.get(), w);
      if (e == SSL_ERROR_WANT_WRITE && wait(POLLOUT)) continue;
      if (e == SSL_ERROR_WANT_READ && wait(POLLIN)) continue;
      return false;
    }
    return true;
  }

  // Passes on what TLS has decrypted; false once the server's side ended.
  bool readTLS() {
    char buf[16384];
    for (;;) {
      const int r = SSL_read(tls.ssl.get(), buf, sizeof buf);
      if (r > 0) {
        if (!sendAll(plain.get(), buf, static_cast<size_t>(r))) return false;
        continue;
      }
      const int e = SSL_get_error(tls.ssl.get(), r);
      return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE;
    }
  }

  void run() {
    // The library's PRELOGIN is answered with the server's, encryption marked unsupported:
    // the bridge already encrypts everything.
    std::string mine;
    if (!readMessage(plain.get(), mine)) return;
    std::string answer = serverPrelogin;
    if (size_t at = encryptionAt(answer); at != std::string::npos) {
      answer[at] = static_cast<char>(kEncryptNotSupported);
    }
    if (!sendMessage(plain.get(), kReply, answer)) return;
    char buf[16384];
    for (;;) {
      if (SSL_pending(tls.ssl.get()) > 0 && !readTLS()) break;
      pollfd p[2] = {{plain.get(), POLLIN, 0}, {far.get(), POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (p[1].revents != 0 && !readTLS()) break;
      if (p[0].revents != 0) {
        const ssize_t n = ::recv(plain.get(), buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !writeTLS(buf, static_cast<size_t>(n))) break;
      }
    }
    ::shutdown(plain.get(), SHUT_RDWR);
    ::shutdown(far.get(), SHUT_RDWR);
  }
};

}  // namespace

Result<UniqueFd> bridgeTDSWithTLS(const Context& ctx, UniqueFd far, const std::string& host,
                                  const std::string& caFile) {
  auto b = std::make_unique<bridge>();
  VANTEL_TRY(b->tls, newVerifiedTLS(host, caFile));
  b->far = std::move(far);
  const int fd = b->far.get();
  boundByContext(fd, ctx);
  if (!sendMessage(fd, kPrelogin, prelogin())) return Fail(network("sending PRELOGIN"));
  if (!readMessage(fd, b->serverPrelogin)) return Fail(network("reading the PRELOGIN answer"));
  const size_t at = encryptionAt(b->serverPrelogin);
  if (at == std::string::npos ||
      static_cast<unsigned char>(b->serverPrelogin[at]) == kEncryptNotSupported) {
    return Fail(tagged(errTLSHandshake, Error("the server does not offer TLS")));
  }

  // The handshake travels inside PRELOGIN packets: memory BIOs stand between TLS and the wire.
  SSL* ssl = b->tls.ssl.get();
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  SSL_set_bio(ssl, in, out);
  SSL_set_connect_state(ssl);
  for (;;) {
    const int rc = SSL_do_handshake(ssl);
    if (!flushHandshake(out, fd)) return Fail(network("sending the TLS handshake"));
    if (rc == 1) break;
    if (SSL_get_error(ssl, rc) != SSL_ERROR_WANT_READ) return Fail(tlsFailure(ssl));
    std::string msg;
    if (!readMessage(fd, msg)) return Fail(network("reading the TLS handshake"));
    BIO_write(in, msg.data(), static_cast<int>(msg.size()));
  }
  if (SSL_get_verify_result(ssl) != X509_V_OK) return Fail(tlsFailure(ssl));
  // From here on TLS records go straight over the connection.
  BIO* sock = BIO_new_socket(fd, BIO_NOCLOSE);
  SSL_set_bio(ssl, sock, sock);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return Fail(network("socketpair"));
  }
  UniqueFd mine(pair[0]);
  b->plain.Reset(pair[1]);
  // The thread owns the bridge; it ends when either side closes (the relay closes its end
  // when the client library's connection or the relay itself ends).
  // TLS records leave through OpenSSL's socket BIO, whose write(2) to a server that has gone
  // away must fail with EPIPE rather than raise SIGPIPE; the bridge is freed under the guard
  // too, since its shutdown writes as well.
  startThread("tds tls bridge", [b = std::move(b)]() mutable {
    ScopedNoSigpipe quiet;
    b->run();
    b.reset();
  }).detach();
  return mine;
}

}  // namespace vantel::db
