// The agent settings actions on a headless driver with the private keyring of
// scripts/servers/keyring: keys saved and removed (checked from the outside with secret-tool),
// the production level and its raise with its audit line, the OpenCode model list from a
// loopback stand-in of the service, and turns that fail before any request.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "app/agent/agent_settings.h"
#include "app/loop/requests.h"
#include "driver_fixture.h"
#include "fixtures/anthropic_peer.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "platform/run_tool.h"
#include "sqlagent/providers/keys.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

using nlohmann::json;
using vantel::testing::EnvGuard;
using vantel::testing::RunTool;

// Asks the keyring through a separate program, so the check does not depend on what the
// application believes it stored. An account without a key gives an empty string.
std::string lookup(const std::string& account) {
  return RunTool({"secret-tool", "lookup", "service", "vantel.agent", "account", account}).out;
}
// The tool's result is ignored, so clearing an account that holds nothing is fine.
void forget(const std::string& account) {
  RunTool({"secret-tool", "clear", "service", "vantel.agent", "account", account});
}

// Each test starts and ends with the three accounts empty and the matching variables unset. The
// tests fill the form record as a user would, save, and then look at the state, the keyring or the
// audit log.
class AgentSettingsKeyring : public DriverTest {
 protected:
  void SetUp() override {
    // If the keyring is not available, SetUp ends here with ready_ still false, and TearDown then
    // leaves alone what was never set up.
    VANTEL_REQUIRE_SERVER(keyring, "VANTEL_TEST_KEYRING");
    (void)keyring;
    DriverTest::SetUp();
    ready_ = true;
    // Cleared here as well as in TearDown, since a run that was interrupted may have left keys
    // behind.
    for (const char* a : {"openai-api-key", "anthropic-api-key", "opencode-api-key"}) forget(a);
    normalize(d.state.Agent);
    // Fills the form from the state, so a later save starts from what the form would show.
    agentSettingsToC(d, "", false);
  }
  void TearDown() override {
    if (!ready_) return;
    for (const char* a : {"openai-api-key", "anthropic-api-key", "opencode-api-key"}) forget(a);
    DriverTest::TearDown();
  }
  gui_agent_record* A() { return &g_gui.target->agent; }
  template <std::size_t N>
  static void put(char (&dst)[N], const std::string& s) {
    // Text longer than the form's field is cut to N - 1 characters and always terminated.
    std::snprintf(dst, N, "%s", s.c_str());
  }

  // The lines of the audit log in `dir`.
  static std::vector<json> auditLines(const std::filesystem::path& dir) {
    // A log that does not exist yet reads as no lines. A line that is not valid JSON throws and
    // fails the test.
    std::ifstream in(dir / "audit.jsonl");
    std::vector<json> out;
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }

  bool ready_ = false;
  // With the variables out of the way the keyring is the one source of keys, until a test sets a
  // variable of its own.
  EnvGuard noOpenAI_{"OPENAI_API_KEY", nullptr};
  EnvGuard noAnthropic_{"ANTHROPIC_API_KEY", nullptr};
  EnvGuard noOpenCode_{"OPENCODE_API_KEY", nullptr};
};

// The form remembers which provider it was filled for, and a typed key belongs to that one even if
// another is chosen before the save.
TEST_F(AgentSettingsKeyring, AKeyGoesToTheProviderShownWhenItWasTyped) {
  d.state.Agent.Provider = 1;
  agentSettingsToC(d, "", false);
  A()->provider = 3;  // the choice changed with the key still in the field
  // The spaces around the key are there to show that it is trimmed before it is stored.
  put(A()->key, "  sk-typed-key ");
  saveAgentSettings(d);
  EXPECT_EQ(lookup("openai-api-key"), "sk-typed-key");
  EXPECT_EQ(lookup("anthropic-api-key"), "");
  EXPECT_EQ(d.state.Agent.Provider, 3);
  EXPECT_STREQ(A()->notice, "API key saved in the OS keychain.");
  // The field is emptied after the save, so the key does not linger in the form or get stored
  // again by the next save.
  EXPECT_STREQ(gui_agent_key(), "");

  // A provider without a key account takes none.
  d.state.Agent.Provider = 2;
  agentSettingsToC(d, "", false);
  put(A()->key, "sk-other");
  saveAgentSettings(d);
  EXPECT_STREQ(A()->notice, "This provider takes no API key.");
  // The key is dropped from the field even though it was refused.
  EXPECT_STREQ(gui_agent_key(), "");
}

