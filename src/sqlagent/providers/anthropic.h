// The Anthropic provider: a Claude model through the Messages API, every answer streamed as
// server-sent events, the tool loop run by the turn runner over anthropicStep.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http_client.h"
#include "base/json.h"
#include "sqlagent/providers/provider.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {

// The root of the Messages API when Base is empty.
inline constexpr std::string_view kAnthropicRoot = "https://api.anthropic.com";

struct Anthropic final : Provider {
  std::string Model;                         // sent unchanged
  std::function<Result<std::string>()> Key;  // called before every request; never logged
  std::string Base;                          // empty: kAnthropicRoot
  const HttpClient* Client = nullptr;        // null: modelClient()

  Result<std::string> Turn(const Context& ctx, std::string_view system,
                           const std::vector<Message>& messages, Toolbox* toolbox,
                           const UpdateFunc& update) override;
  // "Anthropic:" and the base address.
  [[nodiscard]] std::string providerName() const override;

  // What one streamed request gave: the content blocks, the stop reason and the text pieces.
  struct streamed {
    std::vector<Json> blocks;
    std::string stop;
    std::string text;
  };
  // Sends one request body and reads its events.
  [[nodiscard]] std::expected<streamed, stepFailure> stream(const Context& ctx,
                                                            const std::string& body,
                                                            const UpdateFunc& update) const;
};

// The user-facing sentence for a failure of the service (status 0 inside the stream).
[[nodiscard]] Error anthropicError(int status, std::string_view type, std::string_view message);

// The messages with a cache mark on the last block of the newest one; the list given keeps none.
[[nodiscard]] Json cached(const Json& messages);

// The request state of one Anthropic turn.
class anthropicStep final : public stepper {
 public:
  anthropicStep(Anthropic a, std::string_view system, const std::vector<Message>& messages,
                const std::vector<Tool>& tools);

  void results(const std::vector<toolCall>& calls,
               const std::vector<toolOutputRef>& outputs) override;
  std::expected<stepReply, stepFailure> step(const Context& ctx, bool last,
                                             const UpdateFunc& update) override;

  // The body of the next request, with the outputs' current texts.
  [[nodiscard]] std::string body(bool last) const;

 private:
  // One message of the history; a batch of tool results also holds its outputs, whose current
  // texts go into its blocks each time a body is built.
  struct entry {
    Json message;
    std::vector<toolOutputRef> outputs;
  };

  Anthropic a_;
  Json system_;
  std::vector<entry> history_;
  Json defs_;
};

}  // namespace vantel::agent
