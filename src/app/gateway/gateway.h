// The gateway area as the other areas reach it: starting the calls queued on a tab.
// The gateway area's header for the other areas; the area's other headers stay its own.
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
