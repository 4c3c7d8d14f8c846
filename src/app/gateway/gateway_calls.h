// An outside agent's tool call from the gateway's server to one connection tab and back: the
// UI thread checks the client and picks the tab, a call task runs the tool with the client's
// limits, its approvals wait in the gateway timeline, its database work waits for the tab's
// worker through a worker hold, the audit log records it, and the timeline gets its final
// entry when its completion comes back.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/gateway/gateway.h"
#include "app/loop/completion.h"
#include "app/loop/gateway_calls.h"
#include "app/loop/queues.h"
#include "base/clock.h"
#include "base/error.h"
#include "desktop/logs/audit_log.h"
#include "sqlagent/mcp/gateway.h"
#include "sqlagent/privacy.h"
#include "sqlagent/records.h"

namespace vantel::app {

struct conn;
struct driver;

// A call's whole life on its tab: approvals, waiting for the worker and the tool.
inline constexpr Duration kGatewayCallLife = std::chrono::seconds(300);

inline constexpr std::string_view kClientRevoked = "this client was revoked in Vantel";
inline constexpr std::string_view kChooseConnection =
    "choose a connection for this client in Vantel's MCP gateway";
inline constexpr ErrorKind kGatewayConnectionClosed{"the connection closed"};

// What a gateway call task needs, built on the UI thread when the call starts.
struct gatewayRequest {
  std::uint64_t run = 0;
  agent::GatewayCall call;
  agent::Access access;
  bool write = false;
  agent::Privacy privacy;
  desktop::audit::Entry auditAs;  // profile label, id, environment; actor "mcp:" + name
};

// What a finished call leaves for the UI thread on its completion.
struct gatewayOutcome {
  agent::GatewayCall call;
  std::optional<agent::Step> step;  // the last step the toolbox reported
  std::optional<Error> err;
};

// The request of a queued call as it starts now; none when its client is gone.
[[nodiscard]] std::optional<gatewayRequest> gatewayRequestFor(driver& d, conn& c,
                                                              const agent::GatewayCall& call);
// Starts the call's task and returns at once; its completion goes on the completion queue.
void runGatewayCall(driver& d, const connRef& c, gatewayRequest r);
// The hold function of a toolbox on tab `c`: waits for the tab's worker (granted by the UI
// thread), the context's end or the tab's close.
[[nodiscard]] std::function<Result<agent::ReleaseFunc>(const Context&, CancelFunc)> holdWorker(
    driver& d, const connRef& c, bool gateway);

}  // namespace vantel::app
