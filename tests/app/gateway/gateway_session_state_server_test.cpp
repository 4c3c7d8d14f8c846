// Hostile reads through the MCP gateway's run_query on the real PostgreSQL and MariaDB servers:
// a user's function that takes a session lock, sets session variables or listens leaves nothing
// on the tab's pooled session (another session sees no lock held, the next call sees the
// settings as they were); the functions that signal other sessions are refused in every
// written form and their target lives on; a stream cut by ending the read's connection answers
// with an error that says the result is incomplete, never with rows as if complete.
#include <string>
#include <vector>

#include "cut_reads.h"
#include "gateway_fixture.h"
#include "session_leftovers.h"

namespace vantel::app {
namespace {

using agent::testing::sdkClient;

class GatewaySessionState : public GatewayFixture, public ::testing::WithParamInterface<int> {
 protected:
  // Moves the Shop tab to the server at `url`.
  void onServer(const std::string& address) {
    server = address;
    db::Request connect;
    connect.Action = "connect";
    connect.Path = address;
    const db::Response r = c->w->Execute(Context::Background(), nullptr, connect);
    ASSERT_EQ(r.Error, "");
    c->dialect = r.Dialect;
    token = addClient("Claude");
    client = std::make_unique<sdkClient>(url(), token);
    ASSERT_EQ(client->Connected()["connected"], true);
  }
  void TearDown() override {
    dropLeftovers(server, made);
    client.reset();
    GatewayFixture::TearDown();
  }

  Json read(const std::string& sql) { return ask(*client, call("run_query", {{"sql", sql}})); }
  // The one value `sql` reads through the gateway.
  std::string value(const std::string& sql) {
    const Json got = read(sql);
    EXPECT_EQ(got["result"]["isError"], false) << sql << ": " << got.dump();
    const Json answer = Json::parse(text(got));
    if (!answer["rows"].is_array() || answer["rows"].empty()) return "<no row: " + text(got) + ">";
    return answer["rows"][0][0]["data"].get<std::string>();
  }

  std::string server, token;
  std::unique_ptr<sdkClient> client;
  std::vector<std::string> made;
};

TEST_P(GatewaySessionState, AReadThroughAFunctionLeavesTheSessionAsItWas) {
  const engine e = leftoversOf(GetParam());
  VANTEL_REQUIRE_SERVER(url, e.env);
  onServer(url);
  checkLeftovers(
      e, url, [this](const std::string& sql) { return value(sql); }, made);
}

TEST_P(GatewaySessionState, SignallingFunctionsAreRefusedInEveryForm) {
  const engine e = leftoversOf(GetParam());
  VANTEL_REQUIRE_SERVER(url, e.env);
  onServer(url);
  // The victim is a session of its own that stays open through the calls.
  db::Config cfg;
  cfg.Path = server;
  auto other = db::Client::Open(Context::Background(), cfg);
  ASSERT_TRUE(other) << other.error().message();
  auto kept = (*other)->openSession(Context::Background(), false);
  ASSERT_TRUE(kept) << kept.error().message();
  const std::string keptID = firstValue(**kept, e.pidRead);
  for (const std::string& form : e.refused) {
    const std::string sql = filled(form, "{pid}", keptID);
    const Json got = read(sql);
    EXPECT_EQ(got["result"]["isError"], true) << sql << ": " << got.dump();
    EXPECT_NE(text(got).find("read-only"), std::string::npos) << sql << ": " << got.dump();
  }
  EXPECT_EQ(firstValue(**kept, e.pidRead), keptID);
  (void)(*kept)->Close();
  (void)(*other)->Close();
}

// A call whose stream is cut half-way (the read's backend terminated on PostgreSQL, its
// connection killed on MariaDB) answers with an error that says the result is incomplete; the
// next call reconnects and is answered whole.
TEST_P(GatewaySessionState, ACutStreamAnswersIncomplete) {
  const engineCase cut = GetParam() == 0 ? postgresCase("_gw") : mariadbCase("_gw");
  VANTEL_REQUIRE_SERVER(url, cut.env);
  execOnServer(url, cut.setUp);
  execOnServer(url, {"INSERT INTO vantel_cut_flag_gw VALUES (1)"});
  onServer(url);
  std::future<Json> pending = send(*client, call("run_query", {{"sql", cut.read}}));
  bool ended = false;
  framesUntil([&] {
    if (!ended) ended = cutWaitingRead(url, cut);
    return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  const Json got = pending.get();
  EXPECT_TRUE(ended);
  EXPECT_EQ(got["result"]["isError"], true) << got.dump();
  const std::string said = text(got);
  EXPECT_NE(said.find("this result is incomplete"), std::string::npos) << said;
  EXPECT_EQ(said.find("\"rows\":[["), std::string::npos) << said;
  // The reply leaves before the call's end reaches the window's timeline: turn frames until it has.
  framesUntil([&] {
    return !d.gateway.timeline.empty() && d.gateway.timeline.back().status == kGatewayFailed;
  });

  execOnServer(url, {"DELETE FROM vantel_cut_flag_gw"});
  const Json whole = read("SELECT count(*) AS n FROM (" + cut.read + ") AS t");
  EXPECT_EQ(whole["result"]["isError"], false) << whole.dump();
  const Json answer = Json::parse(text(whole));
  EXPECT_EQ(answer["summary"]["complete"], true) << text(whole);
  EXPECT_EQ(answer["rows"][0][0]["data"], "3000") << text(whole);
  execOnServer(url, cut.tearDown);
}

INSTANTIATE_TEST_SUITE_P(Engines, GatewaySessionState, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Postgres" : "MariaDB"; });

}  // namespace
}  // namespace vantel::app
