// The MCP gateway against real clients: raw HTTP from the replayer for malformed requests and
// the access checks, the official SDK client for the protocol's own path, with a serving loop
// on a real demo database or with no loop at all (the driver stalled).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/process.h"
#include "dbclient/core/workspace.h"
#include "dbclient/transfer/demo_database.h"
#include "mcp_peers.h"
#include "sqlagent/mcp/gateway.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using testing::replayer;
using testing::sdkClient;
using namespace std::chrono_literals;

constexpr std::string_view kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
constexpr std::string_view kPong = "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n";

// Waits (with a guard against a hang) until `ready` holds.
template <typename F>
bool eventually(F ready) {
  for (int i = 0; i < 3000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return ready();
}

// The row count the sqlite3 program reads from the file.
std::string countRows(const std::filesystem::path& file, const std::string& table) {
  ProcessSpec spec;
  spec.argv = {"sqlite3", file.string(), "SELECT count(*) FROM " + table};
  spec.env = testing::childEnv();
  Result<ProcessOutput> out = vantel::Run(Context::Background(), spec);
  EXPECT_TRUE(out && out->exit.success()) << (out ? out->err : out.error().message());
  return out ? out->out : "";
}

// One request of the default kind with some members changed, and its answer.
struct httpCase {
  std::string name;
  Json change;  // members replacing those of the default request
  int status;
  std::string body;
};

class GatewayTest : public ::testing::Test {
 protected:
  // A short call wait; the production header limit, since the server closes a connection left
  // idle that long and a client reusing it just then would see its request fail.
  void Start(gatewayLimits limits = {2s, 10s}) {
    Result<std::shared_ptr<Gateway>> g = StartGateway(0, limits);
    ASSERT_TRUE(g) << g.error().message();
    gw_ = *g;
    Result<gatewayToken> t = NewToken();
    ASSERT_TRUE(t);
    token_ = t->token;
    gw_->SetClients({{t->hash, "client-1"}});
    gw_->OnCall = [this] { ++onCalls_; };
  }
  void TearDown() override {
    if (loop_.joinable()) {
      stopLoop_.cancel();
      loop_.join();
    }
    if (gw_) gw_->Close();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(gw_->Port) + "/mcp"; }

  // A request for the replayer with the gateway's port and the client's token.
  Json Request(std::string_view body = kPing) const {
    return Json{{"port", gw_->Port}, {"auth", "Bearer " + token_}, {"body", std::string(body)}};
  }

  // Sends each case through the replayer and compares status and body.
  Json Replay(replayer& http, const httpCase& c) const {
    Json request = Request();
    for (const auto& [key, value] : c.change.items()) request[key] = value;
    Json answer = http.Ask(request);
    EXPECT_EQ(answer["status"], c.status) << c.name;
    EXPECT_EQ(answer["body"], c.body) << c.name;
    return answer;
  }

  // Serves Calls the way the driver does, with gateway toolboxes on a demo database.
  void ServeDemo() {
    demo_ = dir_ / "demo.sqlite";
    ASSERT_TRUE(db::CreateDemo(demo_.string()));
    db::Request connect;
    connect.Action = "connect";
    connect.Path = demo_.string();
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, connect).Error, "");
    loop_ = std::thread([this] {
      for (;;) {
        Result<GatewayCall> call = gw_->Calls->Recv(stopLoop_.ctx);
        if (!call) return;
        GatewayReply reply;
        if (call->Tool.empty()) {
          reply.Tools = GatewayToolbox(nullptr, kAccessResults, false, {}, {}, nullptr).Tools();
        } else if (call->Tool == "spaced_error") {
          reply.Text = R"({ "error": "a space after the brace"})";
        } else {
          Toolbox box = GatewayToolbox(&w_, kAccessResults, false, {}, {}, nullptr);
          Result<std::string> text = box.Call(call->Ctx, call->Tool, call->Arguments);
          if (text) {
            reply.Text = *text;
          } else {
            reply.Err = text.error();
          }
        }
        ASSERT_TRUE(call->Reply->TrySend(std::move(reply)));
      }
    });
  }

  vantel::testing::TempDir dir_;
  std::filesystem::path demo_;
  db::Workspace w_;
  std::shared_ptr<Gateway> gw_;
  std::string token_;
  std::atomic<int> onCalls_{0};
  CancelableContext stopLoop_ = WithCancel(Context::Background());
  std::thread loop_;
};

