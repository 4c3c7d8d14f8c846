// Routes over a test hop that forwards to a local echo server: one start for concurrent dials,
// a new hop after the last one ended, failed starts, closing, explain, and the loopback relay.
#include "dbclient/core/route.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <future>
#include <thread>

#include "dbclient/core/loopback_relay.h"
#include "test_hop.h"

namespace vantel::db {
namespace {

using testing::ForwardTunnel;

// Echoes every byte back on each connection until the server goes.
class EchoServer {
 public:
  // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname then reads
  // back. The thread starts last because run() uses the listening socket from its first step.
  EchoServer() {
    fd_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd_.get(), 16), 0);
    ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  // The accept thread is joined before conns_ is walked, because run() appends to that vector.
  // Each connection thread sees stop_ at its next idle poll, within about 50 ms.
  ~EchoServer() {
    stop_ = true;
    ::shutdown(fd_.get(), SHUT_RDWR);
    thread_.join();
    for (auto& t : conns_) t.join();
  }
  int port() const { return port_; }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_.get(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept(fd_.get(), nullptr, nullptr);
      if (c < 0) continue;
      conns_.emplace_back([c, this] {
        char buf[4096];
        for (;;) {
          pollfd p{c, POLLIN, 0};
          // stop_ is looked at only after 50 ms without input, so bytes already waiting are echoed
          // first.
          if (::poll(&p, 1, 50) == 0) {
            if (stop_) break;
            continue;
          }
          const ssize_t n = ::recv(c, buf, sizeof buf, 0);
          if (n <= 0 || ::send(c, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
        }
        ::close(c);
      });
    }
  }
  UniqueFd fd_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> conns_;
};

// Sends the whole text and reads back exactly as many bytes, looping because recv may return only
// a part. Failures come back as marker texts, so a failed comparison shows whether sending or
// receiving broke.
std::string Echo(int fd, const std::string& text) {
  if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
    return "<send failed>";
  }
  std::string got(text.size(), '\0');
  size_t off = 0;
  while (off < got.size()) {
    const ssize_t n = ::recv(fd, got.data() + off, got.size() - off, 0);
    if (n <= 0) return "<closed>";
    off += static_cast<size_t>(n);
  }
  return got;
}

class RouteTest : public ::testing::Test {
 protected:
  // The order matters: tunnel_ needs the echo server's port and route_ needs tunnel_. Destruction
  // runs the other way, so the echo server outlives both.
  EchoServer echo_;
  std::shared_ptr<ForwardTunnel> tunnel_ = std::make_shared<ForwardTunnel>(echo_.port());
  route route_{tunnel_, "db.internal", "5432", std::chrono::seconds(5)};
};

TEST_F(RouteTest, DialsReachTheRoutesHostWhateverTheAddress) {
  auto fd = route_.dial(Context::Background(), "tcp", "elsewhere:1");
  ASSERT_TRUE(fd.has_value()) << fd.error().message();
  EXPECT_EQ(Echo(fd->get(), "ping"), "ping");
  EXPECT_EQ(tunnel_->startedFor, "db.internal:5432");
}

TEST_F(RouteTest, ConcurrentDialsStartOneHop) {
  // The slow start keeps the hop unready while the four threads dial, so that their dials overlap
  // with it. If each dial started its own hop, starts would go above 1.
  tunnel_->startDelay = std::chrono::milliseconds(100);
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      if (route_.dial(Context::Background(), "tcp", "x")) ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 4);
  EXPECT_EQ(tunnel_->starts, 1);
  EXPECT_EQ(tunnel_->last()->dials, 4);
}

TEST_F(RouteTest, AnEndedHopIsReplacedAndAFailedStartRetried) {
  ASSERT_TRUE(route_.dial(Context::Background(), "tcp", "x").has_value());
  auto first = tunnel_->last();
  first->end();
  // Three starts in all: the first hop, the attempt that fails, and the one that serves the next
  // dial. The route does not hold on to the failure, and failNext affects a single start.
  tunnel_->failNext = true;
  auto failed = route_.dial(Context::Background(), "tcp", "x");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "Starting SSH tunnel: the test hop did not start");
  auto fd = route_.dial(Context::Background(), "tcp", "x");
  ASSERT_TRUE(fd.has_value());
  EXPECT_EQ(Echo(fd->get(), "again"), "again");
  EXPECT_EQ(tunnel_->starts, 3);
  EXPECT_NE(tunnel_->last(), first);
}

TEST_F(RouteTest, AClosedRouteDialsNoMore) {
  ASSERT_TRUE(route_.dial(Context::Background(), "tcp", "x").has_value());
  route_.close();
  EXPECT_TRUE(tunnel_->last()->ended());
  auto r = route_.dial(Context::Background(), "tcp", "x");
  ASSERT_FALSE(r.has_value());
  // errSSMTunnelEnded is the broader mark: an ended SSH hop matches it as well as
  // errSSHTunnelEnded, whereas an ended SSM hop does not match errSSHTunnelEnded.
  EXPECT_TRUE(r.error().Is(errSSMTunnelEnded));
  route_.close();
  EXPECT_EQ(tunnel_->starts, 1);
  // The last hop still answers for errors of connections made through it.
  EXPECT_TRUE(route_.explain(tagged(errConnectionLost, Error("eof"))).Is(errSSHTunnelEnded));
}

