// Agent turns on the demo SQLite database in a headless driver, the model being a loopback
// stand-in of the Messages API whose answers each test scripts: the panel's entries, approvals
// and cancelling, failures in the panel and the diagnostics log, stale turns, and the chat and
// notes saved under the connection's key.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "agent_demo_tab.h"
#include "app/agent/agent_chats.h"
#include "gui/gui_agent.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

using nlohmann::json;
using vantel::testing::EnvGuard;
using vantel::testing::ReadFile;

class AgentTurn : public AgentDemoTab {
 protected:
  void SetUp() override {
    AgentDemoTab::SetUp();
    c->connection.Path = demo.string();
    d.chats.emplace(dir.path());
    d.notes = std::make_unique<store::noteStore>(dir.path());
    d.diagnostics = std::make_unique<desktop::applog::Log>(dir / "diagnostics.jsonl");
  }

  // Starts a turn for `question` as the driver's ask does: the question entry, then the task.
  void ask(const std::string& question) {
    gui_conn_use(c->slot);
    gui_agent_add(0, -1, 1, "", "", question.c_str());
    c->preparedQuestion = question;
    saveAgentChat(d, *c, question);
    startAgentTurn(d, c, prepareAgentTurn(d, *c));
  }
  // Frames until `n` turns have finished in all; a guard against a hang, not a timing check.
  // Records whether a running step's entry was shown on the way.
  void settle(int n = 1) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (finished < n && std::chrono::steady_clock::now() < give_up) {
      ASSERT_TRUE(turn(d));
      for (int i = 0; i < A()->count; ++i) sawRunning |= A()->items[i].kind == 9;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(finished, n);
    gui_conn_use(c->slot);
  }
  // Frames until the panel waits for an approval.
  void untilApproval() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!A()->pending && std::chrono::steady_clock::now() < give_up) {
      ASSERT_TRUE(turn(d));
      gui_conn_use(c->slot);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(A()->pending);
  }
  gui_agent_record* A() { return &gui_slot(c->slot)->agent; }
  std::vector<int> kinds() {
    std::vector<int> out;
    for (int i = 0; i < A()->count; ++i) out.push_back(A()->items[i].kind);
    return out;
  }
  std::vector<json> diagnostics() {
    std::vector<json> out;
    std::ifstream in(dir / "diagnostics.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }

  bool sawRunning = false;
};

TEST_F(AgentTurn, AStepWithItsTableThenTheStreamedAnswer) {
  peer.Push({200,
             {},
             fixtures::ToolAnswer("Counting.", "toolu_1", "run_query",
                                  json{{"sql", "SELECT id, name FROM customers"}})});
  peer.Push({200, {}, fixtures::TextAnswer({"There are ", "customers."})});
  ask("How many customers?");
  settle();
  EXPECT_STREQ(A()->final_message, "");
  std::vector<int> got = kinds();
  // The question, the remark, the finished step with its table, the answer and its usage note.
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.front(), 0);
  auto step = std::find(got.begin(), got.end(), 2);
  ASSERT_NE(step, got.end());
  const gui_agent_item& s = A()->items[step - got.begin()];
  EXPECT_STREQ(s.name, "run_query");
  EXPECT_EQ(s.index, 0);
  EXPECT_GT(s.table.cols, 0);
  EXPECT_TRUE(sawRunning);                              // shown while the step ran
  EXPECT_EQ(std::count(got.begin(), got.end(), 9), 0);  // and gone once the turn ended
  const gui_agent_item& last =
      A()->items[std::find(got.rbegin(), got.rend(), 3).base() - 1 - got.begin()];
  EXPECT_NE(std::string(last.text).find("There are customers."), std::string::npos);
  ASSERT_EQ(c->agentSteps.size(), 1u);
  ASSERT_EQ(c->turnSteps.size(), 1u);
  EXPECT_EQ(c->turnSteps[0][0].Tool, "run_query");
  EXPECT_FALSE(c->runsAgent());

  // The chat is saved with its step and no pending question.
  auto chats = d.chats->list(connectionKey(*c));
  ASSERT_TRUE(chats);
  ASSERT_EQ(chats->size(), 1u);
  EXPECT_EQ((*chats)[0].Provider, "Claude API key");
  EXPECT_EQ((*chats)[0].Pending, "");
  EXPECT_EQ((*chats)[0].Steps.size(), 1u);
}

TEST_F(AgentTurn, CancellingWhileAnApprovalWaitsLogsNothing) {
  c->ws.AgentAccess = "ask";
  peer.Push({200,
             {},
             fixtures::ToolAnswer("Looking.", "toolu_1", "run_query",
                                  json{{"sql", "SELECT id FROM customers"}})});
  ask("List customers");
  untilApproval();
  EXPECT_STREQ(A()->tool, "run_query");
  // The first answer waits; a second one before the turn takes it is dropped.
  A()->answer = 0;
  answerAgentApproval(*c);
  A()->answer = 1;
  answerAgentApproval(*c);
  EXPECT_EQ(c->approvals->size(), 1u);
  EXPECT_EQ(c->approvals->TryRecv()->Verdict, 0);
  cancelAgentTurn(*c);
  settle();
  EXPECT_STREQ(A()->final_message, "Agent cancelled. The last query result is retained.");
  EXPECT_TRUE(diagnostics().empty());
}

