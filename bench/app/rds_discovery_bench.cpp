// RDS discovery with 500 instances on the loopback AWS peer: the whole native discovery the
// connection dialog asks for (instances paged, clusters, proxies, SSM targets), beside the aws
// program's own "aws rds describe-db-instances" against the same peer; and the frame of the
// dialog that takes the answer and draws the AWS database list, painted by the software raster
// into a 1440 x 900 window, against the 16.7 ms of one frame at 60 Hz (max_frame_ms is the
// slowest such frame of the run).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/connect/connection_form.h"
#include "app/connect/profile_lists.h"
#include "base/context.h"
#include "base/process.h"
#include "dbclient/net/aws_cli.h"
#include "dbclient/net/aws_request.h"
#include "dbclient/net/rds_discovery.h"
#include "fixtures/aws_peer.h"
#include "gui/connect/connect_state.h"
#include "gui/connect/picker_state.h"
#include "gui/gui.h"
#include "hob/host/host_internal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vantel;

constexpr int kInstances = 500;

// A home folder with keys and a region, set as HOME, and the peer behind the endpoints.
struct loopback {
  loopback() {
    std::string tmpl = (fs::temp_directory_path() / "vantel-rds-bench-XXXXXX").string();
    home = ::mkdtemp(tmpl.data());
    fs::create_directories(home / ".aws");
    std::ofstream(home / ".aws" / "credentials")
        << "[default]\naws_access_key_id=AKIDBENCH\naws_secret_access_key=secret\n";
    std::ofstream(home / ".aws" / "config") << "[default]\nregion=eu-west-1\n";
    ::setenv("HOME", home.c_str(), 1);
    peer.SetRDSInstances(kInstances, 100);
    peer.SetSSMInstances(20, 50);
    db::setAWSEndpointForTest(peer.base_url(), peer.ca_file());
    // The program's own calls never find an aws program: they go to the peer natively.
    db::setAWSToolDirsForTest(std::vector<std::string>{});
    path = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", (home / "bin").c_str(), 1);
  }
  ~loopback() {
    ::setenv("PATH", path.c_str(), 1);
    db::setAWSEndpointForTest("", "");
    db::setAWSToolDirsForTest(std::nullopt);
    fs::remove_all(home);
  }
  fs::path home;
  std::string path;
  fixtures::AwsPeer peer;
};

void BM_DiscoverNatively(benchmark::State& state) {
  loopback aws;
  std::size_t found = 0;
  for (auto _ : state) {
    auto got = db::DiscoverRDS(Context::Background(), "", "eu-west-1");
    if (!got) state.SkipWithError(got.error().message().c_str());
    found = got ? got->Databases.size() : 0;
  }
  state.counters["databases"] = static_cast<double>(found);
}
BENCHMARK(BM_DiscoverNatively)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the aws program pages through all 500 instances of the same peer.
void BM_AwsProgramDescribe(benchmark::State& state) {
  loopback aws;
  ProcessSpec spec;
  spec.argv = {"aws",
               "rds",
               "describe-db-instances",
               "--endpoint-url",
               aws.peer.base_url(),
               "--ca-bundle",
               aws.peer.ca_file(),
               "--region",
               "eu-west-1",
               "--output",
               "json"};
  for (char** e = environ; *e; ++e) spec.env.emplace_back(*e);
  spec.env.push_back("AWS_PAGER=");
  spec.search_path = aws.path;
  spec.stdout_limit = std::size_t{64} << 20;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto r = Run(Context::Background(), spec);
    if (!r || !r->exit.success()) {
      state.SkipWithError("the aws program is not installed or failed");
      break;
    }
    bytes = r->out.size();
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AwsProgramDescribe)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame that takes the discovery answer and draws and paints the list.
void BM_PaintedFrameTakingTheList(benchmark::State& state) {
  loopback aws;
  auto got = db::DiscoverRDS(Context::Background(), "", "eu-west-1");
  if (!got) {
    state.SkipWithError(got.error().message().c_str());
    return;
  }
  hob_app* app = gui_create_headless_app(1440, 900);
  hob_app_set_headless_paint(app, 1);
  hob_ctx* ctx = hob_app_ui(app);
  gui_init(nullptr, 0);
  app::enginesToC();
  gui_conn_open_dialog();
  gui_connection_form f{};
  f.structured = 1;
  f.engine = 1;
  gui_connection_set(&f);
  g_connect.aws_mode = 1;
  // A frame is built, then drawn by the next turn of the loop, which begins the one after.
  auto frame = [&] {
    gui_frame(ctx, nullptr);
    (void)hob_app_frame(app);
  };
  (void)hob_app_frame(app);
  frame();
  (void)gui_take_action();
  gui_request_finish();
  const app::rdsUpdate update{*got};
  double worst = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    app::toC(update);
    frame();
    worst = std::max(
        worst,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["rows"] = static_cast<double>(g_pick.rds_count);
  state.counters["max_frame_ms"] = worst;
  gui_destroy();
  hob_app_destroy(app);
}
BENCHMARK(BM_PaintedFrameTakingTheList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
