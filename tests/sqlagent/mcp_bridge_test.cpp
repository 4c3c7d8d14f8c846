// The MCP bridge of one turn against the SDK client and the raw replayer: only the exact token
// on the exact path gets in, tool calls run one at a time on the turn's toolbox, and the first
// hard failure of a call is kept and ends the turn.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "dbclient/core/workspace.h"
#include "dbclient/transfer/demo_database.h"
#include "mcp_peers.h"
#include "sqlagent/mcp/bridge.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using testing::replayer;
using testing::sdkClient;

// Fixture for one turn. SetUp connects a demo database, fills the toolbox and starts the bridge on
// it last. The tests change box_ after that and expect the running bridge to follow, so box_ has
// to stay alive and in place until TearDown has closed the bridge.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto file = dir_ / "demo.sqlite";
    ASSERT_TRUE(db::CreateDemo(file.string()));
    db::Request connect;
    connect.Action = "connect";
    connect.Path = file.string();
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, connect).Error, "");
    box_.w = &w_;
    box_.access = kAccessResults;
    box_.limit = 50;
    // Logs the start and end of each call with its input, so a test can read the order of calls
    // from events_. The mutex is there because a call may run on another thread than the test's.
    box_.emit = [this](const Update& u) {
      std::lock_guard lock(mu_);
      if (u.Started) events_.push_back("start " + u.Started->Input);
      if (u.Step) events_.push_back("end " + u.Step->Input);
      return Ok();
    };
    // A step-start update comes only with a Hold callback; this one holds nothing.
    box_.oversight.Hold = [](const Context&, CancelFunc) -> Result<ReleaseFunc> {
      return ReleaseFunc([] {});
    };
    // The bridge gets the turn's cancel function as well as its context: that is how a hard
    // failure inside a call can end the turn, which the tests observe through turn_.ctx.
    Result<bridgeStart> b = startBridge(turn_.ctx, turn_.cancel, box_);
    ASSERT_TRUE(b) << b.error().message();
    bridge_ = *b;
  }
  void TearDown() override {
    // gtest runs TearDown even when an ASSERT in SetUp returned early; close is then still unset
    // and must not be called.
    if (bridge_.close) bridge_.close();
  }

  int port() const { return std::stoi(bridge_.address.substr(bridge_.address.rfind(':') + 1)); }

  vantel::testing::TempDir dir_;
  db::Workspace w_;
  Toolbox box_;
  CancelableContext turn_ = WithCancel(Context::Background());
  bridgeStart bridge_;
  std::mutex mu_;
  std::vector<std::string> events_;
};

TEST_F(BridgeTest, OnlyTheExactTokenOnTheExactPath) {
  const std::string& token = bridge_.bridge->token;
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(bridge_.address, "http://127.0.0.1:" + std::to_string(port()) + "/mcp");

  // Swapping the last digit for a different hex digit keeps length and alphabet valid, so this
  // token can be refused only if the comparison reaches its final character.
  std::string lastOff = token;
  lastOff.back() = lastOff.back() == '0' ? '1' : '0';
  struct Case {
    std::string name, path, auth;
    int status;
  };
  const std::vector<Case> cases = {
      {"right token", "/mcp", "Bearer " + token, 200},
      {"right token on /", "/", "Bearer " + token, 403},
      {"last digit off", "/mcp", "Bearer " + lastOff, 403},
      {"one digit short", "/mcp", "Bearer " + token.substr(0, 63), 403},
      {"no prefix", "/mcp", token, 403},
      {"nothing", "/mcp", "", 403},
  };
  replayer http;
  for (const Case& c : cases) {
    // Host and Origin are foreign in every case, also in the one answered with 200: token and path
    // alone decide here.
    const Json answer = http.Ask({{"port", port()},
                                  {"path", c.path},
                                  {"auth", c.auth},
                                  {"host", "example.test"},
                                  {"origin", "http://elsewhere.test"},
                                  {"body", R"({"jsonrpc":"2.0","id":1,"method":"ping"})"}});
    EXPECT_EQ(answer["status"], c.status) << c.name;
    // A wrong path and a wrong token get the same body, so the answer does not tell which of the
    // two was off.
    if (c.status == 403) {
      EXPECT_EQ(answer["body"], "forbidden\n") << c.name;
    }
  }
}

