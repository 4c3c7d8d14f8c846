// Bedrock: decoding a 16 MiB ConverseStream answer (frames only, and frames with the reply's
// event handling) against a plain read of the same bytes through the same 4 KiB buffer; and
// signing one request, against botocore's SigV4Auth timed by Debian's python3 over the same
// request.
#include <benchmark/benchmark.h>

#include <cstring>

#include "base/process.h"
#include "fixtures/bedrock_frames.h"
#include "sqlagent/providers/bedrock_reply.h"
#include "sqlagent/providers/bedrock_sign.h"
#include "sqlagent/providers/bedrock_stream.h"
#include "support/alloc_count.h"

namespace vantel::agent {
namespace {

// Text deltas of about 1 KiB each up to the 16 MiB body limit, then the stop.
const std::string& stream16MiB(std::size_t* frames) {
  // The count is static like the bytes because the lambda runs once, on the first call. Later
  // calls skip it and still hand out the number of frames counted then.
  static std::size_t count = 0;
  static const std::string bytes = [] {
    const std::string stop = eventFrame("messageStop", R"({"stopReason":"end_turn"})");
    const std::string delta =
        eventFrame("contentBlockDelta", R"({"contentBlockIndex":0,"delta":{"text":")" +
                                            std::string(1000, 'x') + R"("}})");
    std::string out;
    // Room for the stop frame is kept in this test, so the finished stream stays within
    // kBedrockBodyLimit with the stop included. A delta that would pass the limit is left out
    // whole, never cut.
    while (out.size() + delta.size() + stop.size() <= kBedrockBodyLimit) {
      out += delta;
      ++count;
    }
    out += stop;
    ++count;
    return out;
  }();
  *frames = count;
  return bytes;
}

// Takes allocations summed over the whole run and divides them by iterations times frames: 96,000
// allocations in 3 iterations of 16,000 frames give 2 per frame.
void report(benchmark::State& state, std::size_t bytes, std::size_t frames,
            std::int64_t allocations) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() * frames);
}

void BM_PlainReadOf16MiB(benchmark::State& state) {
  std::size_t frames = 0;
  const std::string& bytes = stream16MiB(&frames);
  std::vector<char> buffer(kBedrockReadBuffer);
  // Counted from here, so building the stream and the buffer stays out of the figure.
  const std::int64_t before = bench::Allocations();
  for (auto _ : state) {
    // The inner loop drains the reader, so each iteration needs a new one over the same bytes.
    bedrockReader read = bedrockBytesReader(bytes);
    std::size_t sum = 0;
    for (;;) {
      auto got = read(std::span<char>(buffer.data(), buffer.size()));
      // An error and a read of zero bytes both end the pass. Past this line *got is at least 1,
      // which the index below relies on.
      if (!got || *got == 0) break;
      // One byte per read is enough to make use of the buffer, and it adds almost nothing to the
      // cost of the read itself.
      sum += static_cast<unsigned char>(buffer[*got - 1]);
    }
    benchmark::DoNotOptimize(sum);
  }
  report(state, bytes.size(), frames, bench::Allocations() - before);
}
BENCHMARK(BM_PlainReadOf16MiB)->Unit(benchmark::kMillisecond);

void BM_DecodeFramesOf16MiB(benchmark::State& state) {
  std::size_t frames = 0;
  const std::string& bytes = stream16MiB(&frames);
  const std::int64_t before = bench::Allocations();
  for (auto _ : state) {
    std::size_t seen = 0;
    // Only payload sizes are summed, so this measures the framing without any handling of the
    // events inside.
    Status st = readEventStream(bedrockBytesReader(bytes), [&](const bedrockFrame& f) {
      seen += f.payload.size();
      return Ok();
    });
    if (!st) state.SkipWithError(st.error().message().c_str());
    benchmark::DoNotOptimize(seen);
  }
  report(state, bytes.size(), frames, bench::Allocations() - before);
}
BENCHMARK(BM_DecodeFramesOf16MiB)->Unit(benchmark::kMillisecond);

