// The provider for an outside coding agent that speaks the Agent Client Protocol (JSON-RPC 2.0
// over its stdin and stdout): one agent process per turn, the toolbox offered to it as the MCP
// server "vantel" through the turn's private bridge and no other tools, its permission requests
// answered by a fixed policy, and its message chunks streamed as the answer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "sqlagent/providers/provider.h"

namespace vantel::agent {

// A line of the agent is read up to this many bytes.
inline constexpr size_t kACPLineBytes = size_t{4} << 20;
// Error texts of the agent are shown up to this many bytes.
inline constexpr size_t kACPErrorBytes = 300;

struct ACP final : Provider {
  std::string Name;               // as the user sees it, in the status and every message
  std::string Command;            // the program, found on PATH
  std::vector<std::string> Args;  // its arguments
  std::vector<std::string> Env;   // "NAME=value" added to this program's environment
  std::string Auth;               // the method id sent with "authenticate"; empty: none
  // Takes the turn's temporary folder, may write files there, and returns extra arguments.
  std::function<Result<std::vector<std::string>>(const std::string& folder)> Prepare;

  Result<std::string> Turn(const Context& ctx, std::string_view system,
                           const std::vector<Message>& messages, Toolbox* toolbox,
                           const UpdateFunc& update) override;
  // "ACP:", the name, ":" and the command.
  [[nodiscard]] std::string providerName() const override;

  // The outcome object for a permission request's params: the first option of the wanted kind
  // as "selected", else "cancelled".
  [[nodiscard]] Json permission(const Json& params, const Toolbox* toolbox) const;
};

// One line of the agent, members matched without regard to case.
struct acpMessage {
  std::optional<Json> id;  // absent for notifications
  std::string method;      // empty for responses
  Json params;             // null when absent
  Json result;             // null when absent
  struct failure {
    int64_t code = 0;
    std::string message;
  };
  std::optional<failure> error;
};

// Decodes one line; nothing when it is not a JSON object of that shape.
[[nodiscard]] std::optional<acpMessage> parseACPMessage(std::string_view line);

// The tool a permission title names, or empty: the trimmed title without one leading
// "vantel.", "vantel/", "vantel__" or "mcp__vantel__" and one trailing " (vantel MCP Server)".
[[nodiscard]] std::string_view permissionTool(std::string_view title);

}  // namespace vantel::agent