TEST_F(GatewayTest, MalformedAndUnknownRequests) {
  Start();
  // An object of exactly the body limit, and one byte more.
  auto sized = [](std::size_t total) {
    const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping","pad":")";
    return head + std::string(total - head.size() - 2, 'x') + "\"}";
  };
  const std::string initialized =
      R"({"id":7,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"vantel","version":"1"}}})"
      "\n";
  const std::vector<httpCase> cases = {
      {"GET", {{"method", "GET"}, {"body", ""}}, 405, "method not allowed\n"},
      {"bad JSON", {{"body", R"({"jsonrpc":"2.0","id":1,)"}}, 400, "invalid JSON-RPC\n"},
      {"batch array",
       {{"body",
         R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","id":2,"method":"ping"}])"}},
       400,
       "invalid JSON-RPC\n"},
      {"object at the limit", {{"body", sized(1'048'576)}}, 200, std::string(kPong)},
      {"object over the limit", {{"body", sized(1'048'577)}}, 400, "invalid JSON-RPC\n"},
      {"ping and 2 MiB of blanks", {{"pad", 2 << 20}}, 200, std::string(kPong)},
      {"notification",
       {{"body", R"({"jsonrpc":"2.0","method":"notifications/initialized"})"}},
       202,
       ""},
      {"string id",
       {{"body", R"({"jsonrpc":"2.0","id":"a1","method":"ping"})"}},
       200,
       "{\"id\":\"a1\",\"jsonrpc\":\"2.0\",\"result\":{}}\n"},
      {"null id",
       {{"body", R"({"jsonrpc":"2.0","id":null,"method":"ping"})"}},
       200,
       "{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":{}}\n"},
      {"exponent id",
       {{"body", R"({"jsonrpc":"2.0","id":1e2,"method":"ping"})"}},
       200,
       "{\"id\":1e2,\"jsonrpc\":\"2.0\",\"result\":{}}\n"},
      {"trailing space in the method",
       {{"body", R"({"jsonrpc":"2.0","id":1,"method":"ping "})"}},
       200,
       "{\"error\":{\"code\":-32601,\"message\":\"method not "
       "found\"},\"id\":1,\"jsonrpc\":\"2.0\"}\n"},
      {"older protocol",
       {{"body",
         R"({"jsonrpc":"2.0","id":7,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"}},
       200,
       initialized},
      {"no params",
       {{"body", R"({"jsonrpc":"2.0","id":7,"method":"initialize"})"}},
       200,
       R"({"id":7,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2025-06-18","serverInfo":{"name":"vantel","version":"1"}}})"
       "\n"},
      {"escaped text",
       {{"body",
         R"({"jsonrpc":"2.0","id":{ "b" : "<&>", "a" : 1 },"method":"initialize","params":{"protocolVersion":"<v>"}})"}},
       200,
       R"({"id":{"b":"\u003c\u0026\u003e","a":1},"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"\u003cv\u003e","serverInfo":{"name":"vantel","version":"1"}}})"
       "\n"},
  };
  replayer http;
  for (const httpCase& c : cases) {
    const Json answer = Replay(http, c);
    if (c.status == 200) {
      EXPECT_EQ(answer["headers"]["content-type"], "application/json") << c.name;
    }
    if (c.status == 400 || c.status == 405) {
      EXPECT_TRUE(answer["headers"]["content-type"].get<std::string>().starts_with("text/plain"))
          << c.name;
    }
  }
}

