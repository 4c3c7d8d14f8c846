// The saved gateway over a whole run: a workspace that says "on" with one client serves that
// client on the saved port from the first frames; the port held by another server leaves the
// gateway off and the run goes on; quitting while a call waits for the user ends the call's
// connection before the tabs close, and the way out does not wait for the call. Each run is a
// child process (an ordinary run installs the crash log's handlers), on a fake clock, so that
// only a cancel can end the waiting call.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "app/loop/conn.h"
#include "app/loop/startup.h"
#include "base/json.h"
#include "base/process.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "sqlagent/mcp/gateway.h"
#include "sqlagent/mcp_peers.h"
#include "stores/workspace_codec.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProfile = "0123456789abcdef0123456789abcdef";

// A configuration folder whose workspace says the gateway is on at a free port, with client
// "cli-a" on the saved SQLite connection "Shop", whose agent access is "ask".
class GatewayStartup : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        testing::RunOnSQLiteFile(shop, "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT);"));
    Result<agent::gatewayToken> t = agent::NewToken();
    ASSERT_TRUE(t);
    token = t->token;
    Result<std::shared_ptr<agent::Gateway>> probe = agent::StartGateway(0);
    ASSERT_TRUE(probe);
    port = (*probe)->Port;
    (*probe)->Close();

    store::workspaceState s;
    s.ProfileID = kProfile;
    s.Connection.Path = shop.string();
    s.AgentAccess = "ask";
    s.Gateway.On = true;
    s.Gateway.Port = port;
    store::gatewayClient client;
    client.ID = "cli-a";
    client.Name = "cli-a";
    client.Hash = t->hash;
    client.Profile = kProfile;
    client.Label = "Shop";
    s.Gateway.Clients.push_back(client);
    fs::create_directories(config / "vantel");
    fs::permissions(config, fs::perms::owner_all);
    fs::permissions(config / "vantel", fs::perms::owner_all);
    vantel::testing::WriteFile(workspaceFile(), store::encodeWorkspace(s));
    fs::permissions(workspaceFile(), fs::perms::owner_read | fs::perms::owner_write);
  }

  fs::path workspaceFile() const { return config / "vantel" / "workspace.json"; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/mcp"; }
  bool savedOn() const {
    return Json::parse(vantel::testing::ReadFile(workspaceFile()))["mcp_gateway"]["on"] == true;
  }

  // Runs the program headless with `onFrame`; true when the run ended without an error.
  bool run(std::function<bool(hob_app*)> onFrame) {
    vantel::testing::EnvGuard home("XDG_CONFIG_HOME", config.string());
    runOptions options;
    options.onFrame = [&](hob_app* app, hob_ctx*) { return onFrame(app); };
    runServices services;
    services.clock = std::make_shared<FakeClock>();
    services.createApp = [] { return gui_create_headless_app(0, 0); };
    return static_cast<bool>(runWithOptions(options, services));
  }

  vantel::testing::TempDir tmp;
  fs::path config = tmp / "config";
  fs::path shop = tmp / "shop.sqlite";
  std::string token;
  int port = 0;
};

// A tools/call of run_query as a bare JSON-RPC request; curl's exit status and what it got.
ProcessOutput curlCall(const std::string& url, const std::string& token) {
  ProcessSpec spec;
  spec.argv = {"curl",
               "-s",
               "-X",
               "POST",
               "-H",
               "Authorization: Bearer " + token,
               "-H",
               "Content-Type: application/json",
               "-H",
               "Accept: application/json, text/event-stream",
               "--data",
               R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_query",)"
               R"("arguments":{"sql":"SELECT name FROM items"}}})",
               url};
  spec.env = agent::testing::childEnv();
  Result<ProcessOutput> out = vantel::Run(Context::Background(), spec);
  return out ? *out : ProcessOutput{};
}

// The child of the first case: the list right after start, then a call that waits for the
// user while the window is closed; exits 0 when curl saw its connection end without an answer.
[[noreturn]] void quitWhileACallWaits(GatewayStartup& t) {
  std::atomic<bool> started{false}, listed{false}, curled{false};
  ProcessOutput waited;
  std::thread agentSide;
  const bool ok = t.run([&](hob_app* app) {
    if (!started && gui_conn_status(0) == kStatusOpen) {
      started = true;
      agentSide = std::thread([&] {
        agent::testing::sdkClient client(t.url(), t.token);
        if (client.Connected()["connected"] != true) return;
        const Json tools = client.Ask(Json{{"op", "list"}});
        listed = !tools["result"]["tools"].empty();
        waited = curlCall(t.url(), t.token);
        curled = true;
      });
    }
    if (listed && gui_slot(0)->gateway_waiting == 1) {
      g_gui.quit_confirmed = 1;
      hob_app_quit(app);
    }
    return true;
  });
  if (agentSide.joinable()) agentSide.join();
  // The server closed first: curl saw its connection end, with no answer from a tab.
  const bool cut = curled && waited.exit.code != 0 && waited.out.empty();
  if (!ok || !listed || !cut || !t.savedOn()) {
    std::fprintf(stderr, "ok=%d listed=%d curl=%d out=%s\n", ok, listed.load(), waited.exit.code,
                 waited.out.c_str());
    std::_Exit(1);
  }
  std::_Exit(0);
}

// The child of the second case: another server holds the saved port.
[[noreturn]] void startOnATakenPort(GatewayStartup& t) {
  Result<std::shared_ptr<agent::Gateway>> holder = agent::StartGateway(t.port);
  if (!holder) std::_Exit(2);
  int frames = 0;
  const bool ok = t.run([&](hob_app*) { return ++frames < 5; });
  // The other server still has the port; the saved choice is off.
  const bool kept = (*holder)->Port == t.port;
  (*holder)->Close();
  std::_Exit(ok && kept && frames == 5 && !t.savedOn() ? 0 : 1);
}

TEST_F(GatewayStartup, TheSavedClientIsServedAndQuittingEndsItsWaitingCallFirst) {
  EXPECT_EXIT(quitWhileACallWaits(*this), ::testing::ExitedWithCode(0), "");
}

TEST_F(GatewayStartup, ASavedPortInUseLeavesTheGatewayOffAndTheRunGoesOn) {
  EXPECT_EXIT(startOnATakenPort(*this), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantel::app
