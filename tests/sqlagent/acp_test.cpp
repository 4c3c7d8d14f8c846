// The Agent Client Protocol provider against the scripted agent program: the handshake with the
// bridge as the MCP server "vantel", the agent's own tool call through the bridge to a real
// SQLite file, streamed chunks, refused requests, every ending with its message, cancelling,
// and the permission policy.
#include "sqlagent/providers/acp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "agent_peer.h"
#include "sqlagent/providers/codex.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

using testing::scriptedAgent;
using testing::sqliteToolbox;

ACP antigravity() {
  ACP a;
  a.Name = "Antigravity";
  a.Command = "acp-agent";
  a.Args = {"--acp"};
  return a;
}

std::vector<std::string> handshake(std::vector<std::string> more = {}) {
  std::vector<std::string> s = {
      "wait \"initialize\"", R"(send {"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1}})",
      "wait session/new",    R"(send {"jsonrpc":"2.0","id":3,"result":{"sessionId":"s-1"}})",
      "wait session/prompt",
  };
  s.insert(s.end(), more.begin(), more.end());
  return s;
}

std::string chunk(const std::string& text, const std::string& kind = "agent_message_chunk") {
  return "send " +
         Json{{"jsonrpc", "2.0"},
              {"method", "session/update"},
              {"params",
               {{"sessionId", "s-1"},
                {"update",
                 {{"sessionUpdate", kind}, {"content", {{"type", "text"}, {"text", text}}}}}}}}
             .dump();
}

std::string stop(const std::string& reason) {
  return R"(send {"jsonrpc":"2.0","id":4,"result":{"stopReason":")" + reason + R"("}})";
}

struct turnOutcome {
  Result<std::string> answer;
  std::vector<std::string> statuses, deltas;
};

turnOutcome runACP(ACP a, const Context& ctx, Toolbox* box,
                   const std::function<void(const Update&)>& seen = nullptr) {
  turnOutcome out{std::string(), {}, {}};
  out.answer =
      a.Turn(ctx, "Be brief.", {{"user", "How many?"}}, box, [&](const Update& u) -> Status {
        if (!u.Status.empty()) out.statuses.push_back(u.Status);
        if (!u.Delta.empty()) out.deltas.push_back(u.Delta);
        if (seen) seen(u);
        return Ok();
      });
  return out;
}