TEST_F(GatewayTest, AccessChecks) {
  Start({2s, 1s});
  const std::string port = std::to_string(gw_->Port);
  const std::string unknown = "unknown or revoked token: create a client in Vantel's MCP gateway\n";
  const std::vector<httpCase> cases = {
      {"loopback address with any port", {{"host", "127.0.0.1:1"}}, 200, std::string(kPong)},
      {"localhost with the port and its origin",
       {{"host", "localhost:" + port}, {"origin", "http://localhost:" + port}},
       200,
       std::string(kPong)},
      {"localhost without a port", {{"host", "localhost"}}, 403, "forbidden\n"},
      {"IPv6 loopback", {{"host", "[::1]:" + port}}, 403, "forbidden\n"},
      {"no Host", {{"host", nullptr}}, 403, "forbidden\n"},
      {"trailing slash", {{"path", "/mcp/"}}, 403, "forbidden\n"},
      {"origin of another port",
       {{"origin", "http://localhost:" + std::to_string(gw_->Port + 1)}},
       403,
       "forbidden origin\n"},
      {"two spaces", {{"auth", "Bearer  " + token_}}, 401, unknown},
      {"lower-case word", {{"auth", "bearer " + token_}}, 401, unknown},
      {"no token", {{"auth", ""}}, 401, unknown},
      {"token of no client", {{"auth", "Bearer velt_" + std::string(64, '0')}}, 401, unknown},
  };
  replayer http;
  for (const httpCase& c : cases) (void)Replay(http, c);

  // A client dropped by SetClients is refused from its next request on.
  gw_->SetClients({});
  const Json revoked = http.Ask(Request());
  EXPECT_EQ(revoked["status"], 401);
  EXPECT_EQ(revoked["body"], unknown);

  // Half the headers, then nothing: the connection is dropped after the header limit (1 s
  // here); the guard only keeps a broken server from hanging the test.
  const Json stalled = http.Ask({{"port", gw_->Port},
                                 {"raw", "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthoriz"},
                                 {"guard", 30}});
  EXPECT_EQ(stalled["closed"], true);
}

TEST_F(GatewayTest, SDKClientOnADemoDatabase) {
  Start();
  ServeDemo();
  sdkClient client(url(), token_);
  const Json connected = client.Connected();
  ASSERT_EQ(connected["connected"], true) << connected.dump();
  EXPECT_EQ(connected["server"], (Json{{"name", "vantel"}, {"version", "1"}}));
  EXPECT_EQ(client.Ask({{"op", "ping"}})["result"], Json::object());

  const Json tools = client.Ask({{"op", "list"}})["result"]["tools"];
  std::vector<std::string> names;
  for (const Json& t : tools) names.push_back(t["name"]);
  std::vector<std::string> want;
  for (const Tool& t : GatewayToolbox(nullptr, kAccessResults, false, {}, {}, nullptr).Tools())
    want.push_back(t.Name);
  EXPECT_EQ(names, want);
  // Twelve read tools and the plain propose_write, which only records a proposal.
  ASSERT_EQ(names.size(), 13u);
  EXPECT_EQ(names.back(), "propose_write");
  EXPECT_NE(tools.back()["description"].get<std::string>().find("You cannot run it"),
            std::string::npos);
  for (const Json& t : tools) EXPECT_EQ(t["inputSchema"]["type"], "object") << t["name"];

  auto call = [&](const std::string& name, const Json& arguments) {
    return client.Ask({{"op", "call"}, {"name", name}, {"arguments", arguments}})["result"];
  };
  auto text = [](const Json& result) { return result["content"][0]["text"].get<std::string>(); };
  const Json select = call("run_query", {{"sql", "SELECT count(*) AS n FROM orders"}});
  EXPECT_EQ(select["isError"], false) << select.dump();
  EXPECT_NE(text(select).find("250"), std::string::npos);

  // Writes are refused and nothing changes. A refused statement comes back as a result whose
  // "error" member is not the first, so it is not marked as an error.
  const Json del = call("run_query", {{"sql", "DELETE FROM orders"}});
  EXPECT_EQ(del["isError"], false) << del.dump();
  EXPECT_NE(text(del).find("refused this as a write"), std::string::npos) << del.dump();
  const Json write = call("propose_write", {{"sql", "DELETE FROM orders"}, {"reason", "clean up"}});
  EXPECT_EQ(write["content"].size(), 1u) << write.dump();
  EXPECT_EQ(countRows(demo_, "orders"), "250\n");

  const Json failed = call("run_query", {{"sql", "SELECT * FROM no_such_table"}});
  EXPECT_EQ(failed["isError"], false) << failed.dump();
  const Json unknown = call("no_such_tool", Json::object());
  EXPECT_EQ(unknown["isError"], true) << unknown.dump();

  const Json spaced = call("spaced_error", Json::object());
  EXPECT_EQ(spaced["isError"], false) << spaced.dump();
  EXPECT_EQ(spaced["content"][0]["text"], R"({ "error": "a space after the brace"})");
  EXPECT_EQ(onCalls_.load(), 7);  // every listing and call, not the ping
}

