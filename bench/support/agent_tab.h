// The agent benchmarks' tab: the loopback model service named in the process's environment as
// the model to call, and the first slot of a driver opened with the Claude provider, as the
// program holds a tab whose panel streams an answer.
#pragma once

#include <cstdlib>

#include "app/agent/agent_settings.h"
#include "app/loop/completion_apply.h"
#include "app/loop/conn.h"
#include "app/loop/driver.h"
#include "app/results/grid_bridge.h"
#include "fixtures/anthropic_peer.h"

namespace vantel::bench {

// The model calls of this process go to `peer`, trusting its certificate.
inline void callPeer(fixtures::AnthropicPeer& peer) {
  setenv("SSL_CERT_FILE", peer.server().ca_file().string().c_str(), 1);
  setenv("ANTHROPIC_BASE_URL", peer.base().c_str(), 1);
  setenv("ANTHROPIC_API_KEY", "sk-bench", 1);
}

// Slot 0 of `d`, open and shown, its agent the Claude provider on the benchmark's model.
inline app::conn& openAgentTab(app::driver& d) {
  app::installGridBridge(d);
  app::installCompletionApply(d);
  app::conn& c = app::makeSlot(d, 0);
  d.shown = d.slots[0];
  app::setSlotStatus(d, c, app::kStatusOpen, "");
  d.state.Agent.Provider = 3;
  d.state.Agent.ClaudeModel = "claude-bench";
  app::normalize(d.state.Agent);
  return c;
}

}  // namespace vantel::bench
