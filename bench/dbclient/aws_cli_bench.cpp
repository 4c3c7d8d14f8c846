// The aws program runner and the AWS SSM hop, against a fake aws script in a scratch folder.
// runAWS decoding 8 MiB of JSON that the script prints, against the same script writing those
// bytes to /dev/null (the cost of starting the program and the shell alone); and the time to a
// first row through an SSM hop (the script reports a loopback relay's port) against a direct
// connection. The second pair needs VANTEL_TEST_PG_URL (scripts/servers/up).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/process.h"
#include "dbclient/core/loopback_relay.h"
#include "dbclient/core/workspace.h"
#include "dbclient/net/aws_cli.h"
#include "dbclient/net/ssm_tunnel.h"
#include "dbclient/net/tcp_dial.h"

namespace {

using namespace vantel;
using namespace vantel::db;

// A scratch folder holding bin/aws (the scenario after "#!/bin/sh"), with PATH and the tool
// folders pointing into it.
struct fakeAws {
  explicit fakeAws(const std::string& scenario) {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "vantel-aws-cli-bench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    std::filesystem::create_directories(dir + "/bin");
    std::ofstream(dir + "/bin/aws") << "#!/bin/sh\nD='" << dir << "'\nPATH=/usr/bin:/bin\n"
                                    << scenario << "\n";
    ::chmod((dir + "/bin/aws").c_str(), 0755);
    if (const char* p = std::getenv("PATH")) oldPath = p;
    ::setenv("PATH", (dir + "/bin").c_str(), 1);
    setAWSToolDirsForTest(std::vector<std::string>{dir + "/tools"});
  }
  ~fakeAws() {
    setAWSToolDirsForTest(std::nullopt);
    ::setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(dir);
  }
  std::string dir;
  std::string oldPath;
};

void writeJSON(const std::string& path) {
  std::string doc = "{\"A\":\"" + std::string(kAWSStdoutLimit - 8, 'x') + "\"}";
  std::ofstream(path, std::ios::binary) << doc;
}

double peakRSSMiB() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_RunAWSDecodes8MiB(benchmark::State& state) {
  fakeAws aws(R"(cat "$D/out.json")");
  writeJSON(aws.dir + "/out.json");
  for (auto _ : state) {
    std::size_t size = 0;
    awsNativeCall call;
    call.phase = "Listing SSM targets";
    call.args = {"ssm", "describe-instance-information"};
    call.destination.decode = [&size](const Json& doc) -> Status {
      size = doc["A"].get_ref<const std::string&>().size();
      return Ok();
    };
    if (Status s = runAWS(Context::Background(), call); !s || size != kAWSStdoutLimit - 8) {
      state.SkipWithError("runAWS failed");
      return;
    }
  }
  state.counters["peak_rss_MiB"] = peakRSSMiB();
}
BENCHMARK(BM_RunAWSDecodes8MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SameScriptToDevNull(benchmark::State& state) {
  fakeAws aws(R"(cat "$D/out.json" > /dev/null)");
  writeJSON(aws.dir + "/out.json");
  ProcessSpec spec;
  spec.argv = {aws.dir + "/bin/aws"};
  spec.env = awsEnvironment(aws.dir + "/bin");
  for (auto _ : state) {
    auto ran = Run(Context::Background(), spec);
    if (!ran || !ran->exit.success()) {
      state.SkipWithError("script failed");
      return;
    }
  }
  state.counters["peak_rss_MiB"] = peakRSSMiB();
}
BENCHMARK(BM_SameScriptToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

// Connect and read "SELECT 1" on a fresh workspace, through `tunnel` when given.
void firstRow(benchmark::State& state, bool viaSSM) {
  const char* url = std::getenv("VANTEL_TEST_PG_URL");
  if (url == nullptr) {
    state.SkipWithError("test server not running");
    return;
  }
  const std::string u = url;
  const size_t at = u.find('@') + 1;
  const std::string pgAddr = u.substr(at, u.find('/', at) - at);
  auto relay = LoopbackRelay::Start([&](const Context& ctx) { return tcpDial(ctx, pgAddr); },
                                    std::chrono::seconds(10));
  if (!relay) {
    state.SkipWithError(relay.error().message().c_str());
    return;
  }
  fakeAws aws("printf 'Port " + std::to_string((*relay)->port()) +
              " opened for sessionId s-1.\\nWaiting for connections...\\n'\nexec sleep 1000");
  for (auto _ : state) {
    Workspace w;
    Request connect;
    connect.Action = "connect";
    connect.Path = u;
    if (viaSSM) {
      auto t = std::make_shared<SSMTunnel>();
      t->Target = "i-0123456789abcdef0";
      connect.Tunnel = t;
    }
    Response c = w.Execute(Context::Background(), nullptr, connect);
    Request q;
    q.Action = "query";
    q.Query = "SELECT 1";
    Response r = c.Error.empty() ? w.Execute(Context::Background(), nullptr, q) : c;
    if (!r.Error.empty()) {
      state.SkipWithError(r.Error.c_str());
      return;
    }
  }
}
void BM_FirstRowDirect(benchmark::State& s) { firstRow(s, false); }
void BM_FirstRowViaSSM(benchmark::State& s) { firstRow(s, true); }
BENCHMARK(BM_FirstRowDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FirstRowViaSSM)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