TEST_F(GatewayTest, StalledDriver) {
  Start();
  const std::string busy(kGatewayBusy), late(kGatewayTimeout);
  auto text = [](const Json& result) { return result["content"][0]["text"].get<std::string>(); };

  // A listing that nobody answers is an empty list.
  sdkClient lister(url(), token_);
  ASSERT_EQ(lister.Connected()["connected"], true);
  EXPECT_EQ(lister.Ask({{"op", "list"}})["result"]["tools"], Json::array());
  ASSERT_TRUE(eventually([&] { return gw_->Calls->size() == 1; }));
  (void)gw_->Calls->TryRecv();

  // Sixteen calls fill the queue; the seventeenth cannot get in.
  sdkClient many(url(), token_);
  ASSERT_EQ(many.Connected()["connected"], true);
  Json calls = Json::array();
  for (int i = 0; i < 16; ++i)
    calls.push_back(
        {{"name", "run_query"}, {"arguments", {{"sql", "SELECT " + std::to_string(i)}}}});
  many.Send({{"op", "parallel"}, {"calls", calls}});
  ASSERT_TRUE(eventually([&] { return gw_->Calls->size() == kGatewayQueue; }));
  sdkClient last(url(), token_);
  ASSERT_EQ(last.Connected()["connected"], true);
  const Json refused =
      last.Ask({{"op", "call"}, {"name", "run_query"}, {"arguments", {{"sql", "SELECT 17"}}}});
  EXPECT_EQ(refused["result"]["isError"], true);
  EXPECT_EQ(text(refused["result"]), busy);
  const Json waited = many.Next();
  ASSERT_EQ(waited["results"].size(), 16u) << waited.dump();
  for (const Json& r : waited["results"]) {
    EXPECT_EQ(r["isError"], true);
    EXPECT_EQ(text(r), late);
  }
}

TEST_F(GatewayTest, FortyClientsAtOnceAreAllAnswered) {
  Start();
  std::vector<std::unique_ptr<sdkClient>> clients;
  for (int i = 0; i < 40; ++i) {
    clients.push_back(std::make_unique<sdkClient>(url(), token_));
  }
  for (auto& c : clients) {
    ASSERT_EQ(c->Connected()["connected"], true);
    c->Send({{"op", "call"}, {"name", "run_query"}, {"arguments", {{"sql", "SELECT 1"}}}});
  }
  int busy = 0, late = 0;
  for (auto& c : clients) {
    // Read with at(): an answer without a result (the client's own error line) must fail the
    // test with its text, not read past a missing key.
    const Json answer = c->Next();
    ASSERT_TRUE(answer.is_object() && answer.contains("result")) << answer.dump();
    const Json& result = answer.at("result");
    ASSERT_EQ(result.value("isError", false), true) << answer.dump();
    const std::string text = result.at("content").at(0).at("text");
    busy += text == kGatewayBusy;
    late += text == kGatewayTimeout;
  }
  EXPECT_EQ(busy + late, 40);
  EXPECT_GE(late, static_cast<int>(kGatewayQueue));
}

