// The gateway's settings on a headless driver with a fake clock: saved settings that fail their
// check, the read window, client ids, connection choices, read grants, setting up an outside
// agent and the waiting counts of a session.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "app/gateway/gateway_settings.h"
#include "driver_fixture.h"
#include "stores/workspace_codec.h"
#include "stores/workspace_store.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

using namespace std::chrono_literals;
using vantel::testing::EnvGuard;

class GatewaySettings : public DriverTest {
 protected:
  void TearDown() override {
    closeGateway(d);
    DriverTest::TearDown();
  }
  vantel::testing::TempDir dir;
};

TEST_F(GatewaySettings, SavedSettingsThatFailTheirCheckLoadAsOff) {
  struct bad {
    const char* name;
    void (*change)(Json& gw);
  };
  const bad cases[] = {
      {"33 clients",
       [](Json& gw) {
         for (int i = 0; i < 33; ++i) gw["clients"].push_back({{"id", "c" + std::to_string(i)}});
       }},
      {"port 70000", [](Json& gw) { gw["port"] = 70000; }},
      {"window 30", [](Json& gw) { gw["allow_reads_minutes"] = 30; }},
      {"limit 3", [](Json& gw) { gw["clients"][0]["limit"] = 3; }},
      {"300-byte label", [](Json& gw) { gw["clients"][0]["label"] = std::string(300, 'x'); }},
  };
  for (const bad& b : cases) {
    Json j = Json::parse(store::encodeWorkspace(store::workspaceState{}));
    j["layout"] = "kept";
    j["mcp_gateway"] = {{"on", true},
                        {"port", 4100},
                        {"clients", {{{"id", "client-1"}, {"name", "Codex"}, {"limit", 1}}}},
                        {"allow_reads_minutes", 60}};
    b.change(j["mcp_gateway"]);
    std::ofstream(dir / "workspace.json") << j.dump();
    std::filesystem::permissions(dir / "workspace.json", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write);
    store::workspaceOpenOptions options;
    options.configDir = dir.path();
    options.savedLocator = [](std::string_view l) -> Result<std::string> { return std::string(l); };
    auto opened = store::openWorkspaceStore(options);
    ASSERT_TRUE(opened) << b.name << ": " << opened.error().message();
    ASSERT_TRUE(opened->state) << b.name;
    const store::gatewaySettings& g = opened->state->Gateway;
    EXPECT_FALSE(g.On) << b.name;
    EXPECT_EQ(g.Port, 0) << b.name;
    EXPECT_TRUE(g.Clients.empty()) << b.name;
    EXPECT_EQ(opened->state->Layout, "kept") << b.name;
  }
}

TEST_F(GatewaySettings, WindowsIdsAndGrants) {
  EXPECT_EQ(kReadWindows[readWindow(d.state.Gateway)], 15);  // 0 means 15
  d.state.Gateway.Reads = 480;
  EXPECT_EQ(readWindow(d.state.Gateway), 3);

  // Two clients within one second of the clock.
  std::string a = addGatewayClient(d, "  First  ", "");
  std::string b = addGatewayClient(d, "Second", "");
  ASSERT_EQ(d.state.Gateway.Clients.size(), 2u);
  EXPECT_EQ(d.state.Gateway.Clients[0].Name, "First");
  EXPECT_NE(d.state.Gateway.Clients[0].ID, d.state.Gateway.Clients[1].ID);
  EXPECT_NE(a, b);
  EXPECT_EQ(d.state.Gateway.Clients[0].Hash, agent::TokenHash(a));
  EXPECT_EQ(d.state.Gateway.Clients[0].Used, "");
  EXPECT_EQ(lastUseText(""), "never");
  EXPECT_TRUE(addGatewayClient(d, "   ", "").empty());
  EXPECT_EQ(d.gateway.status, "Could not create the client: ");
  EXPECT_FALSE(d.gateway.ok);

  // Shortening the window from 480 to 5 minutes shortens the longer grants only.
  const SystemTime now = clock->Now();
  const std::string first = d.state.Gateway.Clients[0].ID, second = d.state.Gateway.Clients[1].ID;
  d.gateway.grants[{first, "p1"}] = now + 480min;
  d.gateway.grants[{second, "p1"}] = now + 3min;
  setReadWindow(d, 0);
  EXPECT_EQ(d.state.Gateway.Reads, 5);
  EXPECT_EQ((d.gateway.grants[{first, "p1"}]), now + 5min);
  EXPECT_EQ((d.gateway.grants[{second, "p1"}]), now + 3min);
  EXPECT_EQ(minutesLeft(now + 5min, now + 1s), 5);
  EXPECT_EQ(minutesLeft(now + 3min, now + 3min - 1s), 1);

  // Revoking by the sorted position last shown, then all; expired ones are pruned.
  revokeReadGrants(d, 1);
  ASSERT_EQ(d.gateway.grants.size(), 1u);
  EXPECT_EQ(d.gateway.grants.begin()->first.first, first);
  clock->Advance(5min);
  gatewayGrantsToC(d);
  EXPECT_TRUE(d.gateway.grants.empty());
  d.gateway.grants[{first, "p1"}] = clock->Now() + 1min;
  revokeReadGrants(d, -1);
  EXPECT_TRUE(d.gateway.grants.empty());

  // Removing a client drops its grants.
  d.gateway.grants[{first, "p1"}] = clock->Now() + 1min;
  removeGatewayClient(d, 0);
  EXPECT_TRUE(d.gateway.grants.empty());
  ASSERT_EQ(d.state.Gateway.Clients.size(), 1u);
  EXPECT_EQ(d.state.Gateway.Clients[0].Name, "Second");
}

