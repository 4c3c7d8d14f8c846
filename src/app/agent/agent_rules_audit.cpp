/*
 * Compares the saved agent settings from before a change with the connection's current ones and
 * records an audit line for each that differs in effect. The caller must pass a copy taken before
 * `c.ws` was updated.
 */
#include "app/agent/agent_rules_audit.h"

#include <string>

#include "app/agent/agent_settings.h"
#include "app/loop/conn.h"
#include "app/loop/requests.h"

namespace vantel::app {

namespace {

// An unset mask means the default list, so saving that same list explicitly is no change; a set
// but empty mask means no list.
std::string maskOf(const store::connectionWorkspace& ws) {
  return ws.AgentMask ? *ws.AgentMask : std::string(store::kDefaultAgentMask);
}

}  // namespace

void auditAgentRules(driver& d, const conn& c, const store::connectionWorkspace& before) {
  const store::connectionWorkspace& now = c.ws;
  // A missing word counts as schema, so filling it in with schema changes nothing.
  const std::string_view level = accessWord(accessOfWord(now.AgentAccess));
  if (accessWord(accessOfWord(before.AgentAccess)) != level)
    recordAudit(d, c, "user", "agent_access", "", -1, std::string(level), "");
  if (before.AgentDeny != now.AgentDeny)
    recordAudit(d, c, "user", "agent_deny", now.AgentDeny, -1,
                now.AgentDeny.empty() ? "cleared" : "set", "");
  if (maskOf(before) != maskOf(now)) {
    const std::string mask = maskOf(now);
    // The line carries the mask in force, so "default" comes with the default list's text.
    recordAudit(d, c, "user", "agent_mask", mask, -1,
                !now.AgentMask ? "default"
                : mask.empty() ? "cleared"
                               : "set",
                "");
  }
}

}  // namespace vantel::app
