// The OpenCode provider: turns on the OpenCode inference service under its Zen or Go plan,
// through its chat-completions path with a session header, and the list of the chat models with
// tool use that a key may pick.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http_client.h"
#include "base/json.h"
#include "sqlagent/providers/provider.h"

namespace vantel::agent {

// The built-in root of the service, the host the transport sentence names, and the page where
// keys are made.
inline constexpr std::string_view kOpenCodeRoot = "https://opencode.ai/zen";
inline constexpr std::string_view kOpenCodeHost = "opencode.ai";
inline constexpr std::string_view kOpenCodeConsole = "https://opencode.ai/auth";
// The model list is read up to this many bytes.
inline constexpr size_t kModelListBytes = size_t{8} << 20;

// One model a key may use.
struct OpenCodeModel {
  std::string ID;    // sent as "model"
  std::string Name;  // the ID when the service gives no name
  double Price = 0;  // the input price for text as the service gives it; 0 without one
};

struct OpenCode final : Provider {
  bool Go = false;                           // the Go plan: "/go" after the root
  std::string Model;                         // handed on unchanged
  std::function<Result<std::string>()> Key;  // the key for turns; never logged
  std::string Session;                       // empty: a fresh one per turn
  std::string Base;                          // empty: kOpenCodeRoot
  const HttpClient* Client = nullptr;        // null: modelClient()

  Result<std::string> Turn(const Context& ctx, std::string_view system,
                           const std::vector<Message>& messages, Toolbox* toolbox,
                           const UpdateFunc& update) override;
  // "OpenCode:", "go" or "zen", ":" and the base address.
  [[nodiscard]] std::string providerName() const override;

  // Base or the built-in root without one trailing "/", then "/go" on the Go plan.
  [[nodiscard]] std::string root() const;
  // The chat models with tool use `key` may use on this plan, sorted by name; Key, Model and
  // Session are not used.
  [[nodiscard]] Result<std::vector<OpenCodeModel>> OpenCodeModels(const Context& ctx,
                                                                  std::string_view key) const;
};

// The usable entries of a decoded model list in name order; empty when there are none.
[[nodiscard]] std::vector<OpenCodeModel> listedModels(const Json& answer);

// "ses_" and 16 random bytes in unpadded URL-safe base64.
[[nodiscard]] std::string newSessionID();

}  // namespace vantel::agent
