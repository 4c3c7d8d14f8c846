// The Codex provider against the scripted agent program playing `codex`: the command line, the
// handshake in order, tool calls answered from a real SQLite file, the answer and its updates,
// every ending with its message, cancelling, and no turn folder left behind.
#include "sqlagent/providers/codex.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "agent_peer.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

using testing::scriptedAgent;
using testing::sqliteToolbox;

// The handshake up to the turn's start, as the app server answers it.
std::vector<std::string> handshake() {
  // The quotes around "initialize" belong to the text waited for, so the later "initialized"
  // notice does not match it. The ids 1 and 2 have to equal those of the provider's requests. The
  // request turn/start gets no reply here; each test's own steps follow it.
  return {
      "wait \"initialize\"", R"(send {"id":1,"result":{}})",
      "wait thread/start",   R"(send {"id":2,"result":{"thread":{"id":"th-1"}}})",
      "wait turn/start",
  };
}

std::vector<std::string> after(std::vector<std::string> first,
                               const std::vector<std::string>& more) {
  // The list came in by value, so the caller's steps are not changed. The added steps run after
  // the handshake.
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// What one turn leaves behind: its answer or error, and the updates in the order they arrived.
struct turnOutcome {
  Result<std::string> answer;
  std::vector<Update> updates;
};

// Runs one turn with fixed instructions and records its updates. The optional `seen` is called
// inside the turn, which lets a test act while the agent is still working, for example to cancel.
turnOutcome runCodex(const Context& ctx, Toolbox* box, const std::vector<Message>& messages,
                     const std::function<void(const Update&)>& seen = nullptr) {
  // The empty answer is just a starting value, replaced by what Turn returns.
  turnOutcome out{std::string(), {}};
  Codex codex;
  out.answer = codex.Turn(ctx, "Be brief.", messages, box, [&](const Update& u) -> Status {
    out.updates.push_back(u);
    // Called after the update is recorded, so an update that makes the test cancel is still in the
    // list.
    if (seen) seen(u);
    return Ok();
  });
  return out;
}

// Follows one complete turn and checks both sides of it: what the caller gets, and what the agent
// program received on its command line and input. The expected messages are read from the agent's
// own record, so they show what was really sent.
TEST(CodexTest, TurnWithToolCalls) {
  // The script mixes in lines that must not disturb the turn: a reply whose id is the text "1"
  // instead of a number, a reasoning item, and an unrelated notice. Member names in another letter
  // case still count, which is how "b" gets into the answer. Each tool call is followed by a wait
  // for its reply.
  scriptedAgent agent(
      "codex",
      after(
          handshake(),
          {
              R"(send {"id":"1","result":{}})",
              R"(send {"id":50,"method":"item/tool/call","params":{"tool":"run_query","arguments":{"sql":"SELECT name FROM customers ORDER BY id LIMIT 2"}}})",
              R"(wait "id":50)",
              R"(send {"id":51,"method":"item/tool/call","params":{"tool":"no_such_tool","arguments":{}}})",
              R"(wait "id":51)",
              R"(send {"method":"item/completed","params":{"item":{"type":"agentMessage","text":"a"}}})",
              R"(send {"method":"item/completed","params":{"item":{"type":"reasoning","text":"hidden"}}})",
              R"(send {"method":"thread/tokenUsage","params":{}})",
              R"(send {"METHOD":"item/completed","Params":{"Item":{"Type":"agentMessage","TEXT":"b"}}})",
              R"(send {"method":"turn/completed","params":{"turn":{"status":"completed"}}})",
              "drain",
          }));
  sqliteToolbox tools;
  // Two earlier messages before the question make the transcript include its history part.
  const std::vector<Message> messages = {{"user", "q1"}, {"assistant", "r1"}, {"user", "q2"}};
  turnOutcome out = runCodex(Context::Background(), &tools.box, messages);
  ASSERT_TRUE(out.answer) << out.answer.error().message();
  // Each message's delta ends in a blank line, as checked below, while the finished answer has
  // none at its end: "a\n\n" and "b\n\n" become "a\n\nb".
  EXPECT_EQ(*out.answer, "a\n\nb");

  std::vector<std::string> statuses, deltas;
  for (const Update& u : out.updates) {
    if (!u.Status.empty()) statuses.push_back(u.Status);
    if (!u.Delta.empty()) deltas.push_back(u.Delta);
  }
  EXPECT_EQ(statuses, std::vector<std::string>{"Starting Codex"});
  EXPECT_EQ(deltas, (std::vector<std::string>{"a\n\n", "b\n\n"}));

  const Json start = agent.start();
  std::vector<std::string> argv = start["argv"];
  // Equality with codexArgs() alone would hold for whatever that function returns, so the length
  // and some positions are also written out.
  EXPECT_EQ(argv, codexArgs());
  // 31 fits the subcommand followed by fifteen pairs of -c and a setting, which puts the settings
  // at even positions such as 2, 8, 26 and 30.
  ASSERT_EQ(argv.size(), 31u);
  EXPECT_EQ(argv[0], "app-server");
  EXPECT_EQ(argv[1], "-c");
  EXPECT_EQ(argv[2], "mcp_servers={}");
  EXPECT_EQ(argv[8], "features.shell_tool=false");
  EXPECT_EQ(argv[26], "tools.experimental_request_user_input.enabled=false");
  EXPECT_EQ(argv[30], "web_search=\"disabled\"");

  // Requests 1 to 3 in order, "initialized" between the first answer and the thread start.
  std::vector<std::string> methods;
  // Collects the messages that have a method, so the replies to tool calls are left out of this
  // order.
  for (const Json& m : agent.with("method")) methods.push_back(m["method"]);
  EXPECT_EQ(methods,
            (std::vector<std::string>{"initialize", "initialized", "thread/start", "turn/start"}));
  const Json init = agent.method("initialize");
  EXPECT_EQ(init["id"], 1);
  // The messages leave out the version member that JSON-RPC normally has.
  EXPECT_FALSE(init.contains("jsonrpc"));
  EXPECT_EQ(init["params"]["clientInfo"],
            (Json{{"name", "vantel"}, {"title", "Vantel"}, {"version", "0.2.0"}}));
  EXPECT_EQ(init["params"]["capabilities"]["experimentalApi"], true);
  EXPECT_EQ(agent.method("initialized")["params"], Json::object());

  const Json thread = agent.method("thread/start");
  EXPECT_EQ(thread["id"], 2);
  const std::string cwd = thread["params"]["cwd"];
  // The folder named in the request has to be the one the process was started in.
  EXPECT_EQ(cwd, start["cwd"]);
  // The turn folder lies directly in the test's own temporary folder, where foldersLeft can look
  // for it afterwards.
  EXPECT_EQ(std::filesystem::path(cwd).parent_path(), agent.dir() / "tmp");
  EXPECT_TRUE(std::filesystem::path(cwd).filename().string().starts_with("vantel-agent-"));
  EXPECT_EQ(thread["params"]["ephemeral"], true);
  EXPECT_EQ(thread["params"]["sandbox"], "read-only");
  EXPECT_EQ(thread["params"]["approvalPolicy"], "never");
  EXPECT_EQ(thread["params"]["baseInstructions"], "Be brief.");
  const std::vector<Tool> offered = tools.box.Tools();
  const Json& dynamic = thread["params"]["dynamicTools"];
  // Has to be an ASSERT: the loop below indexes both lists with the same number.
  ASSERT_EQ(dynamic.size(), offered.size());
  for (size_t i = 0; i < offered.size(); ++i) {
    EXPECT_EQ(dynamic[i]["type"], "function");
    EXPECT_EQ(dynamic[i]["name"], offered[i].Name);
    EXPECT_EQ(dynamic[i]["description"], offered[i].Description);
    // Compared as text, so the schema has to arrive exactly as the toolbox writes it.
    EXPECT_EQ(dynamic[i]["inputSchema"].dump(), offered[i].Parameters.dump());
  }

  const Json turn = agent.method("turn/start");
  EXPECT_EQ(turn["id"], 3);
  EXPECT_EQ(turn["params"]["threadId"], "th-1");
  // The conversation travels as one text item made by transcript, not as one item per message.
  EXPECT_EQ(turn["params"]["input"],
            Json::array({{{"type", "text"}, {"text", transcript(messages)}}}));

  // The tool answers: rows from the file, and an error answer with success false.
  std::vector<Json> replies;
  for (const Json& m : agent.with("result")) replies.push_back(m);
  // One reply for each tool call, with the call's own id. The script waited for the first before
  // sending the second, so their order is fixed.
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]["id"], 50);
  EXPECT_EQ(replies[0]["result"]["success"], true);
  const Json& item = replies[0]["result"]["contentItems"][0];
  EXPECT_EQ(item["type"], "inputText");
  // The tool's output is JSON held inside a JSON string, so it needs a second parse.
  const Json rows = Json::parse(item["text"].get<std::string>());
  EXPECT_TRUE(rows.contains("rows")) << rows.dump();
  EXPECT_EQ(replies[1]["id"], 51);
  // An unknown tool does not end the turn: the model gets an error it can read, and the turn goes
  // on to its answer.
  EXPECT_EQ(replies[1]["result"]["success"], false) << replies[1].dump();
  EXPECT_TRUE(replies[1]["result"]["contentItems"][0]["text"].get<std::string>().starts_with(
      R"({"error")"));
  EXPECT_FALSE(agent.foldersLeft());
}

