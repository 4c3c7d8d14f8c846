// SIGTERM while a tab connects: the app quits without asking about the unfinished connect,
// cancels it, saves the workspace and returns. The connect goes to a listener of the test's own
// on 127.0.0.1 that accepts and never answers, so it would wait for its whole connect timeout.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/loop/startup.h"
#include "app/loop/termination.h"
#include "gui/gui.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

// A loopback listener that accepts one connection and then says nothing.
class MuteListener {
 public:
  MuteListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~MuteListener() {
    if (peer_ >= 0) ::close(peer_);
    ::close(fd_);
  }
  int port() const { return port_; }
  // Blocks until a client connects.
  void accept() { peer_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

 private:
  int fd_ = -1, peer_ = -1, port_ = 0;
};

// The child: the app starts on a connect that never completes; SIGTERM arrives once the connect
// has reached the listener. Exits 0 when the run returned, the workspace file was written, and
// the way out took less than the hang guard.
[[noreturn]] void terminateWhileConnecting(const fs::path& config) {
  watchTermination();  // first, as the executable does, before any other thread starts
  testing::EnvGuard home("XDG_CONFIG_HOME", config.string());
  MuteListener listener;
  std::atomic<bool> sent{false}, returned{false};
  std::chrono::steady_clock::time_point at{};
  std::thread signaller([&] {
    listener.accept();
    at = std::chrono::steady_clock::now();
    sent = true;
    ::kill(::getpid(), SIGTERM);
    // The old way out asked about the connect and waited for an answer that never comes.
    for (int i = 0; i < 2000 && !returned; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!returned) std::_Exit(2);
  });
  runOptions options;
  options.args = {"postgres://vantel:secret@127.0.0.1:" + std::to_string(listener.port()) +
                  "/quiet"};
  runServices services;
  services.createApp = [] { return gui_create_headless_app(0, 0); };
  const bool ran = static_cast<bool>(runWithOptions(options, services));
  const auto end = std::chrono::steady_clock::now();
  returned = true;
  signaller.join();
  const auto took = end - at;
  const bool saved = fs::exists(config / "vantel" / "workspace.json");
  // A guard against the old wait for the connect timeout or the quit question, not a figure.
  const bool prompt = took < std::chrono::seconds(10);
  if (!ran || !sent || !saved || !prompt) {
    std::fprintf(stderr, "ran=%d sent=%d saved=%d took=%lld ms\n", ran, sent.load(), saved,
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    std::_Exit(1);
  }
  std::_Exit(0);
}

TEST(Termination, SIGTERMDuringAConnectQuitsWithoutAskingAndSavesTheWorkspace) {
  testing::TempDir tmp;
  const fs::path config = tmp / "config";
  EXPECT_EXIT(terminateWhileConnecting(config), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantel::app
