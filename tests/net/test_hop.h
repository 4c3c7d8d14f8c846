// A test tunnel: each hop is a plain TCP forwarder to a port on 127.0.0.1, which the test can
// end (cutting every connection it made), and whose starts can be counted, slowed or failed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "dbclient/core/route.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/session_errors.h"

namespace vantel::db::testing {

class ForwardHop final : public hop {
 public:
  // `ssm`: ends as an AWS SSM hop does (its process exited) instead of as an SSH hop.
  explicit ForwardHop(int port, bool ssm = false) : port_(port), ssm_(ssm) {}
  ~ForwardHop() override { close(); }

  void close() override { end(); }

  Result<UniqueFd> dial(const Context&, std::string_view, std::string_view) override {
    std::lock_guard lock(mu_);
    if (ended_) return Fail(endedError());
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      return Fail(tagged(errConnectRefused, Error("forward connect failed")));
    }
    open_.push_back(::dup(fd.get()));
    ++dials;
    return fd;
  }

  bool ended() const override {
    std::lock_guard lock(mu_);
    return ended_;
  }

  Error explain(Error error) override {
    return hopExplain(
        std::move(error),
        [this](Duration d) {
          if (duringWait) duringWait();
          std::unique_lock lock(mu_);
          return cv_.wait_for(lock, d, [this] { return ended_; });
        },
        endedError());
  }

  Error endedError() const { return ssm_ ? ssmTunnelEnded() : sshTunnelEnded(); }

  // Ends the hop as a dropped SSH connection would: every forwarded connection is cut.
  void end() {
    {
      std::lock_guard lock(mu_);
      if (ended_) return;
      ended_ = true;
      for (int fd : open_) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
      }
      open_.clear();
    }
    cv_.notify_all();
  }

  std::atomic<int> dials{0};
  // Runs when explain starts waiting for the hop to end (set before the hop is used).
  std::function<void()> duringWait;

 private:
  const int port_;
  const bool ssm_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool ended_ = false;
  std::vector<int> open_;
};

class ForwardTunnel final : public Tunnel {
 public:
  explicit ForwardTunnel(int port, bool ssm = false) : port_(port), ssm_(ssm) {}

  Result<std::shared_ptr<hop>> start(const Context& ctx, std::string_view host,
                                     std::string_view port) override {
    ++starts;
    startedFor = std::string(host) + ":" + std::string(port);
    if (startDelay > Duration::zero()) (void)SleepFor(ctx, startDelay);
    if (duringStart) duringStart();
    if (failNext.exchange(false)) {
      return Fail(connectionFailure("Starting SSH tunnel", "the test hop did not start"));
    }
    auto h = std::make_shared<ForwardHop>(port_, ssm_);
    std::lock_guard lock(mu_);
    hops.push_back(h);
    return std::shared_ptr<hop>(h);
  }
  Status validate() const override { return Ok(); }
  std::string via() const override { return ssm_ ? " via AWS SSM" : " via SSH"; }

  std::shared_ptr<ForwardHop> last() {
    std::lock_guard lock(mu_);
    return hops.empty() ? nullptr : hops.back();
  }

  std::atomic<int> starts{0};
  std::atomic<bool> failNext{false};
  Duration startDelay{};
  // Runs inside every start, before the hop is made (set before the tunnel is used).
  std::function<void()> duringStart;
  std::string startedFor;
  std::mutex mu_;
  std::vector<std::shared_ptr<ForwardHop>> hops;

 private:
  const int port_;
  const bool ssm_;
};

}  // namespace vantel::db::testing
