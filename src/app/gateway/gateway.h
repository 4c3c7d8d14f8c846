// The gateway area: the MCP gateway's controller and its calls into the tabs.
// This header is what the other areas call in it (starting the calls queued on a tab); its other
// headers stay its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/loop/driver.h"
#include "app/loop/gateway_calls.h"
#include "base/clock.h"
#include "base/error.h"
#include "desktop/logs/audit_log.h"
#include "sqlagent/mcp/gateway.h"
#include "sqlagent/privacy.h"
#include "sqlagent/records.h"

namespace vantel::app {

// gateway/gateway_calls.cpp
// Starts every queued call of the tab (every frame, for each open tab).
void startGatewayCalls(driver& d, const connRef& c);

}  // namespace vantel::app
