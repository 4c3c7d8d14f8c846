// The agent panel's controls as a user reaches them: the real main frame drawn by the frame loop
// on a SQLite tab, real mouse clicks and typed text, the real dispatch, and the loopback stand-in
// of the Messages API as the model. At access level Ask a read waits on its approval card until
// Run once or Refuse is clicked, Stop ends a waiting turn, and a proposed write opens its review
// with Review write and, once confirmed, is in the database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/agent/agent_chats.h"
#include "app/agent/agent_settings.h"
#include "clicked_frames.h"
#include "fixtures/anthropic_peer.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

using nlohmann::json;
using vantel::testing::EnvGuard;

class AgentControls : public ClickedFrames {
 protected:
  void SetUp() override {
    ClickedFrames::SetUp();
    d.configDir = tmp.path();
    d.chats.emplace(tmp.path());
    d.notes = std::make_unique<store::noteStore>(tmp.path());
    d.state.Agent.Provider = 3;
    d.state.Agent.ClaudeModel = "claude-test";
    normalize(d.state.Agent);
    c = d.shown;
    ASSERT_NO_FATAL_FAILURE(openFromDialog());
    c->ws.AgentAccess = "ask";
    ASSERT_NO_FATAL_FAILURE(openAgentSidebar());
    ASSERT_TRUE(until([&] { return shown("Ask about this database..."); }));
  }

  // Types the question into the box and clicks Ask; the first question of the chat goes out
  // from its send preview.
  void ask(const std::string& question, bool preview) {
    type("Ask about this database...", question);
    click("Ask");
    if (preview) click("Send to agent");
  }
  gui_agent_record* A() { return &gui_slot(c->slot)->agent; }
  bool panelHas(std::string_view text) {
    for (int i = 0; i < A()->count; ++i)
      if (A()->items[i].text && std::string_view(A()->items[i].text).find(text) != npos)
        return true;
    return false;
  }
  bool turnEnded(std::uint64_t n) { return c->agentTurn >= n && !c->runsAgent(); }
  // The content of the tool result the model was sent last.
  std::string lastToolResult() {
    const auto requests = peer.requests();
    if (requests.empty()) return "";
    const json& content = requests.back().body.at("messages").back().at("content");
    for (const json& block : content)
      if (block.value("type", "") == "tool_result") {
        const json& result = block.at("content");
        return result.is_string() ? result.get<std::string>() : result.dump();
      }
    return "";
  }

  static constexpr size_t npos = std::string_view::npos;
  fixtures::AnthropicPeer peer;
  EnvGuard ca{"SSL_CERT_FILE", peer.server().ca_file().string()};
  EnvGuard base{"ANTHROPIC_BASE_URL", peer.base()};
  EnvGuard key{"ANTHROPIC_API_KEY", "sk-test"};
  connRef c;
};

