// The Agent panel's own actions reached through the program's dispatch and frame loop against
// real parts: a production PostgreSQL tab raised by its typed name (with its audit line and the
// access the next question carries, and asked for again after a reconnect), keys in the private
// keyring of scripts/servers/keyring, the cancel buttons on live turns, the OpenCode model
// list, and a filter described to a loopback stand-in of the model service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "app/agent/agent_settings.h"
#include "app/agent/agent_turn.h"
#include "app/connect/database_switch.h"
#include "app/results/grid_bridge.h"
#include "dbclient/drivers/config.h"
#include "fixtures/anthropic_peer.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "gui/gui_filters.h"
#include "gui/gui_results.h"
#include "platform/run_tool.h"
#include "profile_fixture.h"
#include "server_sql.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using vantel::testing::EnvGuard;
using vantel::testing::RunTool;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
std::string lookup(const std::string& account) {
  return RunTool({"secret-tool", "lookup", "service", "vantel.agent", "account", account}).out;
}
void forget(const std::string& account) {
  RunTool({"secret-tool", "clear", "service", "vantel.agent", "account", account});
}

class AgentServer : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    installGridBridge(d);
    installAgentBridge(d);
    // Agent turns end in the bridge, everything else as the program applies it.
    d.hooks.applyCompletion = [this](driver& dr, completion&& done) {
      if (done.action != kAgentTurnAction) return applyCompletion(dr, std::move(done));
      gui_conn_use(done.c->slot);
      completeAgentTurn(dr, *done.c, done);
      gui_conn_use(-1);
      ++finished;
    };
    d.audit = std::make_unique<desktop::audit::Log>(tmp / "audit.jsonl");
    d.state.Agent.Provider = 3;
    d.state.Agent.ClaudeModel = "claude-test";
    normalize(d.state.Agent);
  }
  void TearDown() override {
    for (const auto& s : d.slots)
      if (s && s->agentCancel) s->agentCancel();
    settleTurns();  // every started turn has delivered its completion
    ProfileTest::TearDown();
  }

  gui_agent_record* A() { return &gui_slot(c->slot)->agent; }
  connRef self() { return d.slots[static_cast<size_t>(c->slot)]; }
  template <std::size_t N>
  static void put(char (&dst)[N], const std::string& s) {
    std::snprintf(dst, N, "%s", s.c_str());
  }
  // A panel action as the screens post it, on the shown tab.
  void action(int code) {
    gui_conn_use(c->slot);
    d.hooks.dispatch(d, code, *c);
    gui_conn_use(c->slot);
  }
  // Frames until `done` holds; a guard against a hang, not a timing check.
  template <typename Done>
  void frames(Done done, const char* what) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      ASSERT_TRUE(turn(d));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(done()) << what;
    gui_conn_use(c->slot);
  }
  void settleTurns() {
    frames([&] { return finished >= started; }, "the turn did not end");
  }
  // A turn for `question` as the driver's ask starts one.
  void ask(const std::string& question) {
    gui_conn_use(c->slot);
    c->preparedQuestion = question;
    ++started;
    startAgentTurn(d, self(), prepareAgentTurn(d, *c));
  }

  // A profile of the test PostgreSQL server shown in the connection form, then connected.
  void connectProfile(const std::string& name, const std::string& environment) {
    enginesToC();
    auto parsed = db::parseConnectionURL(env("VANTEL_TEST_PG_URL"));
    ASSERT_TRUE(parsed) << parsed.error().message();
    if (profile.ID.empty()) {
      profile.Name = name;
      profile.Environment = environment;
      profile.Engine = "postgres";
      profile.Host = "127.0.0.1";
      profile.Port = parsed->Port;
      profile.Database = parsed->Database;
      profile.Username = parsed->User;
      profile.TLS = "require";
      profile.ID = save(profile);
      password = parsed->Password;
    }
    connectionToC(password, "", false, profile);
    post(*c, GUI_ACTION_OPEN_CONNECTION);
    applyCompletion(d, next());
    gui_conn_use(c->slot);
    ASSERT_EQ(gui_conn_status(c->slot), kStatusOpen) << g_connect.status;
  }
  // Turns the loop until the tab's request has been applied.
  void settleRequest() {
    frames([&] { return !c->runsRequest() && d.q.completions->size() == 0; },
           "the request did not end");
  }
  void exec(const std::vector<std::string>& statements) {
    execOnServer(env("VANTEL_TEST_PG_URL"), statements);
  }

  fixtures::AnthropicPeer peer;
  EnvGuard ca{"SSL_CERT_FILE", peer.server().ca_file().string()};
  EnvGuard base{"ANTHROPIC_BASE_URL", peer.base()};
  EnvGuard key{"ANTHROPIC_API_KEY", "sk-test"};
  db::Profile profile;
  std::string password;
  int started = 0, finished = 0;
};