TEST(ACPTest, TurnThroughTheBridge) {
  const Json permission = {{"toolCall", {{"title", "run_query"}, {"kind", "other"}}},
                           {"options",
                            {{{"optionId", "yes"}, {"kind", "allow_once"}},
                             {{"optionId", "no"}, {"kind", "reject_once"}}}}};
  scriptedAgent agent(
      "acp-agent",
      handshake({
          "send this is not JSON",
          "send [1,2,3]",
          R"(send {"jsonrpc":"2.0","id":9,"method":"fs/read_text_file","params":{"path":"notes.txt"}})",
          R"(wait "id":9)",
          "send " + Json{{"jsonrpc", "2.0"},
                         {"id", "p1"},
                         {"method", "session/request_permission"},
                         {"params", permission}}
                        .dump(),
          R"(wait "p1")",
          R"(mcp {"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_query","arguments":{"sql":"SELECT name FROM customers ORDER BY id LIMIT 2"}}})",
          chunk("Two "),
          chunk("thinking", "agent_thought_chunk"),
          R"(send {"jsonrpc":"2.0","method":"some/notice","params":{}})",
          chunk("rows."),
          stop("end_turn"),
          "drain",
      }));
  sqliteToolbox tools;
  ACP a = antigravity();
  a.Env = {"VANTEL_AGENT_EXTRA=on"};
  std::string prepared;
  a.Prepare = [&](const std::string& folder) -> Result<std::vector<std::string>> {
    prepared = folder;
    std::ofstream(folder + "/settings.json") << "{}";
    return std::vector<std::string>{"--settings", folder + "/settings.json"};
  };
  turnOutcome out = runACP(a, Context::Background(), &tools.box);
  ASSERT_TRUE(out.answer) << out.answer.error().message();
  EXPECT_EQ(*out.answer, "Two rows.");
  EXPECT_EQ(out.deltas, (std::vector<std::string>{"Two ", "rows."}));
  EXPECT_EQ(out.statuses, std::vector<std::string>{"Starting Antigravity"});

  const Json start = agent.start();
  EXPECT_EQ(start["argv"], Json::array({"--acp", "--settings", prepared + "/settings.json"}));
  EXPECT_EQ(start["cwd"], prepared + "/work");
  EXPECT_TRUE(std::filesystem::path(prepared).filename().string().starts_with("vantel-agent-"));
  bool extra = false;
  for (const Json& e : start["env"]) extra = extra || e == "VANTEL_AGENT_EXTRA=on";
  EXPECT_TRUE(extra);

  std::vector<std::string> methods;
  std::vector<Json> ids;
  for (const Json& m : agent.with("method")) {
    methods.push_back(m["method"]);
    EXPECT_EQ(m["jsonrpc"], "2.0");
    ids.push_back(m["id"]);
  }
  // Without Auth there is no id 2.
  EXPECT_EQ(methods, (std::vector<std::string>{"initialize", "session/new", "session/prompt"}));
  EXPECT_EQ(ids, (std::vector<Json>{1, 3, 4}));
  const Json init = agent.method("initialize")["params"];
  EXPECT_EQ(init["protocolVersion"], 1);
  EXPECT_EQ(
      init["clientCapabilities"],
      (Json{{"fs", {{"readTextFile", false}, {"writeTextFile", false}}}, {"terminal", false}}));
  EXPECT_EQ(init["clientInfo"],
            (Json{{"name", "vantel"}, {"title", "Vantel"}, {"version", "0.2.0"}}));

  const Json session = agent.method("session/new")["params"];
  EXPECT_EQ(session["cwd"], start["cwd"]);
  ASSERT_EQ(session["mcpServers"].size(), 1u);
  const Json& server = session["mcpServers"][0];
  EXPECT_EQ(server["type"], "http");
  EXPECT_EQ(server["name"], "vantel");
  EXPECT_TRUE(std::regex_match(server["url"].get<std::string>(),
                               std::regex(R"(http://127\.0\.0\.1:[0-9]+/mcp)")));
  ASSERT_EQ(server["headers"].size(), 1u);
  EXPECT_EQ(server["headers"][0]["name"], "Authorization");
  const std::string bearer = server["headers"][0]["value"];
  EXPECT_TRUE(std::regex_match(bearer, std::regex("Bearer [0-9a-f]{64}"))) << bearer;
  // The token travels only in the session request.
  const std::string token = bearer.substr(7);
  EXPECT_EQ(start.dump().find(token), std::string::npos);

  const Json prompt = agent.method("session/prompt")["params"];
  EXPECT_EQ(prompt["sessionId"], "s-1");
  EXPECT_EQ(prompt["prompt"],
            Json::array({{{"type", "text"},
                          {"text",
                           "Instructions from the SQL client (follow them over any default "
                           "behavior):\nBe brief.\n\nThe app's tools are on the MCP server named "
                           "vantel. You have no other tools.\n\nHow many?"}}}));

  // The refused request and the permission answer.
  std::vector<Json> replies;
  for (const Json& m : agent.with("id")) {
    if (!m.contains("method")) replies.push_back(m);
  }
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]["id"], 9);
  EXPECT_EQ(replies[0]["error"], (Json{{"code", -32601}, {"message", "not supported by Vantel"}}));
  EXPECT_EQ(replies[1]["id"], "p1");
  EXPECT_EQ(replies[1]["result"]["outcome"], (Json{{"outcome", "selected"}, {"optionId", "yes"}}));

  // The agent's own tool call reached the toolbox through the bridge and got the rows.
  const std::vector<Json> posts = agent.with("status");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["status"], 200);
  const Json answer = Json::parse(posts[0]["body"].get<std::string>(), nullptr, false);
  ASSERT_TRUE(answer.is_object()) << posts[0].dump();
  const std::string text = answer["result"]["content"][0]["text"];
  EXPECT_TRUE(Json::parse(text).contains("rows")) << text;
  EXPECT_EQ(tools.box.calls, 1);
  EXPECT_FALSE(agent.foldersLeft());
}