TEST_F(RouteTest, CloseDuringAStartWaitsThenClosesTheNewHop) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The hook holds the start open: entered tells the test that it has begun, and released keeps it
  // there until the closer thread has been launched. A promise takes one set_value, so a second
  // run of the hook would throw.
  tunnel_->duringStart = [&] {
    entered.set_value();
    released.wait();
  };
  std::thread dialer([&] { (void)route_.dial(Context::Background(), "tcp", "x"); });
  entered.get_future().wait();
  std::thread closer([&] { route_.close(); });
  // Gives the closer the chance to reach close before the start ends; passing needs no timing.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Must come before the joins: the dialer sits in the hook until this, and close waits for the
  // dialer's start.
  release.set_value();
  dialer.join();
  closer.join();
  ASSERT_NE(tunnel_->last(), nullptr);
  EXPECT_TRUE(tunnel_->last()->ended());
  EXPECT_TRUE(route_.dial(Context::Background(), "tcp", "x").error().Is(errSSMTunnelEnded));
  EXPECT_EQ(tunnel_->starts, 1);
}

TEST_F(RouteTest, ADialDuringExplainsWaitIsServed) {
  ASSERT_TRUE(route_.dial(Context::Background(), "tcp", "x").has_value());
  // Declared outside the hook because the destructor of a future from std::async waits for its
  // task. Inside, the hook could not return before the dial had finished, even after wait_for gave
  // up.
  std::future<bool> served;
  tunnel_->last()->duringWait = [&] {
    served = std::async(std::launch::async, [this] {
      auto fd = route_.dial(Context::Background(), "tcp", "x");
      return fd.has_value() && Echo(fd->get(), "during") == "during";
    });
    // The route's lock is free while explain waits: the dial does not wait for it.
    EXPECT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  };
  const Error lost = tagged(errConnectionLost, Error("server closed the connection"));
  EXPECT_EQ(route_.explain(lost).message(), lost.message());
  EXPECT_TRUE(served.get());
  EXPECT_EQ(tunnel_->starts, 1);
}

TEST(RouteSSM, ASessionFailureAfterTheProcessEndedNamesTheSSMTunnel) {
  EchoServer echo;
  // The second argument makes this hop report its end as an SSM tunnel; RouteTest leaves it out
  // and gets the SSH wording.
  auto tunnel = std::make_shared<ForwardTunnel>(echo.port(), true);
  route r(tunnel, "db.internal", "5432", std::chrono::seconds(5));
  ASSERT_TRUE(r.dial(Context::Background(), "tcp", "x").has_value());
  tunnel->last()->end();
  const Error e = r.explain(Error::Of(errSessionConnectionFailed));
  EXPECT_EQ(e.message(),
            "Database connection: AWS SSM tunnel ended (idle timeout, session limit or aws process "
            "exited); it restarts on the next request");
  EXPECT_TRUE(e.Is(errSessionConnectionFailed));
  EXPECT_TRUE(e.Is(errSSMTunnelEnded));
  EXPECT_FALSE(e.Is(errSSHTunnelEnded));
}

// explain changes an error only if the hop has ended and the error concerns the connection. lost
// and errSessionConnectionFailed qualify; syntax keeps its message both before and after end().
TEST_F(RouteTest, ExplainNamesAnEndedTunnelOnly) {
  const Error lost = tagged(errConnectionLost, Error("server closed the connection"));
  const Error syntax = Error("syntax error at or near \"SELEC\"");
  // No hop yet, or no route at all: unchanged.
  EXPECT_EQ(route_.explain(lost).message(), lost.message());
  EXPECT_EQ(explainRoute(nullptr, lost).message(), lost.message());
  ASSERT_TRUE(route_.dial(Context::Background(), "tcp", "x").has_value());
  // A running hop: unchanged (after the wait).
  EXPECT_EQ(route_.explain(lost).message(), lost.message());
  EXPECT_EQ(route_.explain(syntax).message(), syntax.message());
  tunnel_->last()->end();
  const Error e = route_.explain(lost);
  EXPECT_EQ(e.message(),
            "Database connection: SSH tunnel ended (the connection dropped or keep-alives went "
            "unanswered); it reconnects on the next request");
  EXPECT_TRUE(e.Is(errConnectionLost));
  EXPECT_TRUE(e.Is(errSSHTunnelEnded));
  EXPECT_TRUE(e.Is(errSSMTunnelEnded));
  EXPECT_TRUE(route_.explain(Error::Of(errSessionConnectionFailed)).Is(errSSHTunnelEnded));
  EXPECT_EQ(route_.explain(syntax).message(), syntax.message());
  // connectionReason gives the bare reason, without the "Database connection: " that leads
  // explain's messages.
  EXPECT_EQ(connectionReason(ssmTunnelEnded()),
            "AWS SSM tunnel ended (idle timeout, session limit or aws process exited); it "
            "restarts on the next request");
}

TEST_F(RouteTest, TheRelayPipesBothWaysThroughTheRoute) {
  auto relay = LoopbackRelay::Start(
      [this](const Context& ctx) { return route_.dial(ctx, "tcp", "db.internal:5432"); },
      std::chrono::seconds(5));
  ASSERT_TRUE(relay.has_value()) << relay.error().message();
  std::vector<UniqueFd> clients;
  for (int i = 0; i < 3; ++i) {
    UniqueFd c(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>((*relay)->port()));
    ASSERT_EQ(::connect(c.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Each client sends its own letter 200,000 times, so bytes that strayed between connections
    // would show up in the comparison.
    const std::string big(200'000, static_cast<char>('a' + i));
    EXPECT_EQ(Echo(c.get(), big), big);
    clients.push_back(std::move(c));
  }
  EXPECT_EQ(tunnel_->starts, 1);
  EXPECT_EQ(tunnel_->last()->dials, 3);
  (*relay)->close();
  char b;
  // The echoed bytes were all read above, so no data is left to deliver: 0 is an orderly end and
  // -1 an error such as a reset, and both count as cut.
  EXPECT_LE(::recv(clients[0].get(), &b, 1, 0), 0);
}

}  // namespace
}  // namespace vantel::db
