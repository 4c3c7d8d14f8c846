// Fuzzes the Bedrock event-stream decoder: the same body pulled through the read buffer and
// pushed in pieces of a size the first byte picks must give the same frames and the same
// outcome; every frame then goes through the reply's event handling. Any broken invariant
// traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sqlagent/providers/bedrock_reply.h"
#include "sqlagent/providers/bedrock_stream.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::agent;
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::string> pulled;
  bedrockStreamReply reply("");
  vantel::Status pulledEnd = readEventStream(
      bedrockBytesReader(body, piece), [&](const bedrockFrame& f) -> vantel::Status {
        pulled.push_back(f.eventType + "|" + f.messageType + "|" + f.exceptionType + "|" +
                         std::string(f.payload));
        (void)reply.onFrame(f, noUpdate());
        return vantel::Ok();
      });
  (void)reply.finish();

  std::vector<std::string> pushed;
  bedrockFrameDecoder decoder([&](const bedrockFrame& f) -> vantel::Status {
    pushed.push_back(f.eventType + "|" + f.messageType + "|" + f.exceptionType + "|" +
                     std::string(f.payload));
    return vantel::Ok();
  });
  vantel::Status pushedEnd = vantel::Ok();
  for (std::size_t at = 0; at < body.size() && pushedEnd; at += piece) {
    pushedEnd = decoder.feed(body.substr(at, piece));
  }
  if (pushedEnd) pushedEnd = decoder.finish();

  check(pulled == pushed);
  check(pulledEnd.has_value() == pushedEnd.has_value());
  if (!pulledEnd) check(pulledEnd.error().message() == pushedEnd.error().message());
  return 0;
}
