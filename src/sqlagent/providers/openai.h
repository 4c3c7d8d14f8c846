// The OpenAI provider: a model through the Responses API with an API key or a ChatGPT sign-in,
// every answer streamed as server-sent events, nothing stored on the service's side, the tool
// loop run by the turn runner over openAIStep.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "sqlagent/providers/provider.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {

// The built-in root of the Responses API, version path included.
inline constexpr std::string_view kOpenAIRoot = "https://api.openai.com/v1";
// The page named when a ChatGPT plan's usage limit is reached.
inline constexpr std::string_view kChatGPTUsagePage = "https://chatgpt.com/settings/usage";

// The namespace tool's descriptions: tools that can lead to a write, and tools that only read.
inline constexpr std::string_view kToolsWrite =
    "Tools of the SQL client for the open database connection. They read; only propose_write "
    "changes data, after the user approves it.";
inline constexpr std::string_view kToolsReadOnly =
    "Read-only tools of the SQL client for the open database connection.";

// The root used in place of kOpenAIRoot, for tests only; empty restores the built-in one. The
// environment never moves it, so a ChatGPT token goes nowhere else.
void setOpenAIRootForTests(std::string root);

struct OpenAI final : Provider {
  std::string Model;  // sent unchanged
  // The bearer credential, called before every request; never logged.
  std::function<Result<std::string>(const Context&)> Token;
  bool Plan = false;  // a ChatGPT sign-in: always the built-in root, and a 401 names the sign-in
  std::string Base;   // root with the version path; empty: the built-in root; unused under Plan

  Result<std::string> Turn(const Context& ctx, std::string_view system,
                           const std::vector<Message>& messages, Toolbox* toolbox,
                           const UpdateFunc& update) override;
  // "OpenAI:plan" under a ChatGPT sign-in, else "OpenAI:api:" and the base address.
  [[nodiscard]] std::string providerName() const override;

  // What one request gave: the output items in the order they finished, and the text pieces.
  struct streamed {
    std::vector<Json> items;
    std::string text;
  };
  // Sends one request body and reads its events.
  [[nodiscard]] std::expected<streamed, stepFailure> stream(const Context& ctx,
                                                            const std::string& body,
                                                            const UpdateFunc& update) const;
};

// The user-facing sentence for a failure of the service (status 0 inside the stream).
[[nodiscard]] Error apiError(bool plan, int status, std::string_view code,
                             std::string_view message);

// The one namespace tool holding the toolbox's tools; null without a toolbox.
[[nodiscard]] Json namespaceTool(const Toolbox* toolbox);

// The request state of one OpenAI turn.
class openAIStep final : public stepper {
 public:
  openAIStep(OpenAI o, std::string_view system, const std::vector<Message>& messages, Json tools);

  void results(const std::vector<toolCall>& calls,
               const std::vector<toolOutputRef>& outputs) override;
  std::expected<stepReply, stepFailure> step(const Context& ctx, bool last,
                                             const UpdateFunc& update) override;

  // The body of the next request, with the outputs' current texts.
  [[nodiscard]] std::string body(bool last) const;

 private:
  // One input item; a tool output also holds its output, whose current text goes in each time a
  // body is built.
  struct entry {
    Json item;
    toolOutputRef output;
  };

  OpenAI o_;
  std::string instructions_;
  std::vector<entry> input_;
  Json tools_;  // the namespace tool in a list, or null
};

}  // namespace vantel::agent
