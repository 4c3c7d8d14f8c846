// The loopback relay against a real TCP server on 127.0.0.1: connections kept apart, a failed
// dial that costs only its own connection, half-closes passed through, and close while data is
// still flowing.
#include "dbclient/core/loopback_relay.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vantel::db {
namespace {

UniqueFd ConnectLoopback(int port) {
  UniqueFd c(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(c.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return UniqueFd();
  return c;
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Everything until the peer ends its sending half (or the connection fails).
std::string ReadToEnd(int fd) {
  std::string out;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

// A server on a free loopback port that runs `serve` on each accepted connection, one thread
// per connection.
class Server {
 public:
  explicit Server(std::function<void(int)> serve) : serve_(std::move(serve)) {
    listener_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listener_.get(), 16), 0);
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] {
      for (;;) {
        UniqueFd c(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!c.valid() || stop_) return;
        workers_.emplace_back([this, fd = std::move(c)]() mutable { serve_(fd.get()); });
      }
    });
  }
  ~Server() {
    stop_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);
    acceptor_.join();
    for (auto& w : workers_) w.join();
  }
  int port() const { return port_; }
  Result<UniqueFd> dial() const {
    UniqueFd fd = ConnectLoopback(port_);
    if (!fd.valid()) return Fail("connect failed");
    return fd;
  }

 private:
  std::function<void(int)> serve_;
  UniqueFd listener_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

// Reads the whole request (until the client half-closes), then answers with it reversed after a
// large block, so the answer is still flowing after the client has stopped sending.
void ReverseAfterEnd(int fd) {
  std::string in = ReadToEnd(fd);
  std::string out(300'000, '.');
  out.append(in.rbegin(), in.rend());
  SendAll(fd, out);
}

TEST(LoopbackRelayTest, ConnectionsStayApartAndAHalfCloseStillGetsTheAnswer) {
  Server server(ReverseAfterEnd);
  auto relay =
      LoopbackRelay::Start([&](const Context&) { return server.dial(); }, std::chrono::seconds(5));
  ASSERT_TRUE(relay.has_value()) << relay.error().message();
  EXPECT_STREQ(LoopbackRelay::host(), "127.0.0.1");
  EXPECT_GT((*relay)->port(), 0);

  UniqueFd a = ConnectLoopback((*relay)->port());
  UniqueFd b = ConnectLoopback((*relay)->port());
  ASSERT_TRUE(a.valid() && b.valid());
  ASSERT_TRUE(SendAll(a.get(), "abc"));
  ASSERT_TRUE(SendAll(b.get(), "12345"));
  ASSERT_TRUE(SendAll(a.get(), "def"));
  ::shutdown(b.get(), SHUT_WR);
  ::shutdown(a.get(), SHUT_WR);
  EXPECT_EQ(ReadToEnd(a.get()), std::string(300'000, '.') + "fedcba");
  EXPECT_EQ(ReadToEnd(b.get()), std::string(300'000, '.') + "54321");
  (*relay)->close();
}

TEST(LoopbackRelayTest, AFailedDialClosesOnlyItsOwnConnection) {
  Server server(ReverseAfterEnd);
  std::atomic<int> dials{0};
  auto relay = LoopbackRelay::Start(
      [&](const Context&) -> Result<UniqueFd> {
        if (++dials == 2) return Fail("route cannot reach the server");
        return server.dial();
      },
      std::chrono::seconds(5));
  ASSERT_TRUE(relay.has_value());
  UniqueFd first = ConnectLoopback((*relay)->port());
  ASSERT_TRUE(SendAll(first.get(), "one"));
  while (dials.load() < 1) std::this_thread::yield();  // the first dial is its own
  // The second connection is accepted and then closed without a byte.
  UniqueFd failed = ConnectLoopback((*relay)->port());
  EXPECT_EQ(ReadToEnd(failed.get()), "");
  // The first goes on, and the next connection is dialled afresh.
  UniqueFd third = ConnectLoopback((*relay)->port());
  ASSERT_TRUE(SendAll(third.get(), "three"));
  ::shutdown(first.get(), SHUT_WR);
  ::shutdown(third.get(), SHUT_WR);
  EXPECT_EQ(ReadToEnd(first.get()), std::string(300'000, '.') + "eno");
  EXPECT_EQ(ReadToEnd(third.get()), std::string(300'000, '.') + "eerht");
  EXPECT_EQ(dials.load(), 3);
}

TEST(LoopbackRelayTest, CloseMidTransferEndsBothSidesAndEveryThread) {
  std::atomic<bool> serverSawEnd{false};
  {
    // The server writes until its connection breaks; the client never reads, so the relay's
    // sends block on a full socket until close cuts them.
    Server server([&](int fd) {
      const std::string block(65'536, 'x');
      while (SendAll(fd, block)) {
      }
      serverSawEnd = true;
    });
    auto relay = LoopbackRelay::Start([&](const Context&) { return server.dial(); },
                                      std::chrono::seconds(5));
    ASSERT_TRUE(relay.has_value());
    UniqueFd c = ConnectLoopback((*relay)->port());
    char b;
    ASSERT_EQ(::recv(c.get(), &b, 1, 0), 1);  // the transfer is running
    (*relay)->close();
    (*relay)->close();  // again: nothing more to do
    // The client's side was cut: after what is still buffered it reads an end or a reset.
    EXPECT_LT(ReadToEnd(c.get()).size(), std::size_t{64} << 20);
  }
  EXPECT_TRUE(serverSawEnd.load());
}

}  // namespace
}  // namespace vantel::db