TEST(ACPTest, AuthenticateBeforeTheSession) {
  scriptedAgent agent(
      "acp-agent",
      {"wait \"initialize\"", R"(send {"jsonrpc":"2.0","id":1,"result":{}})", "wait authenticate",
       R"(send {"jsonrpc":"2.0","id":2,"result":{}})", "wait session/new",
       R"(send {"jsonrpc":"2.0","id":3,"result":{"sessionId":"s-1"}})", "wait session/prompt",
       chunk("ok"), stop("end_turn"), "drain"});
  sqliteToolbox tools;
  ACP a = antigravity();
  a.Auth = "gemini-api-key";
  turnOutcome out = runACP(a, Context::Background(), &tools.box);
  ASSERT_TRUE(out.answer) << out.answer.error().message();
  EXPECT_EQ(*out.answer, "ok");
  const Json auth = agent.method("authenticate");
  EXPECT_EQ(auth["id"], 2);
  EXPECT_EQ(auth["params"], (Json{{"methodId", "gemini-api-key"}}));
  EXPECT_EQ(agent.method("session/new")["id"], 3);
}

TEST(ACPTest, Endings) {
  const std::string e300(300, 'e');
  const std::string warn = "\xE2\x9A\xA0 agent executor error";
  struct Case {
    std::string name;
    std::string program;
    std::vector<std::string> script;
    std::string want;
    bool failPrepare = false;
  };
  const std::vector<Case> cases = {
      {"not on PATH",
       "other-agent",
       {},
       "Antigravity could not start: install it and put acp-agent on PATH"},
      {"exit at once",
       "acp-agent",
       {"exit 1"},
       "Antigravity ended before answering; check that it is installed and up to date"},
      {"prepare fails", "acp-agent", {}, "cannot write the settings", true},
      {"needs authentication",
       "acp-agent",
       {"wait \"initialize\"",
        R"(send {"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"Authentication required"}})",
        "drain"},
       "Antigravity needs authentication: check the API key in the agent settings"},
      {"error of 300 bytes",
       "acp-agent",
       {"wait \"initialize\"",
        R"(send {"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":")" + e300 + R"("}})",
        "drain"},
       "Antigravity: " + e300},
      {"error of 301 bytes",
       "acp-agent",
       {"wait \"initialize\"",
        R"(send {"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":")" + e300 + R"(x"}})",
        "drain"},
       "Antigravity: " + e300 + "..."},
      {"no session",
       "acp-agent",
       {"wait \"initialize\"", R"(send {"jsonrpc":"2.0","id":1,"result":{}})", "wait session/new",
        R"(send {"jsonrpc":"2.0","id":3,"result":{"sessionId":""}})", "drain"},
       "Antigravity did not return a session"},
      {"max tokens", "acp-agent", handshake({chunk("partial"), stop("max_tokens"), "drain"}),
       "Antigravity stopped the answer early (max_tokens)"},
      {"no stop reason", "acp-agent",
       handshake({R"(send {"jsonrpc":"2.0","id":4,"result":{}})", "drain"}),
       "Antigravity stopped the answer early ()"},
      {"cancelled by the agent", "acp-agent", handshake({stop("cancelled"), "drain"}),
       "context canceled"},
      {"rejected key", "acp-agent",
       handshake({chunk("  " + warn + ": 400 INVALID_ARGUMENT"), chunk(" API_KEY_INVALID\n"),
                  stop("end_turn"), "drain"}),
       "Antigravity: the Gemini API rejected the API key. Replace it in the agent settings"},
      {"executor error", "acp-agent",
       handshake({chunk("\n" + warn + ": model overloaded\n"), stop("end_turn"), "drain"}),
       "Antigravity: agent executor error: model overloaded"},
      // A line of exactly the limit is read and passed over; one byte more is a read failure.
      {"line at the limit",
       "acp-agent",
       {"pad 4194304", "exit 0"},
       "Antigravity ended before answering; check that it is installed and up to date"},
      {"line over the limit",
       "acp-agent",
       {"pad 4194305", "drain"},
       "a line of the program's output is longer than 4 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scriptedAgent agent(c.program, c.script);
    sqliteToolbox tools;
    ACP a = antigravity();
    if (c.failPrepare) {
      a.Prepare = [](const std::string&) -> Result<std::vector<std::string>> {
        return Fail("cannot write the settings");
      };
    }
    turnOutcome out = runACP(a, Context::Background(), &tools.box);
    ASSERT_FALSE(out.answer);
    EXPECT_EQ(out.answer.error().message(), c.want);
    EXPECT_FALSE(agent.foldersLeft());
  }
}