TEST_F(AgentControls, RunOnceRefuseAndStopAnswerTheWaitingRead) {
  // Run once: the read runs and the answer built on it appears.
  peer.Push({200,
             {},
             fixtures::ToolAnswer("Counting.", "toolu_1", "run_query",
                                  json{{"sql", "SELECT count(*) AS n FROM t"}})});
  peer.Push({200, {}, fixtures::TextAnswer({"There are two rows."})});
  ask("How many rows are in t?", true);
  ASSERT_TRUE(until([&] { return shown("The agent wants to run a query"); }));
  EXPECT_EQ(peer.requests().size(), 1u);
  click("Run once");
  ASSERT_TRUE(until([&] { return turnEnded(1); }));
  EXPECT_TRUE(panelHas("There are two rows."));
  ASSERT_EQ(peer.requests().size(), 2u);
  const json read = json::parse(lastToolResult());
  EXPECT_EQ(read.at("columns").at(0).at("name"), "n") << read.dump();
  EXPECT_EQ(read.at("rows").at(0).at(0).at("data"), "2") << read.dump();

  // Refuse: nothing runs, the model is told and its answer says so.
  peer.Push(
      {200,
       {},
       fixtures::ToolAnswer("Listing.", "toolu_2", "run_query", json{{"sql", "SELECT a FROM t"}})});
  peer.Push({200, {}, fixtures::TextAnswer({"You refused the read, so I cannot list them."})});
  ask("List the values of a", false);
  ASSERT_TRUE(until([&] { return shown("The agent wants to run a query"); }));
  click("Refuse");
  ASSERT_TRUE(until([&] { return turnEnded(2); }));
  EXPECT_NE(lastToolResult().find("refused"), npos) << lastToolResult();
  EXPECT_TRUE(panelHas("You refused the read"));

  // Stop: the waiting turn ends with the cancel message and nothing more is sent.
  peer.Push({200,
             {},
             fixtures::ToolAnswer("Summing.", "toolu_3", "run_query",
                                  json{{"sql", "SELECT sum(a) FROM t"}})});
  ask("What is the sum of a?", false);
  ASSERT_TRUE(until([&] { return shown("The agent wants to run a query"); }));
  const size_t sent = peer.requests().size();
  click("Stop");
  ASSERT_TRUE(until([&] { return !c->runsAgent(); }));
  EXPECT_TRUE(until([&] { return shown("Agent cancelled. The last query result is retained."); }));
  EXPECT_FALSE(shown("The agent wants to run a query"));
  EXPECT_EQ(peer.requests().size(), sent);
}

// With nothing shared the agent can only propose: the write waits on its card after the turn.
TEST_F(AgentControls, AProposedWriteRunsFromItsReview) {
  c->ws.AgentAccess = "none";
  peer.Push({200,
             {},
             fixtures::ToolAnswer("Proposing.", "toolu_1", "propose_write",
                                  json{{"sql", "INSERT INTO t(a) VALUES (42)"},
                                       {"reason", "Add the missing value"}})});
  peer.Push({200, {}, fixtures::TextAnswer({"Review the insert to add it."})});
  ask("Add the value 42 to t", true);
  ASSERT_TRUE(until([&] { return turnEnded(1); })) << drawnTexts();
  ASSERT_TRUE(until([&] { return shown("Proposed write, not run"); })) << drawnTexts();
  EXPECT_EQ(count("SELECT count(*) FROM t WHERE a = 42"), 0);
  // Review write opens once the tab is in write mode.
  click("Read-only");
  ASSERT_TRUE(until([&] { return shown("Writing") && !c->runsRequest(); }));
  click("Review write");
  click("Execute and commit");
  ASSERT_TRUE(until([&] { return count("SELECT count(*) FROM t WHERE a = 42") == 1; }));
  EXPECT_TRUE(until([&] { return !c->runsRequest(); }));
}

// At Ask the agent's write is asked in its turn: its card waits in the sidebar, and Approve and
// commit runs it and tells the model what ran.
TEST_F(AgentControls, AWriteAskedInTheTurnRunsOnceConfirmed) {
  peer.Push({200,
             {},
             fixtures::ToolAnswer("Writing.", "toolu_1", "propose_write",
                                  json{{"sql", "INSERT INTO t(a) VALUES (43)"},
                                       {"reason", "Add the missing value"}})});
  peer.Push({200, {}, fixtures::TextAnswer({"Added 43."})});
  ask("Add the value 43 to t", true);
  ASSERT_TRUE(until([&] { return shown("The agent wants to change data"); })) << drawnTexts();
  EXPECT_EQ(count("SELECT count(*) FROM t WHERE a = 43"), 0);
  click("Approve and commit");
  ASSERT_TRUE(until([&] { return turnEnded(1); })) << drawnTexts();
  EXPECT_EQ(count("SELECT count(*) FROM t WHERE a = 43"), 1);
  EXPECT_TRUE(panelHas("Added 43."));
  const json ran = json::parse(lastToolResult());
  ASSERT_EQ(ran.at("statements").size(), 1u) << ran.dump();
  EXPECT_EQ(ran["statements"][0]["status"], "committed") << ran.dump();
  EXPECT_EQ(ran["statements"][0]["rows_affected"], 1) << ran.dump();
}

