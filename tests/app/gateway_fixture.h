// A headless driver with the MCP gateway on 127.0.0.1 at a free port, a real SQLite tab "Shop"
// and the MCP SDK client fixture as the outside agent. The frame loop runs the gateway's parts
// as the running app will: calls and questions taken per frame, holds granted per tab, queued
// calls started per tab and completions applied.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/gateway/gateway_calls.h"
#include "app/gateway/gateway_settings.h"
#include "app/loop/completion_apply.h"
#include "app/results/grid_bridge.h"
#include "base/json.h"
#include "base/process.h"
#include "gui/conn_record.h"
#include "requests_fixture.h"
#include "sqlagent/mcp_peers.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"

namespace vantel::app {

class GatewayFixture : public RequestsTest {
 protected:
  void SetUp() override {
    RequestsTest::SetUp();
    installGridBridge(d);
    installCompletionApply(d);
    installGatewayBridge(d);
    // The slot step starts the queued calls; a test that keeps them queued stops it.
    d.hooks.slotStep = [this](driver& dd, conn& c) {
      if (startCalls) gridSlotStep(dd, c);
    };
    d.audit = std::make_unique<desktop::audit::Log>(dir / "audit.jsonl");
    runOnShop(
        "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INT);"
        "INSERT INTO items(name, qty) VALUES ('pen', 1), ('cup', 2), ('hat', 3);");
    c = d.slots[0];
    db::Request connect;
    connect.Action = "connect";
    connect.Path = shop.string();
    ASSERT_EQ(c->w->Execute(Context::Background(), nullptr, connect).Error, "");
    c->dialect = "sqlite";
    c->name = "Shop";
    c->profileID = "p-shop";
    setAccess("results");
    setSlotStatus(d, *c, kStatusOpen, "");
    turnGatewayOn(d);
    ASSERT_TRUE(d.gateway.server) << d.gateway.status;
  }
  void TearDown() override {
    closeGateway(d);
    RequestsTest::TearDown();
  }

  // The agent access word saved for the Shop connection, on the tab and in the saved state.
  void setAccess(const std::string& word) {
    c->ws.AgentAccess = word;
    d.state.Workspaces["p-shop"].AgentAccess = word;
  }

  void runOnShop(const char* statements) { testing::RunOnSQLiteFile(shop, statements); }

  // The rows of items as the sqlite3 program counts them.
  std::string itemCount() {
    ProcessSpec spec;
    spec.argv = {"sqlite3", shop.string(), "SELECT count(*) FROM items"};
    spec.env = agent::testing::childEnv();
    Result<ProcessOutput> out = vantel::Run(Context::Background(), spec);
    EXPECT_TRUE(out && out->exit.success());
    return out ? out->out : "";
  }

  std::vector<Json> auditLines() {
    std::vector<Json> out;
    std::ifstream in(dir / "audit.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }

  // A client named `name` on the Shop connection; its token.
  std::string addClient(const std::string& name, bool write = false, int limit = 0) {
    std::string token = addGatewayClient(d, name, "p-shop");
    EXPECT_FALSE(token.empty()) << d.gateway.status;
    store::gatewayClient& cl = d.state.Gateway.Clients.back();
    cl.Write = write;
    cl.Limit = limit;
    return token;
  }

  // Moves the Shop tab to the PostgreSQL server; false without one.
  bool onPostgres() {
    const char* env = std::getenv("VANTEL_TEST_PG_URL");
    if (env == nullptr || *env == '\0') return false;
    pg = env;
    db::Request connect;
    connect.Action = "connect";
    connect.Path = pg;
    EXPECT_EQ(c->w->Execute(Context::Background(), nullptr, connect).Error, "");
    c->dialect = "postgres";
    d.history.emplace();
    d.screens.query = [this] { return runSQL; };
    d.screens.activeTab = [] { return 0; };
    d.screens.viewMode = [] { return 0; };
    return true;
  }

  // Posts `code` on the tab as the screens do, with the busy state set.
  void postBusy(int code) {
    gui_conn_use(c->slot);
    gui_slot(c->slot)->busy = 1;
    d.hooks.dispatch(d, code, *c);
    gui_conn_use(-1);
  }

  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(d.gateway.server->Port) + "/mcp";
  }

  // One frame of the loop (a guard sleep keeps it from spinning).
  void frame() {
    ASSERT_TRUE(turn(d));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Frames until `ready` holds; a guard against a hang, not a timing check.
  template <typename F>
  void framesUntil(F ready) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ready() && std::chrono::steady_clock::now() < give_up) frame();
    ASSERT_TRUE(ready());
  }

  // Sends `op` from another thread and turns frames until the answer is back.
  std::future<Json> send(agent::testing::sdkClient& client, Json op) {
    return std::async(std::launch::async, [&client, op = std::move(op)] { return client.Ask(op); });
  }
  Json answer(std::future<Json>& pending) {
    framesUntil(
        [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return pending.get();
  }
  Json ask(agent::testing::sdkClient& client, Json op) {
    std::future<Json> f = send(client, std::move(op));
    return answer(f);
  }
  static Json call(const std::string& tool, Json arguments) {
    return Json{{"op", "call"}, {"name", tool}, {"arguments", std::move(arguments)}};
  }
  static std::string text(const Json& result) {
    return result["result"]["content"][0]["text"].get<std::string>();
  }

  // The timeline's entries waiting for the user.
  int waiting() {
    int n = 0;
    for (const auto& e : d.gateway.timeline) n += e.status == kGatewayWaiting && e.answer;
    return n;
  }
  // The view position (from the newest) of the newest waiting entry.
  int newestWaiting() {
    const auto& t = d.gateway.timeline;
    for (size_t i = t.size(); i-- > 0;)
      if (t[i].status == kGatewayWaiting && t[i].answer) return static_cast<int>(t.size() - i - 1);
    return -1;
  }

  vantel::testing::TempDir dir;
  std::filesystem::path shop = dir / "shop.sqlite";
  connRef c;
  bool startCalls = true;
  std::string pg, runSQL;  // the PostgreSQL server's address once onPostgres moved the tab
};

}  // namespace vantel::app
