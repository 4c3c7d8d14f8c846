// Network route costs. resolveSSHHost of the deepest of 256 hosts spread over eight Include
// levels, against `ssh -G` resolving the same alias from the same files; and MariaDB rows read
// through a forwarding tunnel with verified TLS (the certificate probe and pin) against
// tls=skip-verify. The MariaDB part needs scripts/servers/up (VANTEL_TEST_MARIADB_URL and
// VANTEL_TEST_CA); it is skipped without them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../tests/net/test_hop.h"
#include "../support/workspace_reads.h"
#include "base/process.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/config.h"
#include "dbclient/net/ssh_config.h"

namespace {

using namespace vantel;
using namespace vantel::db;
namespace fs = std::filesystem;

// A home folder whose .ssh/config includes l1, which includes l2, ... l8; each file holds 32
// Host blocks. Set as HOME for the process.
class configHome {
 public:
  configHome() {
    char tmpl[] = "/tmp/vantel-ssh-bench-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    fs::create_directories(dir_ + "/.ssh");
    for (int level = 0; level <= 8; ++level) {
      std::ofstream f(file(level));
      if (level < 8) f << "Include " << file(level + 1) << "\n";
      for (int i = 0; i < (level == 0 ? 0 : 32); ++i) {
        const int n = (level - 1) * 32 + i;
        f << "Host host" << n << "\n  HostName %h.internal\n  User u" << n
          << "\n  Port 22\n  IdentityFile /keys/k" << n << "\n";
      }
    }
    ::setenv("HOME", dir_.c_str(), 1);
  }
  ~configHome() { fs::remove_all(dir_); }
  std::string file(int level) const {
    return level == 0 ? dir_ + "/.ssh/config" : dir_ + "/.ssh/l" + std::to_string(level);
  }

 private:
  std::string dir_;
};

const char* kAlias = "host255";

void BM_ResolveSSHHost(benchmark::State& state) {
  configHome home;
  for (auto _ : state) {
    auto s = resolveSSHHost(kAlias);
    if (s.user != "u255") state.SkipWithError("the alias did not resolve");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_ResolveSSHHost)->Unit(benchmark::kMicrosecond);

void BM_SSHDashG(benchmark::State& state) {
  configHome home;
  auto ssh = LookPath("ssh", "/usr/bin:/bin");
  if (!ssh) {
    state.SkipWithError("ssh is not installed");
    return;
  }
  ProcessSpec spec;
  spec.argv = {*ssh, "-G", "-F", home.file(0), kAlias};
  spec.env = {"PATH=/usr/bin:/bin"};
  for (auto _ : state) {
    auto run = Run(Context::Background(), spec);
    if (!run || !run->exit.success() || run->out.find("user u255") == std::string::npos) {
      state.SkipWithError("ssh -G failed");
      return;
    }
  }
}
BENCHMARK(BM_SSHDashG)->Unit(benchmark::kMicrosecond);

constexpr int kRows = 100'000;

void mariadbRows(benchmark::State& state, bool verified) {
  const char* raw = std::getenv("VANTEL_TEST_MARIADB_URL");
  const char* ca = std::getenv("VANTEL_TEST_CA");
  if (raw == nullptr || ca == nullptr || *raw == '\0' || *ca == '\0') {
    state.SkipWithError("test server not running");
    return;
  }
  std::string url = raw;
  const size_t host = url.find("@127.0.0.1:");
  if (host == std::string::npos) {
    state.SkipWithError("unexpected server URL");
    return;
  }
  url.replace(host + 1, 9, "localhost");
  const int port = std::stoi(url.substr(url.find(':', host + 1) + 1));
  url += verified ? "?tls=true&ca=" + urlEscape(ca) : "?tls=skip-verify";
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = url;
  connect.Tunnel = std::make_shared<testing::ForwardTunnel>(port);
  if (!bench::ConnectOrSkip(state, w, connect)) return;
  EmitFunc emit = bench::DiscardRows();
  int64_t rows = 0;
  for (auto _ : state) {
    Request q;
    q.Action = "query";
    q.Query =
        "SELECT seq, seq * 2, CONCAT('row ', seq), seq / 3 FROM seq_1_to_" + std::to_string(kRows);
    q.RowLimit = kRows;
    Response r = w.Execute(Context::Background(), emit, q);
    if (!r.Error.empty()) state.SkipWithError(r.Error.c_str());
    rows += kRows;
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void BM_MariaDBTunnelVerifiedTLS(benchmark::State& s) { mariadbRows(s, true); }
void BM_MariaDBTunnelSkipVerify(benchmark::State& s) { mariadbRows(s, false); }
BENCHMARK(BM_MariaDBTunnelVerifiedTLS)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MariaDBTunnelSkipVerify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
