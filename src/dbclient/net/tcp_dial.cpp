/*
 * Splits a dial address, resolves its host and tries the resolved addresses in order until one
 * connects. Sockets start out non-blocking so that the wait for a connection can look at the
 * context between short polls; blocking mode comes back only once the connection stands. Split and
 * lookup failures carry the name-lookup tag, while socket errors go through networkError, which
 * picks the tag from the errno.
 */
#include "dbclient/net/tcp_dial.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "dbclient/drivers/connection_errors.h"

namespace vantel::db {

std::optional<std::pair<std::string, std::string>> splitHostPort(std::string_view s) {
  if (!s.empty() && s.front() == '[') {
    const size_t close = s.find(']');
    // The bracket must be followed directly by a colon: "[::1]:22" has `close` at 4, so the host
    // is the 3 bytes from 1 and the port starts at 6.
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':') {
      return std::nullopt;
    }
    return std::pair{std::string(s.substr(1, close - 1)), std::string(s.substr(close + 2))};
  }
  const size_t colon = s.rfind(':');
  // A bare host with several colons is refused, since "::1:22" does not tell where the host ends.
  if (colon == std::string_view::npos || s.find(':') != colon) return std::nullopt;
  return std::pair{std::string(s.substr(0, colon)), std::string(s.substr(colon + 1))};
}

Error networkError(int err, std::string what) {
  return tagged(networkKind(err), Error(what + ": " + std::strerror(err)));
}

Result<UniqueFd> tcpDial(const Context& ctx, const std::string& addr) {
  auto hp = splitHostPort(addr);
  if (!hp) return Fail(tagged(errNameLookup, Error("bad address " + addr)));
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(hp->first.c_str(), hp->second.c_str(), &hints, &res) != 0 || res == nullptr) {
    return Fail(tagged(errNameLookup, Error("no address for " + hp->first)));
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(res, ::freeaddrinfo);
  int lastErr = ECONNREFUSED;
  for (addrinfo* a = res; a != nullptr; a = a->ai_next) {
    UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) {
      lastErr = errno;
      continue;
    }
    if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
      lastErr = errno;
      continue;
    }
    for (;;) {
      // Checked before each wait of at most 50 ms; an ended context returns at once, without
      // trying the remaining addresses.
      if (Status s = ctx.Err(); !s) return Fail(std::move(s).error());
      pollfd p{fd.get(), POLLOUT, 0};
      if (::poll(&p, 1, 50) > 0) break;
    }
    // A socket also polls as writable when its connection attempt failed, so only SO_ERROR tells
    // success from failure.
    int soErr = 0;
    socklen_t len = sizeof soErr;
    ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &soErr, &len);
    if (soErr != 0) {
      lastErr = soErr;
      continue;
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    // Database round trips are small packets; waiting to coalesce them costs each one a delay.
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
  }
  return Fail(networkError(lastErr, "connecting to " + addr));
}

}  // namespace vantel::db