TEST_F(AgentTurn, FailuresReachThePanelAndTheLog) {
  peer.Push({200, {}, fixtures::TextAnswer({"Hello."})});
  ask("Hello");
  settle();
  // A failing step is logged as agent_tool; the model's 500 ends the turn and is logged too.
  peer.Push({200,
             {},
             fixtures::ToolAnswer("Trying.", "toolu_1", "run_query",
                                  json{{"sql", "SELECT * FROM no_such_table"}})});
  peer.Push({500, {}, {R"({"type":"error","error":{"type":"api_error","message":"boom"}})"}});
  for (int i = 0; i < 8; ++i)
    peer.Push({500, {}, {R"({"type":"error","error":{"type":"api_error","message":"boom"}})"}});
  ask("Read the missing table");
  settle(2);
  const std::string final = A()->final_message;
  EXPECT_FALSE(final.empty());
  std::vector<json> log = diagnostics();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["category"], "agent_tool");
  EXPECT_EQ(log[0]["action"], "run_query");
  EXPECT_EQ(log[0]["engine"], "sqlite");
  EXPECT_EQ(log[0]["provider"], "Claude API key");
  EXPECT_EQ(log[1]["category"], "agent");
  EXPECT_EQ(log[1]["action"], "turn");
  EXPECT_EQ(log[1]["message"], final);
  // A failed turn saves the chat but no steps for its question: the failed step is not kept.
  ASSERT_EQ(c->turnSteps.size(), 1u);
  EXPECT_TRUE(c->turnSteps[0].empty());
  auto chats = d.chats->list(connectionKey(*c));
  ASSERT_TRUE(chats);
  ASSERT_EQ(chats->size(), 1u);
  EXPECT_EQ((*chats)[0].Turns.size(), 1u);
  EXPECT_EQ((*chats)[0].Pending, "");
  ASSERT_EQ((*chats)[0].Steps.size(), 1u);
  EXPECT_TRUE((*chats)[0].Steps[0].empty());
}

TEST_F(AgentTurn, WithoutAKeyTheTurnEndsBeforeAnyRequest) {
  EnvGuard none("ANTHROPIC_API_KEY", nullptr);
  ask("Anything");
  settle();
  EXPECT_STREQ(A()->final_message, "save an Anthropic API key in the agent settings first");
  EXPECT_TRUE(peer.requests().empty());
}

TEST_F(AgentTurn, AnOlderTurnsUpdatesNeverShow) {
  peer.Push({200, {}, fixtures::TextAnswer({"fresh answer"})});
  // Updates of turn 1 still queued when turn 2 starts.
  c->agentTurn = 1;
  agent::Update old;
  old.Delta = "stale words";
  ASSERT_TRUE(c->agentUpdates->TrySend(agentEnvelope{1, old}));
  ask("Again");
  settle();
  for (int i = 0; i < A()->count; ++i)
    EXPECT_EQ(std::string(A()->items[i].text ? A()->items[i].text : "").find("stale"),
              std::string::npos);
  // The late completion of the older turn changes nothing.
  completion late;
  late.action = kAgentTurnAction;
  late.turn = 1;
  late.turnError = Error("late failure");
  completeAgentTurn(d, *c, late);
  EXPECT_STREQ(A()->final_message, "");
}

TEST_F(AgentTurn, ACommittedWriteRefreshesTheCatalogOnlyAfterTheRunningRequest) {
  int refreshed = 0;
  d.grid.services.catalogChanged = [&](conn&) { ++refreshed; };
  c->cancel = [] {};  // the user's own request still runs on the tab
  c->agentCommitted = true;
  c->agentTurn = 4;
  completion done;
  done.action = kAgentTurnAction;
  done.turn = 4;
  completeAgentTurn(d, *c, done);
  EXPECT_EQ(refreshed, 0);
  EXPECT_TRUE(c->agentCommitted);
  c->cancel = nullptr;
  completeAgentTurn(d, *c, done);
  EXPECT_EQ(refreshed, 1);
  EXPECT_FALSE(c->agentCommitted);
}

TEST_F(AgentTurn, AURLTypedWithAPasswordKeepsItOutOfChatsAndNotes) {
  c->connection.Path = "postgres://u:secret@127.0.0.1:5999/db?sslmode=disable#x";
  EXPECT_EQ(connectionKey(*c), "locator:postgres://u@127.0.0.1:5999/db");
  peer.Push({200,
             {},
             fixtures::ToolAnswer("Noting.", "toolu_1", "remember",
                                  json{{"note", "orders.total is in cents"}})});
  peer.Push({200, {}, fixtures::TextAnswer({"Noted."})});
  ask("Remember that totals are in cents");
  settle();
  const std::string chats = ReadFile(dir / "agent-chats.json");
  const std::string notes = ReadFile(dir / "agent-notes.json");
  for (const std::string* file : {&chats, &notes}) {
    EXPECT_NE(file->find("locator:postgres://u@127.0.0.1:5999/db"), std::string::npos) << *file;
    EXPECT_EQ(file->find("secret"), std::string::npos) << *file;
  }
  c->profileID = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(connectionKey(*c), c->profileID);
}

}  // namespace
}  // namespace vantel::app
