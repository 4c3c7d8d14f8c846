// The MCP gateway set up from the running program's real window (Xvfb), with xdotool's clicks
// and typing only: a saved PostgreSQL connection is opened from the connection dialog, the
// gateway switch is clicked on (listening on 127.0.0.1 only), New client shows its token once,
// and the outside MCP SDK client (tests/fixtures/mcp_client) with that token lists the tools
// and runs a granted read. At access level Ask a read waits until Run once is clicked in the
// timeline; a call whose client went away leaves no waiting entry; after Revoke the same token
// gets 401.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include "app/loop/run_options.h"
#include "app/loop/startup.h"
#include "base/json.h"
#include "dbclient/drivers/profile.h"
#include "gui/gui.h"
#include "listeners.h"
#include "sqlagent/mcp_peers.h"
#include "stores/profile_store.h"
#include "support/display_lock.h"
#include "support/test_env.h"
#include "window_script.h"

namespace {

using vantel::Json;
using vantel::agent::testing::sdkClient;
using vantel::testing::windowScript;

// The glyphs of the agent sidebar header's buttons.
constexpr const char* kGatewayIcon = "\xee\x8d\xbf";
constexpr const char* kGearIcon = "\xee\x85\x94";

Json call(const std::string& tool, Json arguments) {
  return Json{{"op", "call"}, {"name", tool}, {"arguments", std::move(arguments)}};
}

// The saved connection the user opens: the test server (its certificate is the test CA's, so
// TLS is required unverified), its password in the OS keychain.
void saveWarehouse(const std::string& url) {
  auto imported = vantel::db::ImportProfile(url);
  ASSERT_TRUE(imported) << imported.error().message();
  vantel::db::Profile p = imported->Profile;
  p.Name = "Warehouse";
  p.Environment = "development";
  p.TLS = "require";
  p.Keychain = true;
  auto store = vantel::store::profileStore::open();
  ASSERT_TRUE(store) << store.error().message();
  auto saved = store->save(imported->Password, "", p);
  ASSERT_TRUE(saved) << saved.error().message();
}

// The profile and its password out of the keychain again.
void forgetWarehouse() {
  auto store = vantel::store::profileStore::open();
  ASSERT_TRUE(store) << store.error().message();
  for (std::size_t i = store->Profiles.size(); i-- > 0;) EXPECT_TRUE(store->remove(i));
}

// The agent settings' access level, chosen by its segment; `described` shows once it holds.
void chooseAccess(windowScript& s, const std::string& level, const std::string& described) {
  s.click(kGearIcon);
  s.click(level);
  ASSERT_TRUE(s.until([&] { return s.shown(described); })) << s.drawnTexts();
}

int statusOfPost(int port, const std::string& token) {
  httplib::Client http("127.0.0.1", port);
  http.set_default_headers({{"Authorization", "Bearer " + token}});
  auto res =
      http.Post("/mcp", R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", "application/json");
  return res ? res->status : -1;
}

// The whole set-up as a user clicks it, then the outside client's calls.
void gatewayScript(windowScript& s, const std::atomic<bool>& connected) {
  s.click("Warehouse [development]");
  s.click("Open read-only");
  ASSERT_TRUE(s.until([&] { return connected.load(); })) << s.drawnTexts();
  s.key("ctrl+5");
  ASSERT_TRUE(s.until([&] { return s.shown(kGatewayIcon); })) << s.drawnTexts();
  ASSERT_NO_FATAL_FAILURE(chooseAccess(s, "Queries", "Read-only queries, run without asking."));

  s.click(kGatewayIcon);
  s.click("Let outside agents connect");
  std::string address;
  ASSERT_TRUE(s.until([&] {
    address = s.shownStarting("http://127.0.0.1:");
    return address.ends_with("/mcp");
  })) << s.drawnTexts();
  const int port = std::stoi(address.substr(std::string("http://127.0.0.1:").size()));
  const vantel::testing::listeners l = vantel::testing::listenersOn(port);
  EXPECT_TRUE(l.loopback);
  EXPECT_FALSE(l.other);

  s.type("Client name, such as Codex", "Warehouse bot");
  s.click("New client");
  std::string token;
  ASSERT_TRUE(s.until([&] {
    token = s.shownStarting("velt_");
    return s.shown("Token for Warehouse bot, shown once") && !token.empty();
  })) << s.drawnTexts();
  const std::string copied = s.copyAfter("Token for Warehouse bot, shown once");
  EXPECT_TRUE(copied.starts_with(token)) << copied;
  token = copied;
  ASSERT_EQ(token.size(), 69u) << token;

  // A granted read: the connection's level lets the client read without asking.
  sdkClient client(address, token);
  ASSERT_EQ(client.Connected()["connected"], true);
  const Json tools = client.Ask({{"op", "list"}});
  EXPECT_NE(tools.dump().find("\"run_query\""), std::string::npos) << tools.dump();
  Json got = client.Ask(call("run_query", {{"sql", "SELECT 40 + 2 AS answer"}}));
  EXPECT_EQ(got["result"]["isError"], false) << got.dump();
  EXPECT_NE(got.dump().find("42"), std::string::npos) << got.dump();

  // At Ask the read waits for the click on Run once in the timeline.
  ASSERT_NO_FATAL_FAILURE(chooseAccess(s, "Ask", "Read-only queries, each shown to you first."));
  s.click(kGatewayIcon);
  s.click("Timeline");
  std::future<Json> pending = std::async(std::launch::async, [&] {
    return client.Ask(call("run_query", {{"sql", "SELECT 'clicked' AS how"}}));
  });
  s.click("Run once");
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  got = pending.get();
  EXPECT_NE(got.dump().find("clicked"), std::string::npos) << got.dump();

  // A call whose client went away while it waited leaves nothing to answer.
  {
    sdkClient gone(address, token);
    ASSERT_EQ(gone.Connected()["connected"], true);
    gone.Send(call("run_query", {{"sql", "SELECT 'never' AS how"}}));
    ASSERT_TRUE(s.until([&] { return s.shown("Run once"); })) << s.drawnTexts();
    gone.process().Kill();
  }
  EXPECT_TRUE(s.until([&] {
    return !s.shown("Run once") && s.shownStarting("Waiting for your approval").empty();
  })) << s.drawnTexts();

  // Revoke: the same token is refused.
  s.click("Settings");
  s.scrollTo("Clients", "Revoke");
  s.click("Revoke");
  ASSERT_TRUE(s.until([&] { return !s.shown("Revoke"); })) << s.drawnTexts();
  got = client.Ask({{"op", "list"}});
  EXPECT_NE(got.dump().find("unknown or revoked token"), std::string::npos) << got.dump();
  EXPECT_EQ(statusOfPost(port, token), 401);
}

TEST(GatewayDisplay, SwitchedOnByClicksAClientReadsUntilItIsRevoked) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  VANTEL_REQUIRE_SERVER(pg, "VANTEL_TEST_PG_URL");
  VANTEL_REQUIRE_SERVER(keyring, "VANTEL_TEST_KEYRING");
  vantel::testing::DisplayLock lock(display);  // the run's window takes the keyboard focus
  vantel::testing::TempDir tmp;
  vantel::testing::EnvGuard xdg("XDG_CONFIG_HOME", tmp.path().string());
  vantel::testing::EnvGuard renderer("HOB_RENDERER", "software");
  vantel::testing::EnvGuard scale("HOB_SCALE", "1");
  ASSERT_NO_FATAL_FAILURE(saveWarehouse(pg));

  windowScript script;
  std::atomic<bool> connected{false};
  const auto start = std::chrono::steady_clock::now();
  vantel::app::runOptions o;
  o.onReady = [&](hob_app*, hob_ctx* ui) {
    gui_test_tap_install(ui);
    script.start([&](windowScript& s) { gatewayScript(s, connected); });
  };
  o.onFrame = [&](hob_app*, hob_ctx* ui) {
    script.take(ui);
    connected = gui_debug_conn_open_count() > 0 && gui_debug_busy() == 0;
    // A guard against a hang only: every step of the script waits for the state it needs.
    return script.running() && std::chrono::steady_clock::now() - start < std::chrono::seconds(600);
  };
  o.onPostFrame = [](hob_app*, hob_ctx* ui) {
    hob_request_wakeup(ui, 0.05f);  // frames go on while the script waits for a state
  };
  vantel::Status status = vantel::app::runWithOptions(o);
  forgetWarehouse();
  ASSERT_TRUE(status) << status.error().message();
}

}  // namespace
