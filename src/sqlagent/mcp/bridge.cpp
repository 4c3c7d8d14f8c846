/*
 * Serves a turn's toolbox over HTTP on the loopback address. The server's handler shares ownership
 * of the bridge and passes each request to ServeHTTP, which hands accepted ones to answerMCP with
 * callbacks for listing and calling tools. The first failed call is stored for failure() and stops
 * the turn.
 */
#include "sqlagent/mcp/bridge.h"

#include <httplib.h>
#include <sodium.h>

#include <utility>

#include "sqlagent/mcp/gateway.h"
#include "sqlagent/mcp/loopback_server.h"
#include "sqlagent/mcp/mcp_protocol.h"

namespace vantel::agent {

// The lock is held for the length of a tool call, so this waits for a running one.
Status mcpBridge::failure() {
  std::lock_guard lock(mu_);
  if (err_) return Fail(*err_);
  return Ok();
}

mcpAnswer mcpBridge::ServeHTTP(httpExchange& ex) {
  const httplib::Request& req = ex.request();
  const std::string auth = req.get_header_value("Authorization");
  const std::string want = "Bearer " + token;
  // Lengths may differ at once; equal lengths are compared in constant time.
  const bool tokenOK =
      auth.size() == want.size() && sodium_memcmp(auth.data(), want.data(), want.size()) == 0;
  if (!tokenOK || req.path != "/mcp") return plainAnswer(403, "forbidden");
  // The body is read only after the token and path have passed.
  const std::string body = req.method == "POST" ? ex.body(kMCPBodyLimit) : std::string();
  return answerMCP(
      req.method, body, [this] { return tools.Tools(); },
      [this](std::string_view name, std::string_view arguments) -> Result<std::string> {
        std::lock_guard lock(mu_);
        Result<std::string> out = tools.Call(ctx, name, arguments);
        // Later failures neither replace the first error nor call stop again.
        if (!out && !err_) {
          err_ = out.error();
          stop();
        }
        return out;
      });
}

Result<bridgeStart> startBridge(const Context& ctx, CancelFunc stop, Toolbox& tools,
                                Duration headerLimit) {
  VANTEL_TRY(std::string token, randomHex(32));
  auto bridge = std::make_shared<mcpBridge>(ctx, std::move(stop), tools, std::move(token));
  VANTEL_TRY(std::unique_ptr<loopbackServer> server,
             loopbackServer::Start(0, headerLimit,
                                   [bridge](httpExchange& ex) { return bridge->ServeHTTP(ex); }));
  bridgeStart out;
  out.bridge = bridge;
  // Port 0 let the system choose, so the real port is read here, before the server is moved away.
  out.address = "http://127.0.0.1:" + std::to_string(server->port()) + "/mcp";
  // std::function needs a copyable target, which a lambda holding a unique_ptr is not.
  std::shared_ptr<loopbackServer> shared(std::move(server));
  out.close = [shared] { shared->Close(); };
  return out;
}

}  // namespace vantel::agent