TEST_F(AgentSettingsKeyring, RemovingAKeyNamesTheVariableThatStaysInUse) {
  ASSERT_TRUE(agent::SetAPIKey("openai-api-key", "sk-stored"));
  d.state.Agent.Provider = 1;
  {
    removeAPIKey(d);
    EXPECT_STREQ(A()->notice, "API key removed from the OS keychain.");
    EXPECT_EQ(A()->key_saved, 0);
  }
  ASSERT_TRUE(agent::SetAPIKey("openai-api-key", "sk-stored"));
  // Set only now, so the first removal above ran without a variable and this one runs with it.
  EnvGuard variable("OPENAI_API_KEY", "sk-from-env");
  removeAPIKey(d);
  // The keyring entry is gone all the same: the variable changes the notice and the key_saved
  // flag, not the removal.
  EXPECT_EQ(lookup("openai-api-key"), "");
  EXPECT_STREQ(A()->notice,
               "API key removed from the OS keychain. OPENAI_API_KEY is still set in the "
               "environment and stays in use.");
  EXPECT_EQ(A()->key_saved, 1);  // the environment still supplies one
}

// On production the stored level and the level in force differ. Choosing 3 stores "ask", but until
// the connection's name is typed exactly the agent works at Schema, which is level 1.
TEST_F(AgentSettingsKeyring, ProductionAsksAndRaisesOnlyOnTheExactName) {
  vantel::testing::TempDir dir;
  // The log gets a folder of its own, so the line counts below hold only what this test causes.
  d.audit = std::make_unique<desktop::audit::Log>(dir / "audit.jsonl");
  conn& c = *d.shown;
  c.env = kEnvProduction;
  c.name = "Orders Prod";
  c.profileID = "0123456789abcdef0123456789abcdef";
  agentSettingsToC(d, "", false);

  A()->access = 3;
  saveAgentSettings(d);
  EXPECT_EQ(c.ws.AgentAccess, "ask");
  EXPECT_STREQ(A()->notice,
               "Production connections ask before each query; unattended Queries is not offered.");
  EXPECT_EQ(connectionAccess(&c).value, 1);
  // The form shows the level in force and not the stored one, so the next save sends back 1 unless
  // the test changes it.
  EXPECT_EQ(A()->access, 1);

  // It differs from the name in upper and lower case only, which is enough to be refused.
  put(A()->raise_text, "orders prod");
  saveAgentSettings(d);
  EXPECT_STREQ(A()->notice, "The name did not match, so the agent stays at Schema.");
  EXPECT_FALSE(c.raised);
  // The typed name is cleared after a refusal too, so each attempt has to be typed in full.
  EXPECT_STREQ(gui_agent_raise_text(), "");
  EXPECT_EQ(connectionAccess(&c).value, 1);
  // Each save audits the level it stored: ask as chosen, then schema as the form showed it
  // capped; the refused name adds nothing.
  const std::vector<json> saved = auditLines(dir.path());
  ASSERT_EQ(saved.size(), 2u) << vantel::testing::ReadFile(dir / "audit.jsonl");
  EXPECT_EQ(saved[0]["outcome"], "ask");
  EXPECT_EQ(saved[1]["outcome"], "schema");

  // Level 2 is "ask". The raise needs both this choice and the exact name in the same save.
  A()->access = 2;
  put(A()->raise_text, "Orders Prod");
  saveAgentSettings(d);
  EXPECT_TRUE(c.raised);
  EXPECT_EQ(connectionAccess(&c).value, 2);
  EXPECT_EQ(A()->access, 2);
  EXPECT_STREQ(gui_agent_raise_text(), "");
  const std::vector<json> lines = auditLines(dir.path());
  // The two earlier lines are followed by two new ones from a single save, so the raise is at
  // index 2.
  ASSERT_EQ(lines.size(), 4u);  // the raise, then the level stored again as ask
  EXPECT_EQ(lines[3]["action"], "agent_access");
  EXPECT_EQ(lines[3]["outcome"], "ask");
  const json& e = lines[2];
  EXPECT_EQ(e["actor"], "user");
  EXPECT_EQ(e["action"], "agent_access");
  EXPECT_EQ(e["outcome"], "ask each query, confirmed by typing the connection name");
  // An entry that is not about a query has no row count and carries -1.
  EXPECT_EQ(e["rows"], -1);
  EXPECT_EQ(e["profile"], "Orders Prod");
  EXPECT_EQ(e["environment"], "production");

  // The mask list equal to the default is saved as absent, another one as typed.
  put(A()->mask, std::string("  ") + store::kDefaultAgentMask + " ");
  put(A()->deny, " audit_log ");
  saveAgentSettings(d);
  // The default list is recognised after trimming and stored as no value, which is not the same as
  // a stored list that happens to equal it.
  EXPECT_FALSE(c.ws.AgentMask.has_value());
  EXPECT_EQ(c.ws.AgentDeny, "audit_log");
  put(A()->mask, "*email*");
  saveAgentSettings(d);
  EXPECT_EQ(c.ws.AgentMask.value_or(""), "*email*");
}