TEST_F(AgentServer, AProductionTabIsRaisedByItsNameUntilTheNextSession) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  (void)url;
  connectProfile("Orders", "production");
  ASSERT_EQ(c->env, kEnvProduction);
  ASSERT_EQ(c->name, "Orders");
  agentSettingsToC(d, "", false);

  A()->access = 3;
  put(A()->raise_text, "Orders");
  action(GUI_ACTION_SAVE_AGENT_SETTINGS);
  EXPECT_TRUE(c->raised);
  EXPECT_EQ(c->ws.AgentAccess, "ask");
  EXPECT_EQ(connectionAccess(c).value, 2);
  EXPECT_STREQ(A()->notice,
               "Production connections ask before each query; unattended Queries is not offered.");
  EXPECT_STREQ(gui_agent_raise_text(), "");
  std::ifstream in(tmp / "audit.jsonl");
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  json e = json::parse(line);
  EXPECT_EQ(e["action"], "agent_access");
  EXPECT_EQ(e["actor"], "user");
  EXPECT_EQ(e["profile"], "Orders");
  EXPECT_EQ(e["profile_id"], profile.ID);
  EXPECT_EQ(e["environment"], "production");

  peer.Push({200, {}, fixtures::TextAnswer({"Fine."})});
  ask("Which orders are late?");
  settleTurns();
  ASSERT_EQ(peer.requests().size(), 1u);
  // The question's context, as the user message carries it.
  const json sent = peer.requests()[0].body;
  const json context = json::parse(sent["messages"][0]["content"][0]["text"].get<std::string>());
  EXPECT_EQ(context["database_access"].get<std::string>().rfind(
                "schema, and bounded query results the user approves one at a time: ", 0),
            0u)
      << context.dump();

  // A reconnect is a new session: the stored level stays, the raise is asked for again.
  connectProfile("Orders", "production");
  EXPECT_FALSE(c->raised);
  EXPECT_EQ(c->ws.AgentAccess, "ask");
  EXPECT_EQ(connectionAccess(c).value, 1);
  EXPECT_EQ(A()->access, 1);

  // So is a switch of database: raised again, then switched, it asks for the name anew.
  A()->access = 3;
  put(A()->raise_text, "Orders");
  action(GUI_ACTION_SAVE_AGENT_SETTINGS);
  ASSERT_TRUE(c->raised);
  switchDatabaseTo(d, *c, profile.Database);
  applyCompletion(d, next());
  gui_conn_use(c->slot);
  ASSERT_EQ(gui_conn_status(c->slot), kStatusOpen);
  EXPECT_FALSE(c->raised);
  EXPECT_EQ(connectionAccess(c).value, 1);
}

TEST_F(AgentServer, AKeyTypedInTheSettingsGoesToTheKeyringAndRemovingItDeletesIt) {
  VANTEL_REQUIRE_SERVER(keyring, "VANTEL_TEST_KEYRING");
  (void)keyring;
  EnvGuard noKey("OPENAI_API_KEY", nullptr);
  forget("openai-api-key");
  d.state.Agent.Provider = 1;
  gui_conn_use(c->slot);
  agentSettingsToC(d, "", false);
  put(A()->key, "sk-typed-in-the-panel");
  action(GUI_ACTION_SAVE_AGENT_SETTINGS);
  EXPECT_EQ(lookup("openai-api-key"), "sk-typed-in-the-panel");
  EXPECT_STREQ(gui_agent_key(), "");
  EXPECT_STREQ(A()->notice, "API key saved in the OS keychain.");

  action(GUI_ACTION_REMOVE_API_KEY);
  EXPECT_EQ(lookup("openai-api-key"), "");
  EXPECT_STREQ(A()->notice, "API key removed from the OS keychain.");
}

TEST_F(AgentServer, CancellingEndsTheTurnOrOnlyItsRunningStep) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  (void)url;
  connectProfile("Shop", "development");
  c->ws.AgentAccess = "results";

  // The step: a long query the user stops; the model hears of it and answers.
  peer.Push({200,
             {},
             fixtures::ToolAnswer("Checking.", "toolu_1", "run_query",
                                  json{{"sql", "SELECT pg_sleep(600)"}})});
  peer.Push({200, {}, fixtures::TextAnswer({"The query was stopped."})});
  ask("Is the server busy?");
  frames([&] { return c->stepCancel && c->hold; }, "the step did not start");
  action(GUI_ACTION_CANCEL_AGENT_STEP);
  settleTurns();
  EXPECT_STREQ(A()->final_message, "");
  ASSERT_EQ(peer.requests().size(), 2u);
  ASSERT_EQ(c->conversation->Exchanges().size(), 1u);
  EXPECT_NE(c->conversation->Exchanges()[0].Answer.find("The query was stopped."),
            std::string::npos);

  // The turn: the model's answer never comes; the turn ends through its own completion.
  peer.Push({200, {}, {fixtures::Event(json{{"type", "message_start"}})}, true});
  ask("And now?");
  frames([&] { return peer.requests().size() == 3; }, "the question was not sent");
  action(GUI_ACTION_CANCEL_AGENT_TURN);
  settleTurns();
  EXPECT_STREQ(A()->final_message, std::string(kAgentCancelled).c_str());
  EXPECT_FALSE(c->runsAgent());
}

