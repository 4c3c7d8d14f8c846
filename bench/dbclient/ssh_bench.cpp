// SSH routes over three hops (jump1, jump2, host of scripts/servers/up): 1,000,000 rows of 4
// columns from PostgreSQL through our in-process chain, against the same reads through
// `ssh -L` over the same three servers; and a new client's first database session on a running
// chain (one channel, no handshake) against one whose start builds the chain.
// Needs VANTEL_TEST_PG_URL and the VANTEL_TEST_SSH_* servers; skipped without them.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "../support/workspace_reads.h"
#include "dbclient/core/client.h"
#include "dbclient/core/workspace.h"
#include "dbclient/net/ssh_tunnel.h"

extern char** environ;

namespace {

using namespace vantel;
using namespace vantel::db;
namespace fs = std::filesystem;

constexpr int kRows = 1'000'000;
constexpr int kWindow = 100'000;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

int portOf(const std::string& url) {
  const size_t at = url.find('@');
  const size_t colon = url.find(':', at);
  return std::stoi(url.substr(colon + 1));
}

std::string withPort(const std::string& url, int port) {
  const size_t at = url.find('@');
  const size_t colon = url.find(':', at);
  const size_t slash = url.find('/', colon);
  return url.substr(0, colon + 1) + std::to_string(port) + url.substr(slash);
}

std::string firstTwoWords(const fs::path& p) {
  std::ifstream in(p);
  std::string a, b;
  in >> a >> b;
  return a + " " + b;
}

int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// A HOME with the three servers as ~/.ssh/config aliases (host behind jump1 and jump2) and
// their host keys on file; HOME points there for the process's life.
struct sshHome {
  fs::path dir;
  std::string pgURL;
  bool ok = false;

