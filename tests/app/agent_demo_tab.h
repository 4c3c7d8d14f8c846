// A headless driver whose shown tab is the demo SQLite database, with a loopback stand-in of
// the Messages API as the agent's model service (the scripted peer unless a test brings its
// own): the agent bridge installed, and every agent turn's completion applied to its tab and
// counted.
#pragma once

#include <gtest/gtest.h>

#include "app/agent/agent_settings.h"
#include "app/agent/agent_turn.h"
#include "app/results/grid_bridge.h"
#include "dbclient/transfer/demo_database.h"
#include "driver_fixture.h"
#include "fixtures/anthropic_peer.h"
#include "gui/gui.h"
#include "support/test_env.h"

namespace vantel::app {

template <typename Peer>
class AgentDemoTabOn : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    ASSERT_TRUE(db::CreateDemo(demo.string()));
    db::Request connect;
    connect.Action = "connect";
    connect.Path = demo.string();
    c = d.shown;
    ASSERT_EQ(c->w->Execute(Context::Background(), nullptr, connect).Error, "");
    c->dialect = "sqlite";
    c->name = "demo";
    c->ws.AgentAccess = "results";
    d.configDir = dir.path();
    d.state.Agent.Provider = 3;
    d.state.Agent.ClaudeModel = "claude-test";
    normalize(d.state.Agent);
    installGridBridge(d);
    installAgentBridge(d);
    d.hooks.applyCompletion = [this](driver&, completion&& done) {
      if (done.action != kAgentTurnAction) return;
      gui_conn_use(done.c->slot);
      completeAgentTurn(d, *done.c, done);
      gui_conn_use(-1);
      ++finished;
    };
  }

  vantel::testing::TempDir dir;
  std::filesystem::path demo = dir / "demo.db";
  Peer peer;
  vantel::testing::EnvGuard ca{"SSL_CERT_FILE", peer.server().ca_file().string()};
  vantel::testing::EnvGuard base{"ANTHROPIC_BASE_URL", peer.base()};
  vantel::testing::EnvGuard key{"ANTHROPIC_API_KEY", "sk-test"};
  connRef c;
  int finished = 0;  // agent turns completed
};
using AgentDemoTab = AgentDemoTabOn<fixtures::AnthropicPeer>;

}  // namespace vantel::app
