// The Model Context Protocol as outside agents speak it to us: one JSON-RPC 2.0 message per HTTP
// POST. The handler keeps no state; the caller gives it the tool listing and the tool call, and
// it turns them into protocol answers. Who may call is the caller's business (the gateway and
// the bridge check that before they get here).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {

// The body bytes the handler reads of one request; an object cut by it does not decode.
inline constexpr std::size_t kMCPBodyLimit = 1'048'576;

// The members of a request the handler reads; every other member is ignored.
struct mcpRequest {
  std::optional<std::string> id;  // the raw JSON text of "id"; absent for a notification
  std::string method;             // "method", empty when absent or null
  std::string params;             // the raw JSON text of "params", empty when absent
};

// The first JSON value of `body`, which must be an object; anything after it is ignored. Empty
// for malformed JSON, a value that is not an object, or members of the wrong type.
[[nodiscard]] std::optional<mcpRequest> parseMCPRequest(std::string_view body);

// One HTTP answer: status, content type and body (empty type and body for none).
struct mcpAnswer {
  int status = 200;
  std::string contentType;
  std::string body;
};

// A plain-text error answer: the message and a line feed, as text/plain.
[[nodiscard]] mcpAnswer plainAnswer(int status, std::string_view message);

using mcpToolList = std::function<std::vector<Tool>()>;
// Runs a tool with its name and the arguments' JSON text.
using mcpToolCall =
    std::function<Result<std::string>(std::string_view name, std::string_view args)>;

// Answers one request given its HTTP method and the first kMCPBodyLimit bytes of its body.
[[nodiscard]] mcpAnswer answerMCP(std::string_view httpMethod, std::string_view body,
                                  const mcpToolList& list, const mcpToolCall& call);

}  // namespace vantel::agent
