// The agent settings of a connection across a restart, through whole runs (scripted_run.h): a
// table denied, a column masked and the access level raised in one run, which then ends by
// SIGTERM, are in force in the next run from its first turn, the model being a loopback
// stand-in of the Messages API.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/json.h"
#include "fixtures/anthropic_peer.h"
#include "gui/agent/agent_internal.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "scripted_run.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vantel::testing::EnvGuard;

template <std::size_t N>
void put(char (&dst)[N], const std::string& s) {
  std::snprintf(dst, N, "%s", s.c_str());
}

// Every tool result the model was sent, in order.
std::vector<std::string> toolResults(const std::vector<fixtures::PeerRequest>& requests) {
  std::vector<std::string> out;
  if (requests.empty()) return out;
  for (const json& m : requests.back().body.at("messages")) {
    if (!m.at("content").is_array()) continue;
    for (const json& block : m.at("content"))
      if (block.value("type", "") == "tool_result") {
        const json& r = block.at("content");
        out.push_back(r.is_string() ? r.get<std::string>() : r.dump());
      }
  }
  return out;
}

class AgentPrivacyRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(shop.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE payroll (id INTEGER PRIMARY KEY, name TEXT, salary INT);"
                           "INSERT INTO payroll VALUES (1, 'Ada', 98765);"
                           "CREATE TABLE vault (code TEXT);"
                           "INSERT INTO vault VALUES ('open-sesame');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }

  testing::TempDir tmp;
  fs::path config = tmp / "config";
  fs::path shop = tmp / "shop.sqlite";
  fixtures::AnthropicPeer peer;
  EnvGuard ca{"SSL_CERT_FILE", peer.server().ca_file().string()};
  EnvGuard base{"ANTHROPIC_BASE_URL", peer.base()};
  EnvGuard key{"ANTHROPIC_API_KEY", "sk-test"};
};

TEST_F(AgentPrivacyRestart, DeniedTablesMasksAndTheAccessLevelHoldFromTheFirstTurnAfterSIGTERM) {
  // The first run: the settings as the panel's Done saves them, then SIGTERM.
  int stage = 0;
  runStart first{{shop.string()}, true};
  ASSERT_TRUE(Finished(StartRun(
      config,
      [&stage](hob_ctx*, int, bool&) {
        if (!Connected()) return false;
        gui_agent_record* a = &g_gui.shown->agent;
        if (stage == 0) {
          a->provider = 3;  // Claude API key
          a->access = 3;    // queries and their results
          put(a->mask, "*salary*");
          put(a->deny, "vault");
          a->settings_open = 0;  // "Done"
          gui_agent_store(GUI_ACTION_SAVE_AGENT_SETTINGS);
          ++stage;
        } else if (stage == 1 && g_gui.shown->action == 0) {
          ::kill(::getpid(), SIGTERM);
          ++stage;
        }
        return false;  // the run ends by the signal alone
      },
      first)));
  const Json saved = Json::parse(Read(config / "vantel" / "workspace.json"));
  EXPECT_EQ(saved.value("agent_access", ""), "results") << saved.dump();
  EXPECT_EQ(saved.value("agent_mask", ""), "*salary*");
  EXPECT_EQ(saved.value("agent_deny", ""), "vault");

  // The second run reopens the file; its first question is answered through two reads.
  peer.Push({200,
             {},
             fixtures::ToolAnswer("Reading.", "toolu_1", "run_query",
                                  json{{"sql", "SELECT code FROM vault"}})});
  peer.Push({200,
             {},
             fixtures::ToolAnswer("Reading.", "toolu_2", "run_query",
                                  json{{"sql", "SELECT * FROM payroll"}})});
  peer.Push({200, {}, fixtures::TextAnswer({"Done."})});
  stage = 0;
  ASSERT_TRUE(RunToEnd(config, [&stage](hob_ctx* ui, int, bool& ok) {
    if (!Connected()) return false;
    gui_conn* c = g_gui.shown;
    gui_agent_record* a = &c->agent;
    switch (stage) {
      case 0:  // the settings are back before anything is asked
        ok =
            a->access == 3 && std::string(a->mask) == "*salary*" && std::string(a->deny) == "vault";
        put(c->question, "What is in the database?");
        gui_command_run(ui, GUI_COMMAND_ASK_AGENT);
        ++stage;
        return !ok;
      case 1:  // the first question of a chat goes out from its send preview
        if (c->agent_preview_shown) {
          gui_agent_send();
          ++stage;
        }
        return false;
      default:
        return !c->agent_running && a->count > 2 && ++stage > 6;
    }
  }));
  const auto requests = peer.requests();
  ASSERT_EQ(requests.size(), 3u);
  const std::string system = requests[0].body.dump();
  EXPECT_NE(system.find("Tables named like vault are denied"), std::string::npos) << system;
  const std::vector<std::string> results = toolResults(requests);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_NE(results[0].find("the user denied the agent table"), std::string::npos) << results[0];
  EXPECT_EQ(results[0].find("open-sesame"), std::string::npos) << results[0];
  EXPECT_NE(results[1].find("[masked]"), std::string::npos) << results[1];
  EXPECT_NE(results[1].find("Ada"), std::string::npos) << results[1];
  EXPECT_EQ(results[1].find("98765"), std::string::npos) << results[1];
}

}  // namespace
}  // namespace vantel::app
