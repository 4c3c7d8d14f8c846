// The MCP gateway as a user sets it up from the agent sidebar, on a PostgreSQL tab: real clicks
// on the real main frame drawn by the frame loop turn the gateway on (listening on 127.0.0.1
// only) and create a client whose token is shown once; the outside MCP SDK client
// (tests/fixtures/mcp_client) with that token lists the tools and runs reads, one of them only
// after Run once is clicked in the timeline; a call whose client went away leaves no waiting
// entry; after Revoke the same token is refused with 401. A client without write approval
// proposes a write: its entry in the timeline has Review write, held outside Writing mode, and
// the review it opens runs the proposal once Execute and commit is clicked; a write that already
// ran through a client that may write leaves an entry without it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <future>
#include <string>

#include "app/gateway/gateway_calls.h"
#include "app/gateway/gateway_settings.h"
#include "base/json.h"
#include "clicked_frames.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "listeners.h"
#include "server_sql.h"
#include "sqlagent/mcp_peers.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

using agent::testing::sdkClient;

class GatewayControls : public ClickedFrames {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(pg, "VANTEL_TEST_PG_URL");
    pgURL = pg;
    ClickedFrames::SetUp();
    installGatewayBridge(d);
    d.audit = std::make_unique<desktop::audit::Log>(tmp / "audit.jsonl");
    d.screens.path = [this] { return pgURL; };
    c = d.shown;
    ASSERT_NO_FATAL_FAILURE(openFromDialog());
    // The tab stands for a saved connection, the only kind a client may use.
    c->profileID = "p-pg";
    c->name = "Warehouse";
    ASSERT_NO_FATAL_FAILURE(openAgentSidebar());
  }
  void TearDown() override {
    closeGateway(d);
    ClickedFrames::TearDown();
  }
  std::string message() {
    gui_conn_use(c->slot);
    std::string m = gui_message();
    gui_conn_use(-1);
    return m;
  }
  // The level the user picks in the agent settings (`described` shows once it holds), then the
  // gateway view.
  void chooseAccess(const std::string& level, const std::string& described) {
    click(kGearIcon);
    click(level);
    ASSERT_TRUE(until([&] { return shown(described); })) << drawnTexts();
    click(kGatewayIcon);
  }
  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(d.gateway.server->Port) + "/mcp";
  }
  // Asks on another thread while the frames go on; the answer once it is back.
  Json ask(sdkClient& client, Json op) {
    std::future<Json> f =
        std::async(std::launch::async, [&client, op = std::move(op)] { return client.Ask(op); });
    EXPECT_TRUE(
        until([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return f.get();
  }
  static Json call(const std::string& tool, Json arguments) {
    return Json{{"op", "call"}, {"name", tool}, {"arguments", std::move(arguments)}};
  }
  std::vector<Json> auditLines() {
    std::vector<Json> out;
    std::ifstream in(tmp / "audit.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }
  // Hovers over the drawn text `over` until `tip` is drawn.
  bool tooltipOf(const std::string& over, const std::string& tip) {
    if (!until([&] { return shown(over); })) return false;
    const hob_tap_item o = *drawn(over);
    feedMouseMove(d, o.x + o.w / 2, o.y + o.h / 2);
    return until([&] { return shown(tip); });
  }
  int waiting() {
    int n = 0;
    for (const auto& e : d.gateway.timeline) n += e.status == kGatewayWaiting && e.answer;
    return n;
  }

  std::string pgURL;
  connRef c;
};

TEST_F(GatewayControls, SwitchedOnFromTheWindowAClientReadsUntilItIsRevoked) {
  ASSERT_NO_FATAL_FAILURE(chooseAccess("Queries", "Read-only queries, run without asking."));
  click("Let outside agents connect");
  ASSERT_TRUE(until([&] { return d.gateway.server != nullptr; })) << d.gateway.status;
  const int port = d.gateway.server->Port;
  EXPECT_TRUE(until([&] { return shown("http://127.0.0.1:" + std::to_string(port) + "/mcp"); }));
  const vantel::testing::listeners l = vantel::testing::listenersOn(port);
  EXPECT_TRUE(l.loopback);
  EXPECT_FALSE(l.other);

  type("Client name, such as Codex", "Warehouse bot");
  click("New client");
  ASSERT_TRUE(until([&] { return shown("Token for Warehouse bot, shown once"); }));
  ASSERT_TRUE(until([&] { return shownPart("velt_") != ""; }));
  const std::string token = copyAfter("Token for Warehouse bot, shown once");
  EXPECT_TRUE(token.starts_with(shownPart("velt_"))) << token;
  ASSERT_EQ(token.size(), 69u) << token;

  // A granted read: the level chosen for the tab lets the client read without asking.
  sdkClient client(url(), token);
  ASSERT_EQ(client.Connected()["connected"], true);
  const Json tools = ask(client, {{"op", "list"}});
  EXPECT_NE(tools.dump().find("\"run_query\""), std::string::npos) << tools.dump();
  Json got = ask(client, call("run_query", {{"sql", "SELECT 40 + 2 AS answer"}}));
  EXPECT_EQ(got["result"]["isError"], false) << got.dump();
  EXPECT_NE(got.dump().find("42"), std::string::npos) << got.dump();

  // At Ask, chosen in the agent settings, the read waits for the click on Run once in the
  // timeline.
  ASSERT_NO_FATAL_FAILURE(chooseAccess("Ask", "Read-only queries, each shown to you first."));
  std::future<Json> pending = std::async(std::launch::async, [&] {
    return client.Ask(call("run_query", {{"sql", "SELECT 'clicked' AS how"}}));
  });
  ASSERT_TRUE(until([&] { return waiting() == 1; }));
  const std::string asks =
      "Warehouse bot asks to read data on Warehouse: Run once or Refuse in the MCP gateway "
      "timeline.";
  EXPECT_EQ(message(), asks);
  click("Timeline");
  click("Run once");
  ASSERT_TRUE(until(
      [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  got = pending.get();
  EXPECT_NE(got.dump().find("clicked"), std::string::npos) << got.dump();
  // Nothing waits any more: the tab no longer asks.
  EXPECT_TRUE(until([&] { return message().empty(); })) << message();

  // A call whose client went away while it waited leaves nothing to answer.
  {
    sdkClient gone(url(), token);
    ASSERT_EQ(gone.Connected()["connected"], true);
    gone.Send(call("run_query", {{"sql", "SELECT 'never' AS how"}}));
    ASSERT_TRUE(until([&] { return waiting() == 1; }));
    EXPECT_EQ(message(), asks);
    gone.process().Kill();
  }
  EXPECT_TRUE(until([&] { return waiting() == 0; }));
  EXPECT_TRUE(until([&] { return message().empty(); })) << message();

  // Revoke: the same token is refused.
  click("Settings");
  scrollTo("Clients", "Revoke");
  click("Revoke");
  ASSERT_TRUE(until([&] { return d.state.Gateway.Clients.empty(); }));
  got = ask(client, {{"op", "list"}});
  EXPECT_NE(got.dump().find("unknown or revoked token"), std::string::npos) << got.dump();
  std::future<int> status = std::async(std::launch::async, [&] {
    httplib::Client http("127.0.0.1", port);
    http.set_default_headers({{"Authorization", "Bearer " + token}});
    auto res =
        http.Post("/mcp", R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", "application/json");
    return res ? res->status : -1;
  });
  ASSERT_TRUE(
      until([&] { return status.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(status.get(), 401);
}

TEST_F(GatewayControls, AProposedWriteIsReviewedFromTheTimeline) {
  execOnServer(pgURL, {"DROP TABLE IF EXISTS gw_artist",
                       "CREATE TABLE gw_artist(artist_id int PRIMARY KEY, name text)",
                       "INSERT INTO gw_artist VALUES (1, 'First'), (2, 'Second')"});
  turnGatewayOn(d);
  ASSERT_TRUE(d.gateway.server) << d.gateway.status;
  std::string token = addGatewayClient(d, "Proposer", c->profileID);
  ASSERT_FALSE(token.empty()) << d.gateway.status;
  sdkClient client(url(), token);
  ASSERT_EQ(client.Connected()["connected"], true);
  const std::string write = "UPDATE gw_artist SET name = 'MCP edit' WHERE artist_id = 2";
  Json got = ask(client, call("propose_write", {{"sql", write}, {"reason", "rename artist 2"}}));
  EXPECT_EQ(got["result"]["isError"], false) << got.dump();
  const std::string told = got["result"]["content"][0]["text"].get<std::string>();
  EXPECT_NE(told.find("It is waiting in Vantel's MCP gateway timeline; the user reviews it in the "
                      "app's write confirmation and decides."),
            std::string::npos)
      << told;

  // Read-only: Review write is there, held, and says why.
  click(kGatewayIcon);
  click("Timeline");
  ASSERT_TRUE(until([&] { return shown("Review write"); })) << drawnTexts();
  EXPECT_TRUE(tooltipOf("Review write", "Switch to Writing to review it.")) << drawnTexts();
  click("Review write");
  EXPECT_EQ(gui_slot(c->slot)->write.review_open, 0);

  // In Writing mode it opens the review of the proposal's SQL; Execute and commit runs it.
  click("Read-only");
  ASSERT_TRUE(until([&] { return shown("Writing") && !c->runsRequest(); })) << drawnTexts();
  click("Review write");
  ASSERT_TRUE(until([&] { return gui_slot(c->slot)->write.review_open == 1; })) << drawnTexts();
  ASSERT_TRUE(c->gatewayWrite);
  EXPECT_EQ(c->gatewayWrite->write, write);
  EXPECT_NE(shownPart("MCP edit"), "") << drawnTexts();
  click("Execute and commit");
  ASSERT_TRUE(until([&] {
    return scalarOnServer(pgURL, "SELECT name FROM gw_artist WHERE artist_id = 2") == "MCP edit";
  }));
  ASSERT_TRUE(until([&] { return !c->runsRequest(); }));
  ASSERT_FALSE(d.gateway.timeline.empty());
  EXPECT_EQ(d.gateway.timeline.back().status, kGatewayRanByUser);
  EXPECT_TRUE(until([&] {
    return !shown("Review write") &&
           shownPart("You ran it in the write confirmation: ").starts_with("You ran it");
  })) << drawnTexts();
  bool audited = false;
  for (const Json& line : auditLines())
    audited |= line.value("actor", "") == "mcp:Proposer" &&
               line.value("sql", "").find(write) != std::string::npos;
  EXPECT_TRUE(audited);

  // A client that may write: its approved write has run, and its entry offers no review.
  token = addGatewayClient(d, "Writer", c->profileID);
  d.state.Gateway.Clients.back().Write = true;
  sdkClient writer(url(), token);
  ASSERT_EQ(writer.Connected()["connected"], true);
  std::future<Json> asked = std::async(std::launch::async, [&] {
    return writer.Ask(
        call("propose_write", {{"sql", "UPDATE gw_artist SET name = 'Again' WHERE artist_id = 1"},
                               {"reason", "rename artist 1"}}));
  });
  click("Approve and commit");
  ASSERT_TRUE(
      until([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  got = asked.get();
  EXPECT_NE(got.dump().find("committed"), std::string::npos) << got.dump();
  EXPECT_EQ(scalarOnServer(pgURL, "SELECT name FROM gw_artist WHERE artist_id = 1"), "Again");
  ASSERT_TRUE(until(
      [&] { return d.gateway.timeline.back().status == kGatewayRunning && !c->runsRequest(); }));
  EXPECT_TRUE(until([&] { return shown("Writer") && shown("Proposer"); })) << drawnTexts();
  EXPECT_FALSE(shown("Review write")) << drawnTexts();
  execOnServer(pgURL, {"DROP TABLE gw_artist"});
}

}  // namespace
}  // namespace vantel::app
