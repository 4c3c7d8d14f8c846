// The MCP bridge: a private MCP server for an agent program that a provider starts for one turn.
// It listens on a free loopback port for the turn's length, answers only the holder of a random
// token, runs each tool call on the turn's toolbox one at a time, and keeps the first hard
// failure of a call, which also ends the turn.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {

class httpExchange;
struct mcpAnswer;

class mcpBridge {
 public:
  mcpBridge(Context ctx, CancelFunc stop, Toolbox& tools, std::string token)
      : ctx(std::move(ctx)), stop(std::move(stop)), tools(tools), token(std::move(token)) {}

  const Context ctx;      // the turn's context; every tool call runs under it
  const CancelFunc stop;  // cancels the turn
  Toolbox& tools;         // the turn's toolbox; it outlives the bridge's server
  // 64 lower-case hex digits of 32 random bytes; the agent sends "Bearer " and this.
  const std::string token;

  // The first failure of a tool call (an error of the call itself, not a tool's refusal).
  [[nodiscard]] Status failure();

  // Answers one request: the token and path check, then the protocol.
  [[nodiscard]] mcpAnswer ServeHTTP(httpExchange& ex);

 private:
  std::mutex mu_;  // serialises tool calls and guards err_
  std::optional<Error> err_;
};

struct bridgeStart {
  std::shared_ptr<mcpBridge> bridge;
  std::string address;  // "http://127.0.0.1:PORT/mcp"
  // Closes the server and its connections, and waits for a tool call still running (cancel the
  // turn's context first to cut it short); call it when the turn ends.
  std::function<void()> close;
};

// Starts a bridge for a turn: its context, the cancel function of that context, and its
// toolbox. Errors of the random source and of listening are returned and nothing runs.
[[nodiscard]] Result<bridgeStart> startBridge(const Context& ctx, CancelFunc stop, Toolbox& tools,
                                              Duration headerLimit = std::chrono::seconds(10));

}  // namespace vantel::agent