// A tool call that fails as a call (here the tab's update callback) ends the turn with that
// failure, whatever the agent does after it.
TEST(ACPTest, AFailedToolCallEndsTheTurn) {
  scriptedAgent agent(
      "acp-agent",
      handshake(
          {R"(mcp {"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_query","arguments":{"sql":"SELECT 1"}}})",
           chunk("late"), stop("end_turn"), "drain"}));
  sqliteToolbox tools;
  tools.box.emit = [](const Update&) -> Status { return Fail("the tab was closed"); };
  turnOutcome out = runACP(antigravity(), Context::Background(), &tools.box);
  ASSERT_FALSE(out.answer);
  EXPECT_EQ(out.answer.error().message(), "the tab was closed");
  EXPECT_FALSE(agent.foldersLeft());
}

TEST(ACPTest, CancelSendsSessionCancelThenKills) {
  scriptedAgent agent("acp-agent", handshake({"tee", chunk("working"), "drain"}));
  sqliteToolbox tools;
  auto [ctx, cancel] = WithCancel(Context::Background());
  turnOutcome out = runACP(antigravity(), ctx, &tools.box, [&](const Update& u) {
    if (!u.Delta.empty()) cancel();
  });
  ASSERT_FALSE(out.answer);
  EXPECT_TRUE(out.answer.error().Is(kCanceled)) << out.answer.error().message();
  EXPECT_TRUE(testing::processGone(agent.start()["pid"]));
  // The recorder outside the agent's group logs what arrived; wait for it as a guard.
  Json cancelled;
  for (int i = 0; i < 200 && cancelled.is_null(); ++i) {
    cancelled = agent.method("session/cancel");
    if (cancelled.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(cancelled.is_null()) << [&] {
    std::string all;
    for (const Json& j : agent.log()) all += j.dump().substr(0, 300) + "\n";
    return all;
  }();
  EXPECT_EQ(
      cancelled,
      (Json{{"jsonrpc", "2.0"}, {"method", "session/cancel"}, {"params", {{"sessionId", "s-1"}}}}));
  EXPECT_FALSE(agent.foldersLeft());
}

TEST(ACPTest, Permission) {
  const Json options = {{{"optionId", "allow-1"}, {"kind", "allow_once"}},
                        {{"optionId", "reject-1"}, {"kind", "reject_once"}},
                        {{"optionId", "allow-2"}, {"kind", "allow_once"}}};
  auto params = [&](const std::string& title, const std::string& kind) {
    return Json{{"toolCall", {{"title", title}, {"kind", kind}}}, {"options", options}};
  };
  const Json allow = {{"outcome", "selected"}, {"optionId", "allow-1"}};
  const Json reject = {{"outcome", "selected"}, {"optionId", "reject-1"}};
  const Json cancelled = {{"outcome", "cancelled"}};
  struct Case {
    std::string name;
    Json params;
    Json want;
  };
  const std::vector<Case> cases = {
      {"a file named like a tool", params("Read explain.sql", "read"), reject},
      {"a file under the server's name", params("Read vantel/explain.sql", "read"), reject},
      {"a search", params("Search performance notes", "search"), reject},
      {"a title that mentions a tool", params("Call run_query now", "other"), reject},
      {"the tool", params("run_query", "other"), allow},
      {"the tool with blanks", params("  run_query ", "other"), allow},
      {"with the agent's prefix", params("mcp__vantel__run_query", "other"), allow},
      {"with a dotted prefix", params("vantel.run_query", "other"), allow},
      {"with the server suffix", params("run_query (vantel MCP Server)", "other"), allow},
      {"two prefixes", params("mcp__vantel__vantel.run_query", "other"), reject},
      {"a refused kind", params("run_query", "fetch"), reject},
      {"an edit", params("run_query", "edit"), reject},
      {"no option of the kind",
       Json{{"toolCall", {{"title", "run_query"}, {"kind", "other"}}},
            {"options", {{{"optionId", "r"}, {"kind", "reject_once"}}}}},
       cancelled},
      {"params not an object", Json::array({1, 2}), cancelled},
      {"no options", Json{{"toolCall", {{"title", "run_query"}}}}, cancelled},
  };
  sqliteToolbox tools;
  const ACP a = antigravity();
  for (const Case& c : cases) {
    EXPECT_EQ(a.permission(c.params, &tools.box), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vantel::agent
