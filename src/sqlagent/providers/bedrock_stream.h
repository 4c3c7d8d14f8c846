// The binary framing of a Bedrock ConverseStream answer: frames of a 12-byte prelude (total
// length, header section length, prelude checksum), typed headers, a payload and a message
// checksum, all integers big-endian and both checksums CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace vantel::agent {

// The largest frame and the largest streamed body taken from the service.
inline constexpr std::size_t kBedrockFrameLimit = 16'777'216;
inline constexpr std::size_t kBedrockBodyLimit = 16'777'216;
// The size of the buffer a body is read through.
inline constexpr std::size_t kBedrockReadBuffer = 4'096;

inline constexpr std::string_view kBedrockBadEvent = "invalid AWS Bedrock stream event";
inline constexpr std::string_view kBedrockCutEvent = "the AWS Bedrock stream ended inside an event";

// One decoded frame: the string headers the stream is steered by, and the payload (valid only
// during the handler's call).
struct bedrockFrame {
  std::string eventType;      // ":event-type"
  std::string messageType;    // ":message-type"
  std::string exceptionType;  // ":exception-type"
  std::string_view payload;
};

// Fills the buffer with up to its size in bytes and returns how many it wrote; 0 means the body
// ended.
using bedrockReader = std::function<Result<std::size_t>(std::span<char> buffer)>;
using bedrockFrameHandler = std::function<Status(const bedrockFrame& frame)>;

// Decodes frames from bytes pushed as they arrive; a frame is held until it is whole.
class bedrockFrameDecoder {
 public:
  explicit bedrockFrameDecoder(bedrockFrameHandler handler) : handler_(std::move(handler)) {}
  // Takes the next bytes and hands every frame they complete to the handler; a malformed frame
  // or the handler's error ends the decoding.
  [[nodiscard]] Status feed(std::string_view bytes);
  // The body ended: an error when it ended inside a frame.
  [[nodiscard]] Status finish() const;

 private:
  bedrockFrameHandler handler_;
  std::string held_;
  std::size_t at_ = 0;  // the start of the first frame not yet handed out
  bedrockFrame frame_;  // reused, so header texts keep their capacity from frame to frame
};

// Decodes frames one after another until the body ends between two frames (success), ends
// inside one, holds a malformed frame, or the handler fails (its error is returned unchanged).
[[nodiscard]] Status readEventStream(const bedrockReader& read, const bedrockFrameHandler& handler);

// A reader over bytes already in memory, which hands out at most `step` bytes per call.
[[nodiscard]] bedrockReader bedrockBytesReader(std::string_view bytes,
                                               std::size_t step = kBedrockReadBuffer);

}  // namespace vantel::agent