// Drives the provider into each kind of failed turn and checks the message and that the turn
// folder is gone, even where the program could not be started.
TEST(CodexTest, Endings) {
  struct Case {
    std::string name;
    std::string program;  // the name the agent answers to
    std::vector<std::string> script;
    std::string want;  // the error's message, or its start when it ends in "*"
  };
  const std::string mib(1 << 20, 'x');
  // "no codex" puts the agent under another name, so the provider finds no program to start. The
  // failed turn uses the message the program sent if there is one; otherwise the status is named,
  // as in "Codex turn interrupted".
  const std::vector<Case> cases = {
      {"no codex", "not-codex", {}, std::string(kCodexStartFailed)},
      {"exit at once", "codex", {"exit 1"}, std::string(kCodexDisconnected)},
      {"error member",
       "codex",
       {"wait \"initialize\"", R"(send {"id":1,"error":{"message":"not logged in"}})"},
       "Codex: not logged in"},
      {"not json",
       "codex",
       {"wait \"initialize\"", "send not json"},
       "invalid Codex protocol message: *"},
      {"other request", "codex", after(handshake(), {R"(send {"id":7,"method":"x/y"})", "drain"}),
       "Codex requested unsupported capability x/y"},
      {"no thread id",
       "codex",
       {"wait \"initialize\"", R"(send {"id":1,"result":{}})", "wait thread/start",
        R"(send {"id":2,"result":{"thread":{}}})", "drain"},
       "Codex did not return a thread ID"},
      {"turn failed with error", "codex",
       after(
           handshake(),
           {R"(send {"method":"turn/completed","params":{"turn":{"status":"failed","error":{"message":"quota reached"}}}})",
            "drain"}),
       "quota reached"},
      {"turn failed", "codex",
       after(handshake(),
             {R"(send {"method":"turn/completed","params":{"turn":{"status":"interrupted"}}})",
              "drain"}),
       "Codex turn interrupted"},
      // A line of exactly the limit is read (and is no JSON); one byte more is a read failure.
      {"line at the limit", "codex", {"pad 1048576", "drain"}, "invalid Codex protocol message: *"},
      {"line over the limit",
       "codex",
       {"pad 1048577", "drain"},
       "a line of the program's output is longer than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so the record and folders checked below belong to this case.
    scriptedAgent agent(c.program, c.script);
    sqliteToolbox tools;
    turnOutcome out = runCodex(Context::Background(), &tools.box, {{"user", "q"}});
    ASSERT_FALSE(out.answer);
    const std::string& got = out.answer.error().message();
    // The star marks messages whose end varies, such as the detail after "invalid Codex protocol
    // message: ". It is cut off before the comparison.
    if (c.want.ends_with("*")) {
      EXPECT_TRUE(got.starts_with(c.want.substr(0, c.want.size() - 1))) << got;
    } else {
      EXPECT_EQ(got, c.want);
    }
    EXPECT_FALSE(agent.foldersLeft());
  }
}

// Cancels from inside the turn, when the first text arrives, and then checks that neither the
// agent nor the process it started is alive. The script sends no turn/completed, so the
// cancellation is what ends the turn.
TEST(CodexTest, CancelMidTurnKillsTheAgentAndItsChildren) {
  // The child is spawned before the message is sent, so it already exists when the message
  // triggers the cancel.
  scriptedAgent agent(
      "codex",
      after(
          handshake(),
          {"spawn",
           R"(send {"method":"item/completed","params":{"item":{"type":"agentMessage","text":"working"}}})",
           "drain"}));
  sqliteToolbox tools;
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::chrono::steady_clock::time_point cancelled;
  turnOutcome out = runCodex(ctx, &tools.box, {{"user", "q"}}, [&](const Update& u) {
    // The first update is the status "Starting Codex", which has no delta. Cancelling on it would
    // end the turn before the child was started.
    if (u.Delta.empty()) return;
    cancelled = std::chrono::steady_clock::now();
    cancel();
  });
  ASSERT_FALSE(out.answer);
  // Cancelling must come back as its own kind of error, not as a lost connection to the killed
  // program.
  EXPECT_TRUE(out.answer.error().Is(kCanceled)) << out.answer.error().message();
  // A guard with a wide margin over the one second the turn may take to end.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(5));

  const pid_t self = agent.start()["pid"];
  const std::vector<Json> children = agent.with("child");
  ASSERT_EQ(children.size(), 1u);
  const pid_t child = children[0]["child"];
  // The grandchild is reaped by whoever adopts it: wait for that, as a guard against a hang.
  for (int i = 0; i < 200 && !testing::processGone(child); ++i) {
    // 200 rounds of 50 ms wait 10 seconds at most. After that the checks below report a process
    // that is still there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(testing::processGone(self));
  EXPECT_TRUE(testing::processGone(child));
  EXPECT_FALSE(agent.foldersLeft());
}

// A child of the agent outside its group that keeps the output pipe open does not hold the
// turn up once the agent is gone.
TEST(CodexTest, AnOpenPipeDoesNotHoldTheTurn) {
  // The holder starts before the answer is sent, so the pipe is already held open when the turn
  // completes. Waiting for the end of the output would then wait for the holder and not just for
  // the agent.
  scriptedAgent agent(
      "codex",
      after(
          handshake(),
          {"hold",
           R"(send {"method":"item/completed","params":{"item":{"type":"agentMessage","text":"done"}}})",
           R"(send {"method":"turn/completed","params":{"turn":{"status":"completed"}}})",
           "drain"}));
  sqliteToolbox tools;
  turnOutcome out = runCodex(Context::Background(), &tools.box, {{"user", "q"}});
  const std::vector<Json> holders = agent.with("holder");
  // Checked before the process number is used, so that the kill has exactly one recorded target.
  ASSERT_EQ(holders.size(), 1u);
  // The holder is ended before the answer is checked, because a failed ASSERT returns at once and
  // would leave it running.
  const pid_t holder = holders[0]["holder"];
  ::kill(holder, SIGKILL);
  ASSERT_TRUE(out.answer) << out.answer.error().message();
  EXPECT_EQ(*out.answer, "done");
  EXPECT_TRUE(testing::processGone(agent.start()["pid"]));
  EXPECT_FALSE(agent.foldersLeft());
}

// A single message is passed on as it is, without headings. With more, the last becomes the
// current message and the earlier ones are listed with their roles, under a heading that tells the
// model to query again before it states values.
TEST(CodexTest, Transcript) {
  struct Case {
    std::vector<Message> messages;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{{"user", "How many rows?"}}, "How many rows?"},
      {{{"user", "q1"}, {"assistant", "r1"}, {"user", "q2"}},
       "Earlier exchanges (history; requery before stating current values):\n"
       "[user] q1\n\n"
       "[assistant] r1\n\n"
       "Current message:\n"
       "q2"},
  };
  // The empty conversation is covered as well: it gives an empty text, though there is no last
  // message to take.
  for (const Case& c : cases) EXPECT_EQ(transcript(c.messages), c.want);
}

}  // namespace
}  // namespace vantel::agent