TEST_F(BridgeTest, CallsRunOneAfterAnother) {
  sdkClient client(bridge_.address, bridge_.bridge->token);
  ASSERT_EQ(client.Connected()["connected"], true);
  // Counting 300000 recursive rows keeps a call busy long enough for the other to arrive
  // meanwhile. The literals 'a' and 'b' make the two inputs differ, so each end can be matched to
  // its own start.
  const std::string slow =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
      "SELECT count(*) AS c, ";
  const Json answer =
      client.Ask({{"op", "parallel"},
                  {"calls",
                   {{{"name", "run_query"}, {"arguments", {{"sql", slow + "'a' AS k FROM n"}}}},
                    {{"name", "run_query"}, {"arguments", {{"sql", slow + "'b' AS k FROM n"}}}}}}});
  ASSERT_EQ(answer["results"].size(), 2u) << answer.dump();
  for (const Json& r : answer["results"]) EXPECT_EQ(r["isError"], false) << r.dump();
  std::lock_guard lock(mu_);
  // Two calls give two events each. Which call goes first is not fixed, so each end is compared
  // with the start before it; substr(6) cuts off "start ".
  ASSERT_EQ(events_.size(), 4u);
  // Each call ends before the other starts.
  EXPECT_TRUE(events_[0].starts_with("start ") && events_[1] == "end " + events_[0].substr(6))
      << events_[0] << " / " << events_[1];
  EXPECT_TRUE(events_[2].starts_with("start ") && events_[3] == "end " + events_[2].substr(6))
      << events_[2] << " / " << events_[3];
  // failure() returns a Status, so true means that no hard failure was recorded.
  EXPECT_TRUE(bridge_.bridge->failure());
  EXPECT_FALSE(turn_.ctx.IsDone());
}

TEST_F(BridgeTest, TheFirstHardFailureEndsTheTurnAndStays) {
  // Set after the bridge has started; with a limit of 0 the very first call is already over it.
  box_.limit = 0;
  sdkClient client(bridge_.address, bridge_.bridge->token);
  ASSERT_EQ(client.Connected()["connected"], true);
  const Json call = {{"op", "call"}, {"name", "run_query"}, {"arguments", {{"sql", "SELECT 1"}}}};
  const std::string limit =
      "the agent reached its 0-tool-call limit; narrow the question or raise the limit";
  // The first five calls over the limit are only refused, with a text the agent can react to, and
  // the turn goes on. The sixth one is the hard failure.
  for (int i = 1; i <= 5; ++i) {
    const Json refused = client.Ask(call)["result"];
    EXPECT_EQ(refused["isError"], true);
    EXPECT_NE(refused["content"][0]["text"].get<std::string>().find("limit of this turn"),
              std::string::npos);
  }
  EXPECT_FALSE(turn_.ctx.IsDone());
  const Json hard = client.Ask(call)["result"];
  EXPECT_EQ(hard["isError"], true);
  EXPECT_EQ(hard["content"][0]["text"], limit);
  EXPECT_TRUE(turn_.ctx.IsDone());

  // A later failure of another kind reaches the agent but is not kept.
  box_.limit = 100;
  // The raised limit lets the call get past the limit check, so now it fails in emit. The client
  // still gets its answer although the turn's context is already done.
  box_.emit = [](const Update&) -> Status { return Fail("a later failure"); };
  const Json later = client.Ask(call)["result"];
  EXPECT_EQ(later["isError"], true);
  EXPECT_EQ(later["content"][0]["text"], "a later failure");
  Status failure = bridge_.bridge->failure();
  ASSERT_FALSE(failure);
  EXPECT_EQ(failure.error().message(), limit);
}

}  // namespace
}  // namespace vantel::agent
