// Native AWS costs. Signing one request against one SHA-256 of the same body (the floor of any
// signature); and 200 RDS instances listed from the loopback AWS peer (two signed pages, XML
// decoded, the document handed over) against the same two pages fetched raw with HttpClient.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/alloc_count.h"
#include "base/http_client.h"
#include "dbclient/net/aws_auth.h"
#include "dbclient/net/aws_cli.h"
#include "dbclient/net/aws_native.h"
#include "dbclient/net/aws_request.h"
#include "dbclient/net/aws_sigv4.h"
#include "dbclient/net/rds_discovery.h"
#include "fixtures/aws_peer.h"

namespace {

using namespace vantel;
using namespace vantel::db;

// The hash benchmark, the signing benchmark and the first raw page all use these same bytes, so
// their times can be set side by side; a longer body would move all three.
const std::string kBody = "Action=DescribeDBInstances&Version=2014-10-31";

void BM_SHA256OfTheBody(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(awsSHA256Hex(kBody));
}
BENCHMARK(BM_SHA256OfTheBody)->Unit(benchmark::kMicrosecond);

void BM_SignOneRequest(benchmark::State& state) {
  // Read once before the loop, so the clock call isn't timed and each iteration signs the same
  // input.
  const SystemTime now = std::chrono::system_clock::now();
  for (auto _ : state) {
    // Hashed inside the loop on purpose: the body's SHA-256 is part of what a signature costs, and
    // BM_SHA256OfTheBody gives that part alone to subtract.
    const std::string hash = awsSHA256Hex(kBody);
    awsSigningInput in;
    in.method = "POST";
    in.canonicalPath = "/";
    // Names are in lower case and sorted (content-type, host, x-amz-content-sha256, x-amz-date),
    // the form the SigV4 canonical request needs. Keep that order when adding a header.
    in.headers = {{"content-type", "application/x-www-form-urlencoded; charset=utf-8"},
                  {"host", "rds.eu-west-1.amazonaws.com"},
                  {"x-amz-content-sha256", hash},
                  {"x-amz-date", awsTimestamp(now)}};
    // The same hash goes into the x-amz-content-sha256 header above; the two must describe one
    // body.
    in.payloadHash = hash;
    in.region = "eu-west-1";
    in.service = "rds";
    // Must be the instant that x-amz-date was made from, since SigV4 ties the date in the
    // credential scope to the request's timestamp.
    in.time = now;
    benchmark::DoNotOptimize(awsAuthorization("AKIDBENCH", signAWSRequest(in, "secret")));
  }
}
BENCHMARK(BM_SignOneRequest)->Unit(benchmark::kMicrosecond);

// A home folder with default keys and region, set as HOME, and the peer behind the endpoints.
struct loopback {
  // The peer is a member, so it is already constructed when this body runs and can be asked for
  // its URL and CA file.
  loopback() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "vantel-aws-bench-XXXXXX").string();
    // mkdtemp writes the final name over the XXXXXX in place, which is why it gets the string's
    // own buffer and not a constant.
    home = ::mkdtemp(tmpl.data());
    std::filesystem::create_directories(home + "/.aws");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(home + "/.aws/credentials")
        << "[default]\naws_access_key_id=AKIDBENCH\naws_secret_access_key=secret\n";
    std::ofstream(home + "/.aws/config") << "[default]\nregion=eu-west-1\n";
    ::setenv("HOME", home.c_str(), 1);
    // 200 instances in pages of 100, so a full listing takes two requests. BM_Fetch200InstancesRaw
    // hard-codes the matching second marker.
    peer.SetRDSInstances(200, 100);
    setAWSEndpointForTest(peer.base_url(), peer.ca_file());
    // No aws program: every call goes to the peer natively.
    ::setenv("PATH", (home + "/bin").c_str(), 1);
    // With an empty folder list here, and PATH naming a bin folder that is not created, neither
    // place offers an aws program.
    setAWSToolDirsForTest(std::vector<std::string>{});
  }
  // The body runs before the members are destroyed, so the endpoint stops naming the peer while
  // the peer still exists. These settings belong to the whole process, so two of these objects
  // alive together would overwrite each other's.
  ~loopback() {
    setAWSEndpointForTest("", "");
    setAWSToolDirsForTest(std::nullopt);
    std::filesystem::remove_all(home);
  }
  std::string home;
  fixtures::AwsPeer peer;
};

