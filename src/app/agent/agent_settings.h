// The agent settings seen from the driver: repairing the saved record, the provider table and
// the provider value a turn runs on, the saved keys, the access level in force for a connection,
// the OpenCode model list, and the settings actions of the Agent panel.
//
// Everything runs on the UI thread except fetchOpenCodeModels, the model-list task.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/agent/agent.h"
#include "app/loop/agent_calls.h"
#include "app/loop/queues.h"
#include "base/error.h"
#include "sqlagent/providers/opencode.h"
#include "sqlagent/providers/provider.h"
#include "sqlagent/records.h"
#include "stores/workspace_state.h"

namespace vantel::app {

struct conn;
struct driver;

// One row of the provider table: the label the settings show and chats save and the variable
// that moves the service's address ("" for none). The key account in the credential store is
// store::providerAccount's.
struct providerRow {
  std::string_view label;
  std::string_view baseVariable;
};
inline constexpr int kProviderCount = 9;
inline constexpr int kMaxModelBytes = 128;
inline constexpr std::int64_t kDefaultMaxCalls = 20;

// The row of `index`; an index outside the table gives an empty row.
[[nodiscard]] const providerRow& providerInfo(std::int64_t index);

// Repairs a loaded record in place: provider in range, valid model names, trimmed texts and a
// tool-call limit of 1 to 100.
void normalize(store::agentSettings& s);
// The model of the chosen provider.
[[nodiscard]] std::string model(const store::agentSettings& s);
// Stores `name` as the model of `provider`; providers without a model setting keep nothing.
void setModel(store::agentSettings& s, std::int64_t provider, const std::string& name);

// The OpenCode value of the settings (Zen, or Go for provider 8).
[[nodiscard]] agent::OpenCode openCode(const store::agentSettings& s);
// The saved key of `account`; none saved is the error that asks for it, `who` naming the
// provider ("an OpenAI", "an Anthropic", ...).
[[nodiscard]] Result<std::string> savedKey(std::string_view account, std::string_view who);
// The Antigravity agent's preparation in its private folder: a settings file that allows only
// this program's tools, and the arguments that point the agent at it.
[[nodiscard]] Result<std::vector<std::string>> prepareAntigravity(const std::string& folder);

[[nodiscard]] std::string_view accessWord(agent::Access level);

// Starts a model-list task under a new generation number.
void refreshOpenCodeModels(driver& d);
// The model-list task: looks up the key, reads the list, sends the answer.
void fetchOpenCodeModels(std::uint64_t generation, queue<openCodeModels> answers,
                         std::shared_ptr<Signal> shutdown, store::agentSettings settings);
// Fills the settings' model list in the panel from one answer: its status line, then each
// model's id with its label.
void openCodeModelsToC(const openCodeModels& answer);
[[nodiscard]] std::string openCodeStatus(const openCodeModels& answer);
[[nodiscard]] std::string openCodeLabel(int provider, const agent::OpenCodeModel& m);

// Pushes the settings and the account state into the panel of the screens' target tab.
void agentToC(agent::Access level, bool signingIn, const std::string& message,
              const store::agentSettings& s);

// The settings actions: save (also posted when the provider choice changes), remove the key
// (signs out of ChatGPT for a provider without one), load the model list, welcome seen.
void saveAgentSettings(driver& d);
void removeAPIKey(driver& d);
void loadAgentModels(driver& d);
void agentWelcomed(driver& d);

}  // namespace vantel::app
