// One agent turn of a tab: its task with the callbacks the conversation calls (progress,
// approval, worker hold, audit, diagnostics, feedback draft), the updates applied to the Agent
// panel on the UI thread, the end of the turn, and the approval and cancel actions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/loop/agent_calls.h"
#include "app/loop/completion.h"
#include "base/error.h"
#include "desktop/logs/audit_log.h"
#include "sqlagent/conversation.h"
#include "sqlagent/privacy.h"
#include "sqlagent/providers/provider.h"

namespace vantel::app {

struct conn;
struct driver;

// The action code of an agent turn's completion.
inline constexpr int kAgentTurnAction = 11;
inline constexpr std::string_view kAgentCancelled =
    "Agent cancelled. The last query result is retained.";

// Everything a turn needs, taken from the driver on the UI thread; the task owns its copy.
struct agentAsk {
  std::uint64_t run = 0;
  int tab = 0;
  std::string question;
  agent::WorkspaceContext context;
  std::shared_ptr<agent::Provider> provider;
  std::string providerLabel;
  agent::Memory memory;
  agent::Access access;
  agent::Privacy privacy;
  desktop::audit::Entry auditAs;
  int limit = 20;
  std::uint64_t plan = 0;
};

// The tab's privacy rules: its saved mask list (the default list when never set) and deny list.
[[nodiscard]] agent::Privacy connectionPrivacy(const conn& c);
// The turn the driver would start now for the tab's prepared question: the provider of the
// settings (an OpenCode session named after the tab's chat), the key's notes, the access level
// in force, the privacy rules and the audit identity.
[[nodiscard]] agentAsk prepareAgentTurn(driver& d, conn& c);
// Starts the turn's task and returns at once; its completion goes on the completion queue.
void startAgentTurn(driver& d, const std::shared_ptr<conn>& c, agentAsk ask);
// One update of the current turn into the panel (the grid bridge's applyAgentUpdate).
void applyAgentUpdate(driver& d, conn& c, const agent::Update& u);

// The actions: the user's answer to an approval, cancelling the turn or its running step.
void answerAgentApproval(conn& c);
void cancelAgentTurn(conn& c);
void cancelAgentStep(conn& c);

}  // namespace vantel::app