// On any connection each change of the access level, the deny list or the mask list saved
// through the settings action writes one audit line; a save that changes nothing writes none.
TEST_F(AgentSettingsKeyring, EveryAccessAndRuleChangeIsAudited) {
  vantel::testing::TempDir dir;
  d.audit = std::make_unique<desktop::audit::Log>(dir / "audit.jsonl");
  conn& c = *d.shown;
  c.env = kEnvDevelopment;
  c.name = "Orders Dev";
  agentSettingsToC(d, "", false);
  // Goes through the dispatched action rather than calling the save function directly, so the
  // route from the form's button is covered as well.
  const auto save = [&] { dispatchAction(d, GUI_ACTION_SAVE_AGENT_SETTINGS, c); };

  // The steps build on one another: each is compared with the settings left by the one before.
  // "The same again" therefore expects no lines, although its values are not the defaults.
  struct Step {
    const char* what;
    int access;
    std::string deny, mask;
    std::vector<std::array<std::string, 3>> lines;  // action, sql, outcome
  };
  const std::string byDefault = store::kDefaultAgentMask;
  const Step steps[] = {
      {"nothing changed", 1, "", byDefault, {}},
      {"queries", 3, "", byDefault, {{"agent_access", "", "results"}}},
      {"a deny rule and no masks",
       3,
       "audit_log",
       "",
       {{"agent_deny", "audit_log", "set"}, {"agent_mask", "", "cleared"}}},
      {"the same again", 3, "audit_log", "", {}},
      {"none, masks back to the default",
       0,
       "",
       byDefault,
       {{"agent_access", "", "none"},
        {"agent_deny", "", "cleared"},
        {"agent_mask", byDefault, "default"}}},
  };
  // The number of lines already checked. It is the offset at which the lines of the next step
  // begin.
  size_t seen = 0;
  for (const Step& step : steps) {
    A()->access = step.access;
    put(A()->deny, step.deny);
    // An empty mask list and the default list are different settings: the first is audited as
    // "cleared", the second as "default" with the list itself in the sql field.
    put(A()->mask, step.mask);
    save();
    const std::vector<json> lines = auditLines(dir.path());
    ASSERT_EQ(lines.size(), seen + step.lines.size()) << step.what;
    for (size_t i = 0; i < step.lines.size(); ++i) {
      const json& e = lines[seen + i];
      EXPECT_EQ(e["action"], step.lines[i][0]) << step.what;
      // Read with a fallback, because a line without text may leave the field out.
      EXPECT_EQ(e.value("sql", ""), step.lines[i][1]) << step.what;
      EXPECT_EQ(e["outcome"], step.lines[i][2]) << step.what;
      EXPECT_EQ(e["actor"], "user");
      EXPECT_EQ(e["rows"], -1);
      EXPECT_EQ(e["profile"], "Orders Dev");
      EXPECT_EQ(e["environment"], "development");
    }
    seen = lines.size();
  }
}