// Three saved chats: the oldest is opened, then deleted from its row; what a restart reads from
// the same folder is the list as it was after the delete, and Clear history empties it.
TEST_F(AgentControls, SavedChatsOpenAndDeleteAndTheAuditLogExports) {
  EnvGuard home{"HOME", tmp.path().string()};
  d.audit = std::make_unique<desktop::audit::Log>(tmp / "audit.jsonl");
  c->ws.AgentAccess = "results";
  peer.Push({200,
             {},
             fixtures::ToolAnswer("Counting.", "toolu_1", "run_query",
                                  json{{"sql", "SELECT count(*) AS n FROM t"}})});
  peer.Push({200, {}, fixtures::TextAnswer({"Two rows in the first chat."})});
  ask("Count the rows of t", true);
  ASSERT_TRUE(until([&] { return turnEnded(1); }));
  const std::vector<std::string> later = {"Say something else", "Say a third thing"};
  for (size_t i = 0; i < later.size(); ++i) {
    click(kNewIcon);
    peer.Push({200, {}, fixtures::TextAnswer({"Answer to " + later[i] + "."})});
    ask(later[i], true);
    ASSERT_TRUE(until([&] { return turnEnded(i + 2); }));
  }
  ASSERT_TRUE(panelHas("Answer to Say a third thing."));
  auto titles = [&](const store::chatStore& chats) {
    std::vector<std::string> out;
    Result<std::vector<store::savedChat>> listed = chats.list(connectionKey(*c));
    EXPECT_TRUE(listed) << listed.error().message();
    if (listed)
      for (const store::savedChat& chat : *listed) out.push_back(chat.Title);
    return out;
  };

  // The saved chats, newest first: Open on the last row opens the oldest chat.
  click(kChatsIcon);
  ASSERT_TRUE(until([&] { return shown("Count the rows of t") && shown(later[1]); }));
  click("Open");
  ASSERT_TRUE(until([&] { return panelHas("Two rows in the first chat."); }));
  EXPECT_FALSE(panelHas("Answer to Say a third thing."));

  // Delete on its row asks on the card; Delete chat removes that chat alone.
  click(kChatsIcon);
  click("Delete");
  click("Delete chat");
  ASSERT_TRUE(until([&] { return !shown("Count the rows of t") && shown(later[0]); }))
      << drawnTexts();
  EXPECT_TRUE(shown(later[1]));
  EXPECT_TRUE(panelHas("Two rows in the first chat."));  // the open chat stays on screen
  // What a restart reads from the same folder.
  const std::vector<std::string> afterDelete = {later[1], later[0]};
  EXPECT_EQ(titles(store::chatStore(tmp.path())), afterDelete);

  click("Clear history");
  click("Delete chats");
  ASSERT_TRUE(until([&] { return shownPart("No saved chats yet.") != ""; }));
  EXPECT_TRUE(titles(store::chatStore(tmp.path())).empty());

  // The settings' CSV export: one line per entry of the audit log after its heading.
  const std::vector<Json> entries = jsonLines(tmp / "audit.jsonl");
  ASSERT_FALSE(entries.empty());
  click(kGearIcon);
  scrollTo("Provider", "CSV");
  click("CSV");
  std::filesystem::path csv;
  ASSERT_TRUE(until([&] {
    for (const auto& f : std::filesystem::directory_iterator(tmp.path()))
      if (f.path().extension() == ".csv") csv = f.path();
    return !csv.empty();
  }));
  std::vector<std::string> lines;
  std::ifstream in(csv);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), entries.size() + 1) << vantel::testing::ReadFile(csv);
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string sql = entries[i].value("sql", "");
    if (!sql.empty()) {
      EXPECT_NE(lines[i + 1].find(sql), npos) << lines[i + 1];
    }
  }
}

}  // namespace
}  // namespace vantel::app