TEST_F(AgentServer, OnlyTheNewestModelListIsShown) {
  fixtures::AnthropicPeer models{fixtures::HttpServer::Scheme::kHttps, R"(.*/models)"};
  EnvGuard modelsCA("SSL_CERT_FILE", models.server().ca_file().string());
  EnvGuard modelsBase("OPENCODE_BASE_URL", models.base());
  EnvGuard ocKey("OPENCODE_API_KEY", "oc-key");
  auto listed = [](const char* id) {
    json m = {{"id", id},
              {"name", id},
              {"type", "chat"},
              {"capabilities", {{"tools", {{"supported", true}}}}}};
    return fixtures::PeerAnswer{200,   {}, {json{{"data", json::array({m})}}.dump()},
                                false, 0,  "application/json"};
  };
  models.Push(listed("older"));
  models.Push(listed("newer"));
  std::vector<std::string> shown;
  d.hooks.applyOpenCode = [&](driver&, const openCodeModels& m) {
    for (const auto& model : m.models) shown.push_back(model.ID);
  };
  d.state.Agent.Provider = 7;
  // Both answers wait in the queue before a frame reads it; the older one is dropped.
  action(GUI_ACTION_LOAD_AGENT_MODELS);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (d.q.openCode->size() < 1 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  action(GUI_ACTION_LOAD_AGENT_MODELS);
  while (d.q.openCode->size() < 2 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(d.q.openCode->size(), 2u);
  frames([&] { return d.q.openCode->size() == 0; }, "the lists were not read");
  EXPECT_EQ(shown, std::vector<std::string>{"newer"});
  EXPECT_EQ(d.openCodeGeneration, 2u);
}

TEST_F(AgentServer, ADescribedFilterReachesTheTabsFilterNote) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  (void)url;
  const std::string table = "described_" + std::to_string(getpid());
  exec({"DROP TABLE IF EXISTS " + table, "CREATE TABLE " + table + " (a int, b text)",
        "INSERT INTO " + table + " VALUES (1, 'x'), (2, 'y'), (3, 'z')"});
  connectProfile("Shop", "development");
  int index = -1;
  for (size_t i = 0; i < c->tables.size(); ++i)
    if (c->tables[i].find(table) != std::string::npos) index = static_cast<int>(i);
  ASSERT_GE(index, 0);
  gui_conn_use(c->slot);
  const int t = gui_table_tab_open(nullptr, index);
  gui_result_tab(t, 0);
  post(*c, GUI_ACTION_BROWSE_TABLE);
  settleRequest();
  gui_conn* g = gui_slot(c->slot);
  ASSERT_EQ(g->results.rows, 3);

  auto describe = [&](const std::string& text) {
    gui_conn_use(c->slot);
    put(g->filter_ui.describe, text);
    post(*c, GUI_ACTION_DESCRIBE_FILTER);
  };
  peer.Push(
      {200, {}, fixtures::TextAnswer({R"({"rules":[{"column":"a","op":">","value":"1"}]})"})});
  describe("rows where a is above one");
  settleRequest();
  EXPECT_STREQ(g->tabs[t].where, R"("a" > 1)");
  EXPECT_STREQ(g->tabs[t].filter.error, "");
  const json asked = peer.requests().back().body;
  EXPECT_NE(asked.dump().find(table), std::string::npos);
  EXPECT_NE(asked.dump().find("rows where a is above one"), std::string::npos);

  // A failing model: the error shows in the note, even when a later request took the run.
  peer.Push(
      {400, {}, {R"({"type":"error","error":{"type":"invalid_request_error","message":"boom"}})"}});
  describe("rows that are late");
  completion done = next();
  ++c->runID;  // a later request of the tab
  applyCompletion(d, std::move(done));
  gui_conn_use(c->slot);
  EXPECT_NE(std::string(g->tabs[t].filter.error).find("Describe: "), std::string::npos);
  EXPECT_NE(std::string(g->tabs[t].filter.error).find("boom"), std::string::npos)
      << g->tabs[t].filter.error;
  EXPECT_STREQ(g->tabs[t].where, R"("a" > 1)");
  exec({"DROP TABLE IF EXISTS " + table});
}

}  // namespace
}  // namespace vantel::app
