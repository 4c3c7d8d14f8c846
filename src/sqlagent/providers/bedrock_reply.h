// One streamed Bedrock reply as its frames arrive: content blocks by index, the answer text,
// the stop reason and the usage, and the blocks the history keeps once the stream ended.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "sqlagent/providers/bedrock_stream.h"
#include "sqlagent/providers/provider.h"

namespace vantel::agent {

// The most content blocks one reply may use (indexes 0 to 255).
inline constexpr int kBedrockBlockLimit = 256;

struct bedrockReply {
  std::string text;
  std::vector<toolCall> calls;
  Json blocks = Json::array();  // the assistant content the history keeps
  std::string stopReason;
  Json usage;  // the last "usage" reported, or null
};

// The largest plain (unstreamed) answer taken.
inline constexpr std::size_t kBedrockPlainLimit = 16'777'216;

// A plain Converse answer: `body` holds what was read, at most one byte past the limit. Thinking
// and text are sent as updates block by block; the blocks are kept as the service sent them.
[[nodiscard]] std::expected<bedrockReply, stepFailure> converseJSON(std::string_view body,
                                                                    const UpdateFunc& update);

class bedrockStreamReply {
 public:
  explicit bedrockStreamReply(std::string profile) : profile_(std::move(profile)) {}

  // Takes one frame. An exception frame fails the request; it may be retried only when it is a
  // throttling or unavailability exception that arrived before anything was shown.
  [[nodiscard]] std::expected<void, stepFailure> onFrame(const bedrockFrame& frame,
                                                         const UpdateFunc& update);
  // The reply once the stream ended cleanly; without a stop reason the answer is incomplete.
  [[nodiscard]] std::expected<bedrockReply, stepFailure> finish();

  // True when a stream exception refused the profile's credentials.
  [[nodiscard]] bool credentialsRejected() const { return credentialsRejected_; }

 private:
  struct block {
    std::string kind;  // "", "text", "tool" or "reasoning"
    std::string text;
    std::string input;
    std::string signature;
    std::string id;
    std::string name;
  };
  block& at(int index);

  std::string profile_;
  std::vector<block> blocks_;
  std::string text_;
  std::optional<std::string> stopReason_;
  Json usage_;
  bool shown_ = false;
  bool credentialsRejected_ = false;
};

}  // namespace vantel::agent