TEST_F(GatewaySettings, AClosedConnectionIsOfferedWithItsLabel) {
  conn& open = tab();
  open.profileID = "p-open";
  open.name = "Open one";
  store::gatewayClient cl;
  cl.ID = "client-1-1";
  cl.Name = "Claude";
  cl.Profile = "p-old";
  cl.Label = "Old";
  d.state.Gateway.Clients.push_back(cl);
  std::vector<gatewayOption> options = gatewayOptions(d);
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0].label, "Open one");
  EXPECT_EQ(options[1].label, "Old (closed)");
  setClientConnection(d, 0, 1);
  EXPECT_EQ(d.state.Gateway.Clients[0].Profile, "p-old");
  EXPECT_EQ(d.state.Gateway.Clients[0].Label, "Old");
  EXPECT_EQ(gatewayAccessText(d, d.state.Gateway.Clients[0]), "Schema");  // unknown word
  setClientConnection(d, 0, 0);
  EXPECT_EQ(d.state.Gateway.Clients[0].Profile, "p-open");
  d.state.Gateway.Clients[0].Profile.clear();
  EXPECT_EQ(gatewayAccessText(d, d.state.Gateway.Clients[0]), "none chosen");
}

TEST_F(GatewaySettings, SettingUpCodexTwiceKeepsOneClientWithTheNewToken) {
  EnvGuard home{"HOME", dir.path().string()};
  setUpOutsideAgent(d, 1, "");
  ASSERT_TRUE(d.gateway.server) << d.gateway.status;
  ASSERT_EQ(d.state.Gateway.Clients.size(), 1u);
  const std::string hash = d.state.Gateway.Clients[0].Hash;
  EXPECT_EQ(d.gateway.status,
            "Added to ~/.codex/config.toml. Restart Codex to connect. Choose its connection "
            "below.");
  EXPECT_TRUE(d.gateway.ok);
  setUpOutsideAgent(d, 1, "");
  ASSERT_EQ(d.state.Gateway.Clients.size(), 1u);
  EXPECT_EQ(d.state.Gateway.Clients[0].Name, "Codex");
  EXPECT_NE(d.state.Gateway.Clients[0].Hash, hash);
  const std::string config = vantel::testing::ReadFile(dir / ".codex" / "config.toml");
  EXPECT_NE(config.find("127.0.0.1:" + std::to_string(d.gateway.server->Port) + "/mcp"),
            std::string::npos);
  setUpOutsideAgent(d, 7, "");  // no such agent: nothing changes
  EXPECT_EQ(d.state.Gateway.Clients.size(), 1u);
  toggleGateway(d);
  EXPECT_FALSE(d.gateway.server);
  EXPECT_FALSE(d.state.Gateway.On);
}

TEST_F(GatewaySettings, ASessionEndDropsOnlyItsWaitingEntries) {
  conn& c = tab();
  c.profileID = "p1";
  auto waitingEvent = [&](std::uint64_t session) {
    gatewayEvent e;
    e.profile = "p1";
    e.session = session;
    e.status = kGatewayWaiting;
    e.answer = std::make_shared<Chan<agent::Decision>>(1);
    e.call.Reply = std::make_shared<Chan<agent::GatewayReply>>(1);
    return e;
  };
  gatewayEvent answered = waitingEvent(c.gwSession);
  answered.answer = nullptr;
  answered.status = kGatewayRunning;
  addGatewayEvent(d, waitingEvent(c.gwSession));
  addGatewayEvent(d, answered);
  EXPECT_EQ(gatewayWaiting(d, c), 1);
  const Context old = c.gw.ctx;
  endGatewaySession(d, c, "database connection changed");
  EXPECT_EQ(old.Err().error().message(), "database connection changed");
  EXPECT_FALSE(c.gw.ctx.IsDone());
  ASSERT_EQ(d.gateway.timeline.size(), 1u);
  EXPECT_EQ(d.gateway.timeline[0].status, kGatewayRunning);
  addGatewayEvent(d, waitingEvent(c.gwSession));
  EXPECT_EQ(gatewayWaiting(d, c), 1);
  for (int i = 0; i < 205; ++i) addGatewayEvent(d, answered);
  EXPECT_EQ(d.gateway.timeline.size(), kGatewayTimelineLength);
}

}  // namespace
}  // namespace vantel::app
