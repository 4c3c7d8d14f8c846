// The Codex provider: one local Codex app server per turn, the user's own installation and
// login, with every tool and integration of its own switched off and the toolbox's tools
// offered as its dynamic tools. Also the prompt text the outside agents receive.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "sqlagent/providers/provider.h"

namespace vantel::agent {

// A line of the app server is read up to this many bytes.
inline constexpr size_t kCodexLineBytes = size_t{1} << 20;

inline constexpr std::string_view kCodexStartFailed =
    "Codex could not start. Install Codex CLI (0.167.0 or later), put codex on PATH, and run "
    "codex login";
inline constexpr std::string_view kCodexDisconnected =
    "Codex disconnected before completing the answer; check codex login and CLI version";

// Every turn stands alone.
struct Codex final : Provider {
  Result<std::string> Turn(const Context& ctx, std::string_view system,
                           const std::vector<Message>& messages, Toolbox* toolbox,
                           const UpdateFunc& update) override;
  [[nodiscard]] std::string providerName() const override;  // "Codex"
};

// The arguments after the program: "app-server" and the "-c" overrides.
[[nodiscard]] const std::vector<std::string>& codexArgs();

// One line of the app server, members matched without regard to case.
struct codexMessage {
  std::optional<Json> id;            // absent for notifications
  std::string method;                // empty for responses
  Json params;                       // null when absent
  Json result;                       // null when absent
  std::optional<std::string> error;  // the error's message, when the line has an error
};

// Decodes one line; the decoding failure when it is not a JSON object of that shape.
[[nodiscard]] Result<codexMessage> parseCodexMessage(std::string_view line);

// The conversation as one prompt text: nothing, the one message, or the earlier exchanges with
// their roles and then the current message.
[[nodiscard]] std::string transcript(const std::vector<Message>& messages);

}  // namespace vantel::agent
