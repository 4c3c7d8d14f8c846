#include "dbclient/core/loopback_relay.h"

#include <utility>
#include "base/thread.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vantel::db {

namespace {

enum class step : uint8_t { more, ended, failed };

// Copies what `from` has to `to`: `ended` when `from` reached its end, `failed` when either side
// failed.
step forward(int from, int to) {
  char buf[64 * 1024];
  const ssize_t n = ::recv(from, buf, sizeof buf, 0);
  if (n == 0) return step::ended;
  if (n < 0) return errno == EINTR || errno == EAGAIN ? step::more : step::failed;
  for (ssize_t off = 0; off < n;) {
    const ssize_t w = ::send(to, buf + off, static_cast<size_t>(n - off), MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return step::failed;
    }
    off += w;
  }
  return step::more;
}

Error sysError(const char* what) { return Error(std::string(what) + ": " + std::strerror(errno)); }

}  // namespace

Result<std::unique_ptr<LoopbackRelay>> LoopbackRelay::Start(DialFunc dial, Duration dialTimeout) {
  std::unique_ptr<LoopbackRelay> r(new LoopbackRelay(std::move(dial), dialTimeout));
  r->listener_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!r->listener_.valid()) return Fail(sysError("relay socket"));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(r->listener_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(r->listener_.get(), 64) != 0 ||
      ::getsockname(r->listener_.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return Fail(sysError("relay listener"));
  }
  r->port_ = ntohs(addr.sin_port);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Fail(sysError("relay pipe"));
  r->wakeRead_.Reset(fds[0]);
  r->wakeWrite_.Reset(fds[1]);
  auto [ctx, cancel] = WithCancel(Context::Background());
  r->ctx_ = ctx;
  r->cancelDials_ = cancel;
  r->acceptor_ = startThread("relay accept", [p = r.get()] { p->acceptLoop(); });
  return r;
}

LoopbackRelay::~LoopbackRelay() { close(); }

void LoopbackRelay::close() {
  std::vector<piped> pipes;
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
    if (cancelDials_) cancelDials_();
    if (wakeWrite_.valid()) wakeWrite_.Reset();  // every poller sees the hang-up
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard lock(mu_);
    pipes.swap(pipes_);
  }
  for (auto& p : pipes) p.thread.join();
}

void LoopbackRelay::acceptLoop() {
  for (;;) {
    pollfd p[2] = {{listener_.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents != 0) return;
    if ((p[0].revents & POLLIN) == 0) continue;
    UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid()) continue;
    std::lock_guard lock(mu_);
    if (closed_) return;
    std::erase_if(pipes_, [](piped& p) {
      if (!p.done->load()) return false;
      p.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread t = startThread("relay pipe", [this, done, c = std::move(client)]() mutable {
      pipe(std::move(c));
      done->store(true);
    });
    pipes_.push_back({std::move(t), std::move(done)});
  }
}

std::optional<Error> LoopbackRelay::takeDialError() {
  std::lock_guard lock(mu_);
  return std::exchange(dialError_, std::nullopt);
}

void LoopbackRelay::pipe(UniqueFd client) {
  auto [ctx, cancel] = WithTimeout(ctx_, timeout_);
  auto far = dial_(ctx);
  cancel();
  // A failed dial drops the client's connection: its library reports a closed connection, and
  // the dial's own reason waits for the caller in takeDialError.
  if (!far) {
    std::lock_guard lock(mu_);
    dialError_ = std::move(far).error();
    return;
  }
  const int one = 1;
  ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::setsockopt(far->get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  {
    // close() shuts these down, which also wakes a send blocked on a peer that stopped reading.
    std::lock_guard lock(mu_);
    if (closed_) return;
    open_.insert(client.get());
    open_.insert(far->get());
  }
  // Each direction ends on its own: the end of one side's data is passed on as a half-close, so
  // a client that has finished sending still receives the rest of the answer. Both sockets go
  // when both directions have ended, or at once when either fails.
  bool up = true;    // client -> far
  bool down = true;  // far -> client
  while (up || down) {
    pollfd p[3] = {{up ? client.get() : -1, POLLIN, 0},
                   {down ? far->get() : -1, POLLIN, 0},
                   {wakeRead_.get(), POLLIN, 0}};
    if (::poll(p, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[2].revents != 0) break;
    if (up && p[0].revents != 0) {
      const step s = forward(client.get(), far->get());
      if (s == step::failed) break;
      if (s == step::ended) {
        ::shutdown(far->get(), SHUT_WR);
        up = false;
      }
    }
    if (down && p[1].revents != 0) {
      const step s = forward(far->get(), client.get());
      if (s == step::failed) break;
      if (s == step::ended) {
        ::shutdown(client.get(), SHUT_WR);
        down = false;
      }
    }
  }
  {
    std::lock_guard lock(mu_);
    open_.erase(client.get());
    open_.erase(far->get());
  }
  ::shutdown(client.get(), SHUT_RDWR);
  ::shutdown(far->get(), SHUT_RDWR);
}

}  // namespace vantel::db