  sshHome() {
    pgURL = env("VANTEL_TEST_PG_URL");
    const std::string sshDir = env("VANTEL_TEST_SSH_DIR");
    if (pgURL.empty() || sshDir.empty()) return;
    std::string tmpl = (fs::temp_directory_path() / "vantel-ssh-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    dir = tmpl;
    fs::create_directories(dir / ".ssh");
    const char* names[] = {"jump1", "jump2", "host"};
    const char* ports[] = {"VANTEL_TEST_SSH_JUMP1_PORT", "VANTEL_TEST_SSH_JUMP2_PORT",
                           "VANTEL_TEST_SSH_HOST_PORT"};
    std::ofstream cfg(dir / ".ssh" / "config");
    std::ofstream known(dir / ".ssh" / "known_hosts");
    for (int i = 0; i < 3; ++i) {
      cfg << "Host " << names[i] << "\n  HostName 127.0.0.1\n  Port " << env(ports[i])
          << "\n  User " << env("VANTEL_TEST_SSH_USER") << "\n  IdentityFile "
          << env("VANTEL_TEST_SSH_KEY") << "\n  UserKnownHostsFile " << (dir / ".ssh/known_hosts")
          << "\n  StrictHostKeyChecking yes\n  BatchMode yes\n";
      if (i == 2) cfg << "  ProxyJump jump1,jump2\n";
      known << "[127.0.0.1]:" << env(ports[i]) << " "
            << firstTwoWords(fs::path(sshDir) / names[i] / "ssh_host_ed25519_key.pub") << "\n";
    }
    ::setenv("HOME", dir.c_str(), 1);
    ok = true;
  }
  ~sshHome() {
    if (!dir.empty()) fs::remove_all(dir);
  }
};

sshHome& home() {
  static sshHome h;
  return h;
}

std::shared_ptr<SSHTunnel> chain() {
  auto t = std::make_shared<SSHTunnel>();
  t->Host = "host";
  return t;
}

void readRows(benchmark::State& state, Workspace& w) {
  EmitFunc emit = bench::DiscardRows();
  int64_t rows = 0;
  for (auto _ : state) {
    for (int from = 1; from <= kRows; from += kWindow) {
      Request q;
      q.Action = "query";
      q.Query = "SELECT g, g * 2, 'row ' || g, g / 3.0 FROM generate_series(" +
                std::to_string(from) + ", " + std::to_string(from + kWindow - 1) + ") g";
      q.RowLimit = kWindow;
      Response r = w.Execute(Context::Background(), emit, q);
      if (!r.Error.empty()) state.SkipWithError(r.Error.c_str());
      rows += static_cast<int64_t>(r.Rows.size());
    }
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void BM_RowsThroughThreeHops(benchmark::State& state) {
  if (!home().ok) return state.SkipWithError("test servers not running");
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = home().pgURL;
  connect.Tunnel = chain();
  if (!bench::ConnectOrSkip(state, w, connect)) return;
  readRows(state, w);
}

void BM_RowsThroughSshL(benchmark::State& state) {
  if (!home().ok) return state.SkipWithError("test servers not running");
  const int local = freePort();
  const std::string forward =
      std::to_string(local) + ":127.0.0.1:" + std::to_string(portOf(home().pgURL));
  const std::string cfg = (home().dir / ".ssh" / "config").string();
  std::vector<std::string> argv = {"ssh", "-F",    cfg,   "-N", "-o", "ExitOnForwardFailure=yes",
                                   "-L",  forward, "host"};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ssh", nullptr, nullptr, args.data(), environ) != 0) {
    return state.SkipWithError("ssh could not start");
  }
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = withPort(home().pgURL, local);
  std::optional<Response> r;
  for (int i = 0; i < 100; ++i) {
    r = w.Execute(Context::Background(), nullptr, connect);
    if (r->Error.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (r->Error.empty()) {
    readRows(state, w);
  } else {
    state.SkipWithError(r->Error.c_str());
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// The running chain as each client sees it: closing the client leaves the chain up.
class keptHop : public hop {
 public:
  explicit keptHop(std::shared_ptr<hop> h) : h_(std::move(h)) {}
  void close() override {}
  Result<UniqueFd> dial(const Context& ctx, std::string_view network,
                        std::string_view address) override {
    return h_->dial(ctx, network, address);
  }
  bool ended() const override { return h_->ended(); }
  Error explain(Error error) override { return h_->explain(std::move(error)); }

 private:
  std::shared_ptr<hop> h_;
};

// A tunnel whose every start hands out the same running chain.
class runningChain : public Tunnel {
 public:
  explicit runningChain(std::shared_ptr<hop> h) : h_(std::make_shared<keptHop>(std::move(h))) {}
  Result<std::shared_ptr<hop>> start(const Context&, std::string_view, std::string_view) override {
    return h_;
  }
  Status validate() const override { return Ok(); }
  std::string via() const override { return " via SSH"; }

 private:
  std::shared_ptr<hop> h_;
};

void newSession(benchmark::State& state, const std::shared_ptr<Tunnel>& tunnel) {
  for (auto _ : state) {
    Config c;
    c.Path = home().pgURL;
    c.Tunnel = tunnel;
    auto client = Client::Open(Context::Background(), c);
    if (!client) return state.SkipWithError(client.error().message().c_str());
    auto s = (*client)->openSession(Context::Background(), false);
    if (!s) return state.SkipWithError(s.error().message().c_str());
    (void)(*s)->Close();
    (void)(*client)->Close();
  }
}

void BM_NewSessionOnARunningChain(benchmark::State& state) {
  if (!home().ok) return state.SkipWithError("test servers not running");
  auto h = chain()->start(Context::Background(), "127.0.0.1", std::to_string(portOf(home().pgURL)));
  if (!h) return state.SkipWithError(h.error().message().c_str());
  newSession(state, std::make_shared<runningChain>(*h));
  (*h)->close();
}

void BM_NewSessionWithANewChain(benchmark::State& state) {
  if (!home().ok) return state.SkipWithError("test servers not running");
  newSession(state, chain());
}

// The same without a tunnel, for scale.
void BM_NewSessionDirect(benchmark::State& state) {
  if (!home().ok) return state.SkipWithError("test servers not running");
  newSession(state, nullptr);
}

BENCHMARK(BM_RowsThroughThreeHops)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RowsThroughSshL)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_NewSessionOnARunningChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewSessionWithANewChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewSessionDirect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