void BM_DecodeAnswerOf16MiB(benchmark::State& state) {
  std::size_t frames = 0;
  const std::string& bytes = stream16MiB(&frames);
  const std::int64_t before = bench::Allocations();
  for (auto _ : state) {
    // A new reply for each pass, so nothing gathered from one answer carries over into the next.
    bedrockStreamReply reply("");
    Status st = readEventStream(bedrockBytesReader(bytes), [&](const bedrockFrame& f) -> Status {
      // A failure from onFrame wraps its error in err; it is unwrapped here so that it comes back
      // as the Status of readEventStream.
      auto taken = reply.onFrame(f, noUpdate());
      if (!taken) return Fail(taken.error().err);
      return Ok();
    });
    if (!st) state.SkipWithError(st.error().message().c_str());
    // Inside the timed loop, so completing the reply counts as part of decoding the answer.
    auto done = reply.finish();
    benchmark::DoNotOptimize(done);
  }
  report(state, bytes.size(), frames, bench::Allocations() - before);
}
BENCHMARK(BM_DecodeAnswerOf16MiB)->Unit(benchmark::kMillisecond);

constexpr char kURL[] =
    "https://bedrock-runtime.us-east-1.amazonaws.com/model/"
    "us.anthropic.claude-sonnet-4-5-20250929-v1%3A0/converse-stream";
// The same 4096 bytes that the Python script builds for botocore; the two must change together, as
// must the credentials, region and headers.
const std::string kBody(4096, 'b');

void BM_SignOneBedrockRequest(benchmark::State& state) {
  const AWSCredentials creds{"AKIDBENCH", "secret", "session-token", {}};
  // Read once before the loop, so the clock is not part of the signing time.
  const SystemTime now = std::chrono::system_clock::now();
  for (auto _ : state) {
    // Built anew each time because signing modifies the request; the script's sign() also makes
    // its request on every call.
    HttpRequest req;
    req.method = "POST";
    req.url = kURL;
    req.headers = {{"Content-Type", "application/json"},
                   {"Accept", "application/vnd.amazon.eventstream"}};
    signAWSRequest(req, kBody, "us-east-1", "bedrock", creds, now);
    benchmark::DoNotOptimize(req.headers.back().value);
  }
}
BENCHMARK(BM_SignOneBedrockRequest)->Unit(benchmark::kMicrosecond);

// botocore signing the same request, timed inside one python3 process; the figure is its own
// microseconds per signature, reported as a counter beside ours.
void BM_SignOneBedrockRequestBotocore(benchmark::State& state) {
  // The raw string is split only to insert kURL. Its lines start at the left margin because Python
  // would reject indented top-level statements.
  const std::string script = R"(
import timeit
from botocore.auth import SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
creds = Credentials("AKIDBENCH", "secret", "session-token")
body = b"b" * 4096
def sign():
    req = AWSRequest(method="POST", url=")" +
                             std::string(kURL) + R"(", data=body,
                     headers={"Content-Type": "application/json",
                              "Accept": "application/vnd.amazon.eventstream"})
    SigV4Auth(creds, "bedrock", "us-east-1").add_auth(req)
n = 2000
print(timeit.timeit(sign, number=n) / n * 1e6)
)";
  double micros = 0;
  for (auto _ : state) {
    ProcessSpec spec;
    spec.argv = {"/usr/bin/python3", "-c", script};
    spec.env = {"PATH=/usr/bin:/bin"};
    auto ran = Run(Context::Background(), spec);
    // A missing interpreter and a failed botocore import both end here, the second through a
    // nonzero exit status.
    if (!ran || !ran->exit.success()) {
      state.SkipWithError("python3 with botocore is not available");
      return;
    }
    // The script prints a single number, and stod stops at the newline after it.
    micros = std::stod(ran->out);
  }
  state.counters["botocore_us_per_signature"] = micros;
}
// One iteration is enough, since the script already averages 2000 signatures. The time shown for
// this row covers Python's start and imports too, so the counter is the figure to compare.
BENCHMARK(BM_SignOneBedrockRequestBotocore)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vantel::agent

BENCHMARK_MAIN();
