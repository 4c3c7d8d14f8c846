// What the loop calls in the gateway area: the gateway calls and questions, their completions, a
// tab's gateway session and the gateway actions. Declared here so that the loop names no area's
// header; defined in the area (the file named above each group).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/driver.h"
#include "base/context.h"
#include "base/error.h"

namespace vantel::app {

// gateway/gateway_calls.cpp
// The action code of a finished gateway call's completion.
inline constexpr int kGatewayCallAction = -1;

// A call from the server's queue (one per frame): a listing is answered at once, a tool call is
// queued on its client's open tab or refused with a failed timeline entry.
void applyGatewayCall(driver& d, const agent::GatewayCall& call);

// An approval question of a call task (one per frame): approved at once under a running read
// grant, else a waiting timeline entry.
void applyGatewayQuestion(driver& d, const gatewayAsk& ask);

// A finished call (completion action -1): its timeline entries give way to its final entry.
void completeGatewayCall(driver& d, conn& c, const completion& done);

// The calls still queued on a tab that closes get `reason` as their error.
void dropGatewayCalls(conn& c, const std::string& reason);

// Fills the driver's gateway hooks: questions, calls, the waiting counts and the close at exit.
void installGatewayBridge(driver& d);

// gateway/gateway_settings.cpp
// Closes a running server and forgets it (the way out; also code 77).
void closeGateway(driver& d);

// Ends the tab's gateway session: old calls fail with `reason`, their waiting entries vanish.
void endGatewaySession(driver& d, conn& c, const std::string& reason);

// The start of a run: turns the gateway on when saved on, then fills the view.
void startGateway(driver& d);

// Runs gateway action `code` (76 to 80, 82 to 87) with the gateway view's inputs; the profile of
// the connection shown in the window is `shown`'s when it is open. False for another code.
bool gatewayAction(driver& d, int code);

}  // namespace vantel::app
