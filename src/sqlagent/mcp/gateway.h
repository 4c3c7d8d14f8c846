// The MCP gateway: an HTTP server on the loopback address through which registered outside
// agents use the database tools of an open connection. It runs no tool itself: every listing
// and every call goes to the application's driver as a GatewayCall on `Calls`, and the request
// waits for the one GatewayReply. Each client holds a bearer token of its own; the gateway
// knows only the tokens' SHA-256 hashes.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chan.h"
#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {

class loopbackServer;
class httpExchange;
struct mcpAnswer;

// The answer to one GatewayCall.
struct GatewayReply {
  std::vector<Tool> Tools;   // the answer to a listing
  std::string Text;          // the tool's result text
  std::optional<Error> Err;  // the tool's error
};

// One listing or tool call of an outside agent, waiting for the driver.
struct GatewayCall {
  Context Ctx;         // ends when the client goes away, at Close, or when the wait is over
  std::string Client;  // the client id of the token
  std::string Tool;    // empty: list the tools
  std::string Arguments;
  // Holds the one answer; sending on it never blocks, even after the gateway stopped waiting.
  std::shared_ptr<Chan<GatewayReply>> Reply;
};

// Calls waiting for the driver at most.
inline constexpr std::size_t kGatewayQueue = 16;

// The time limits; tests shorten them.
struct gatewayLimits {
  Duration call = std::chrono::seconds(300);    // a call's wait for the queue and the reply
  Duration headers = std::chrono::seconds(10);  // reading one request's headers
};

inline constexpr std::string_view kGatewayBusy = "Vantel is busy; try again";
inline constexpr std::string_view kGatewayTimeout =
    "Vantel did not answer in time; the connection may be busy";
inline constexpr std::string_view kGatewayUnknownToken =
    "unknown or revoked token: create a client in Vantel's MCP gateway";

// `bytes` bytes from the system's secure random source as lower-case hex digits.
[[nodiscard]] Result<std::string> randomHex(std::size_t bytes);

// A new client token ("velt_" and 64 lower-case hex digits of 32 random bytes) and its hash.
struct gatewayToken {
  std::string token;
  std::string hash;
};
[[nodiscard]] Result<gatewayToken> NewToken();
// The SHA-256 of the token's bytes as 64 lower-case hex digits.
[[nodiscard]] std::string TokenHash(std::string_view token);

class Gateway {
 public:
  // Made by StartGateway.
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;
  ~Gateway();

  std::shared_ptr<Chan<GatewayCall>> Calls;  // capacity 16
  int Port = 0;                              // the port actually listened on
  // Called after each call entered the queue (the application wakes its UI thread); set it
  // before the first request may come.
  std::function<void()> OnCall;

  // Replaces the client table (token hash to client id); requests already past the token check
  // go on.
  void SetClients(std::map<std::string, std::string> clients);
  // Closes the server and every open connection; waiting hand-offs end at once. Calling it
  // again does nothing.
  void Close();

  // Answers one request that reached the server: the access checks, then the protocol.
  [[nodiscard]] mcpAnswer ServeHTTP(httpExchange& ex);

 private:
  friend Result<std::shared_ptr<Gateway>> StartGateway(int port, gatewayLimits limits);
  explicit Gateway(gatewayLimits limits);

  // One hand-off to the driver; the reply, or the busy or time-out failure.
  [[nodiscard]] Result<GatewayReply> handOff(httpExchange& ex, const std::string& client,
                                             std::string_view tool, std::string_view arguments);

  gatewayLimits limits_;
  std::unique_ptr<loopbackServer> server_;
  std::mutex mu_;
  std::map<std::string, std::string> clients_;
};

// Listens on 127.0.0.1:port (0: a free one, see Port) and serves until Close. A failure to
// listen is returned as the system gives it and nothing runs.
[[nodiscard]] Result<std::shared_ptr<Gateway>> StartGateway(int port, gatewayLimits limits = {});

// The toolbox for one outside call (or, without a workspace, for learning which tools a client
// may see): call limit 1, gateway mode, the writes flag, the privacy rules (none at access
// level 0) and the oversight callbacks; nothing else.
[[nodiscard]] Toolbox GatewayToolbox(db::Workspace* w, Access access, bool writes,
                                     const Privacy& privacy, const Oversight& oversight,
                                     std::function<Status(const Update&)> emit);

}  // namespace vantel::agent
