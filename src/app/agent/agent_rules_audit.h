// The audit lines of a change of the agent's safety settings on one connection: its access
// level and its deny and mask lists.
#pragma once

#include "stores/workspace_state.h"

namespace vantel::app {

struct conn;
struct driver;

// One audit line for each of the access level, the deny list and the mask list that differs
// between `before` and the connection's workspace now; nothing when none changed.
void auditAgentRules(driver& d, const conn& c, const store::connectionWorkspace& before);

}  // namespace vantel::app