TEST_F(GatewayTest, ACallEndsWithItsClientAndAtClose) {
  Start({300s, 10s});  // the production waits: only the client or Close can end these calls
  sdkClient gone(url(), token_);
  ASSERT_EQ(gone.Connected()["connected"], true);
  gone.Send({{"op", "call"}, {"name", "run_query"}, {"arguments", {{"sql", "SELECT 1"}}}});
  ASSERT_TRUE(eventually([&] { return gw_->Calls->size() == 1; }));
  Result<GatewayCall> first = gw_->Calls->TryRecv();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Client, "client-1");
  EXPECT_EQ(first->Tool, "run_query");
  EXPECT_EQ(first->Arguments, R"({"sql":"SELECT 1"})");
  EXPECT_FALSE(first->Ctx.IsDone());
  gone.process().Kill();
  EXPECT_TRUE(first->Ctx.WaitFor(60s)) << "the call's context outlived its client";
  // The reply queue holds one answer, so a late reply never blocks.
  EXPECT_TRUE(first->Reply->TrySend(GatewayReply{}));

  sdkClient waiting(url(), token_);
  ASSERT_EQ(waiting.Connected()["connected"], true);
  waiting.Send({{"op", "call"}, {"name", "run_query"}, {"arguments", {{"sql", "SELECT 2"}}}});
  ASSERT_TRUE(eventually([&] { return gw_->Calls->size() == 1; }));
  Result<GatewayCall> second = gw_->Calls->TryRecv();
  ASSERT_TRUE(second);
  const auto before = std::chrono::steady_clock::now();
  gw_->Close();
  EXPECT_TRUE(second->Ctx.IsDone());
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "Close waited for the hand-off";
}

TEST(GatewayToolboxes, OneCallInGatewayMode) {
  const Privacy rules = ParsePrivacy("*email*", "secrets");
  Oversight oversight;
  oversight.Audit = [](const AuditEntry&) {};
  int emitted = 0;
  Toolbox box = GatewayToolbox(nullptr, kAccessResults, true, rules, oversight, [&](const Update&) {
    ++emitted;
    return Ok();
  });
  EXPECT_EQ(box.w, nullptr);
  EXPECT_EQ(box.limit, 1);
  EXPECT_TRUE(box.gateway);
  EXPECT_TRUE(box.gatewayWrites);
  EXPECT_EQ(box.privacy, rules);
  EXPECT_TRUE(box.oversight.Audit);
  EXPECT_FALSE(box.oversight.Approve);
  ASSERT_TRUE(box.emit);
  EXPECT_TRUE(box.emit(Update{}));
  EXPECT_EQ(emitted, 1);
  EXPECT_FALSE(box.plan);
  EXPECT_FALSE(box.memory.Save);
  // With writes allowed the outside agent gets the supervised propose_write, with parameters.
  EXPECT_TRUE(box.Tools().back().Parameters["properties"].contains("params"));
  // At level none the privacy rules are dropped: nothing is read that they could guard.
  EXPECT_EQ(GatewayToolbox(nullptr, kAccessNone, false, rules, {}, nullptr).privacy, Privacy{});
}

TEST(GatewayTokens, NewTokensAndTheirHashes) {
  Result<gatewayToken> a = NewToken(), b = NewToken();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->token, b->token);
  for (const gatewayToken& t : {*a, *b}) {
    EXPECT_EQ(t.token.size(), 69u);
    EXPECT_TRUE(t.token.starts_with("velt_"));
    EXPECT_EQ(t.token.find_first_not_of("0123456789abcdef", 5), std::string::npos);
    EXPECT_EQ(t.hash, TokenHash(t.token));
    ProcessSpec spec;
    spec.argv = {"sh", "-c", "printf %s \"$1\" | sha256sum", "sh", t.token};
    spec.env = testing::childEnv();
    Result<ProcessOutput> out = vantel::Run(Context::Background(), spec);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->out.substr(0, 64), t.hash);
  }
}

TEST(GatewayStart, ABusyPortIsTheSystemsError) {
  Result<std::shared_ptr<Gateway>> first = StartGateway(0);
  ASSERT_TRUE(first);
  Result<std::shared_ptr<Gateway>> second = StartGateway((*first)->Port);
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().message().find("in use"), std::string::npos) << second.error().message();
}

}  // namespace
}  // namespace vantel::agent