// Both refusals come before any connection is made: the first for want of a key, the second
// because of the address.
TEST_F(AgentSettingsKeyring, TurnsWithoutAKeyOrOverPlainHttpSendNothing) {
  // The peer is listening and could answer, so an empty request list means that nothing was sent.
  fixtures::AnthropicPeer peer{fixtures::HttpServer::Scheme::kHttp};
  EnvGuard base("ANTHROPIC_BASE_URL", peer.base());
  store::agentSettings s = d.state.Agent;
  s.Provider = 3;
  auto got =
      provider(s)->Turn(Context::Background(), "", {{"user", "hi"}}, nullptr, agent::noUpdate());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "save an Anthropic API key in the agent settings first");
  EXPECT_TRUE(peer.requests().empty());

  s.Provider = 6;
  // A plain http address that is not this machine. The address is never contacted, so the test
  // needs no such server.
  s.LocalBaseURL = "http://10.1.2.3/v1";
  got = provider(s)->Turn(Context::Background(), "", {{"user", "hi"}}, nullptr, agent::noUpdate());
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().message().find("use https:// for a model server on another machine"),
            std::string::npos)
      << got.error().message();
}

TEST_F(AgentSettingsKeyring, TheModelListAppliesOnlyItsNewestAnswer) {
  // The peer answers any path that ends in /models.
  fixtures::AnthropicPeer peer{fixtures::HttpServer::Scheme::kHttps, R"(.*/models)"};
  EnvGuard ca("SSL_CERT_FILE", peer.server().ca_file().string());
  EnvGuard base("OPENCODE_BASE_URL", peer.base());
  ASSERT_TRUE(agent::SetAPIKey("opencode-api-key", "oc-key"));
  // A price of 0 is no price.
  auto model = [](const char* id, double price) {
    json m = {{"id", id},
              {"name", std::string("Model ") + id},
              {"type", "chat"},
              {"capabilities", {{"tools", {{"supported", true}}}}}};
    // The cost field is left out for a price of 0, so model b arrives without one and its label
    // below has no price.
    if (price > 0) m["cost"] = {{"text", {{"input", {{"price", price}}}}}};
    return m;
  };
  auto listed = [](const json& data) {
    return fixtures::PeerAnswer{200,   {}, {json{{"data", data}}.dump()},
                                false, 0,  "application/json"};
  };
  peer.Push(listed(json::array({model("old", 1)})));
  peer.Push(listed(json::array({model("a", 0.5), model("b", 0), model("c", 0.5)})));

  std::vector<openCodeModels> applied;
  // Takes the place of the usual step that applies a list, and records each list that gets through
  // the generation check.
  d.hooks.applyOpenCode = [&](driver&, const openCodeModels& m) {
    openCodeModelsToC(m);
    applied.push_back(m);
  };
  d.state.Agent.Provider = 7;
  // Two requests; the first one's answer comes last and is dropped by the frame loop.
  d.openCodeGeneration = 2;
  // The current generation is 2, so the answer stamped 1 is out of date when a frame picks it up,
  // and only the one stamped 2 reaches the hook.
  fetchOpenCodeModels(1, d.q.openCode, d.q.shutdown, d.state.Agent);
  fetchOpenCodeModels(2, d.q.openCode, d.q.shutdown, d.state.Agent);
  // Runs until the queue is empty, with four frames as the upper limit, so an answer that is never
  // taken cannot hang the test.
  for (int i = 0; i < 4 && d.q.openCode->size() > 0; ++i) ASSERT_TRUE(turn(d));
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].generation, 2u);
  EXPECT_TRUE(applied[0].keyed);
  EXPECT_EQ(openCodeStatus(applied[0]), "API key works: 3 models with tool use on this plan.");
  EXPECT_EQ(openCodeLabel(7, applied[0].models[0]), "Model a  ($0.5 / M input)");
  EXPECT_EQ(openCodeLabel(7, applied[0].models[1]), "Model b");
  // The same model under provider 8 is shown without its price, so the label depends on the
  // provider and not just on the data.
  EXPECT_EQ(openCodeLabel(8, applied[0].models[0]), "Model a");
  EXPECT_EQ(peer.requests().back().headers.find("Authorization")->second, "Bearer oc-key");

  // The action starts the task under the next generation.
  peer.Push(listed(json::array({model("z", 1)})));
  loadAgentModels(d);
  // Starting a load raises the counter from 2 to 3, which makes answers still on their way out of
  // date.
  EXPECT_EQ(d.openCodeGeneration, 3u);
  CancelableContext wait = WithTimeout(Context::Background(), std::chrono::seconds(60));
  // Read straight from the queue, before a frame could take it, with a minute as the limit for the
  // wait.
  auto answer = d.q.openCode->Recv(wait.ctx);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->generation, 3u);
  ASSERT_EQ(answer->models.size(), 1u);
}

}  // namespace
}  // namespace vantel::app