void BM_List200InstancesNatively(benchmark::State& state) {
  // Built before the loop and before the first allocation reading, so starting the peer and
  // writing the home folder count in neither the time nor the allocations.
  loopback aws;
  std::size_t items = 0;
  const std::int64_t before = bench::Allocations();
  for (auto _ : state) {
    awsNativeCall call;
    call.phase = "Listing RDS databases";
    call.args = {"rds", "describe-db-instances"};
    // Writes into the enclosing items, which keeps the count of the last iteration; the counter
    // should therefore read 200 and shows at a glance that both pages were joined.
    call.destination.decode = [&](const Json& doc) -> Status {
      items = doc["DBInstances"].size();
      return Ok();
    };
    if (!runAWSNative(Context::Background(), call)) state.SkipWithError("listing failed");
  }
  state.counters["items"] = static_cast<double>(items);
  // kAvgIterations divides the total by the iteration count, giving allocations per whole listing
  // and not per instance.
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(bench::Allocations() - before),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_List200InstancesNatively)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Fetch200InstancesRaw(benchmark::State& state) {
  loopback aws;
  HttpClientOptions opt;
  opt.ca_file = aws.peer.ca_file();
  // One client serves the whole run, so its construction isn't timed.
  const HttpClient client(opt);
  std::size_t bytes = 0;
  const std::int64_t before = bench::Allocations();
  for (auto _ : state) {
    // One iteration fetches both pages in turn: the bare body first, then the body with
    // "&Marker=100" added, which asks for what follows the first 100 instances. Changing the page
    // size in loopback means changing this marker.
    for (const char* marker : {"", "&Marker=100"}) {
      HttpRequest req;
      req.method = "POST";
      req.url = aws.peer.base_url() + "/";
      req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
      req.body = kBody + marker;
      auto res = client.Do(Context::Background(), req);
      if (!res) state.SkipWithError("fetch failed");
      // Overwritten on each fetch, so page_bytes reports the second page of the last iteration and
      // not the sum of the two.
      bytes = res ? res->body.size() : 0;
    }
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(bench::Allocations() - before),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Fetch200InstancesRaw)->Unit(benchmark::kMillisecond)->UseRealTime();

// One sign-in through a secret of the loopback peer, read once and then served from its cache.
AWSSignIn& warmSignIn() {
  // Allocated and never deleted, so the peer and the settings that lead to it outlive the static
  // sign-in below. Statics in a function are initialised once, and other threads arriving
  // meanwhile wait, so 64 threads can start here together.
  static loopback* aws = [] {
    auto* l = new loopback();
    // Answers only the GetSecretValue target and returns false for other requests. The name in the
    // reply is the one the sign-in below asks for.
    l->peer.SetOverride([](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("X-Amz-Target") != "secretsmanager.GetSecretValue") return false;
      res.set_content(
          R"({"Name":"prod/orders","SecretString":"{\"username\":\"u\",\"password\":\"p\"}"})",
          "application/x-amz-json-1.1");
      return true;
    });
    return l;
  }();
  (void)aws;
  static AWSSignIn auth({.Profile = "",
                         .Region = "eu-west-1",
                         .Host = "db.example",
                         .Port = "5432",
                         .User = "u",
                         .Secret = "prod/orders"});
  // The first read happens here, after the peer is up and outside the timed loop, so it fills the
  // cache before any measured call.
  static const bool warmed = auth.credentials(Context::Background()).has_value();
  (void)warmed;
  return auth;
}

// A warm-cache credentials call, alone and from 64 threads at once (each call takes the lock).
void BM_CredentialsWarmCache(benchmark::State& state) {
  // Each benchmark thread gets a reference to the same object, so the 64-thread run measures
  // contention on one lock.
  AWSSignIn& auth = warmSignIn();
  for (auto _ : state) {
    auto c = auth.credentials(Context::Background());
    if (!c) state.SkipWithError(c.error().message().c_str());
    benchmark::DoNotOptimize(c);
  }
}
// Wall time is what shows the waiting: a thread blocked on a lock uses hardly any CPU time.
BENCHMARK(BM_CredentialsWarmCache)->Threads(1)->Threads(64)->UseRealTime();

// DiscoverRDS over 200 instances of the peer (its four look-ups run at once) against the same
// four look-ups run one after another.
void BM_DiscoverRDS200(benchmark::State& state) {
  loopback aws;
  for (auto _ : state) {
    auto d = DiscoverRDS(Context::Background(), "", "eu-west-1");
    if (!d) state.SkipWithError(d.error().message().c_str());
  }
}
BENCHMARK(BM_DiscoverRDS200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FourLookUpsInTurn(benchmark::State& state) {
  loopback aws;
  for (auto _ : state) {
    // Each call starts only after the one before has returned, so an iteration costs the sum of
    // the four, where look-ups run at once cost about as much as the slowest.
    for (const char* what : {"describe-db-clusters", "describe-db-instances", "describe-db-proxies",
                             "describe-db-proxy-endpoints"}) {
      awsNativeCall call;
      call.phase = "Listing RDS databases";
      call.args = {"rds", what};
      // The same region that BM_DiscoverRDS200 passes, so both benchmarks ask the same question.
      call.region = "eu-west-1";
      // Accepts any document without reading it, which leaves the cost of building the discovery
      // result out of this side.
      call.destination.decode = [](const Json&) -> Status { return Ok(); };
      (void)runAWSNative(Context::Background(), call);
    }
  }
}
BENCHMARK(BM_FourLookUpsInTurn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
