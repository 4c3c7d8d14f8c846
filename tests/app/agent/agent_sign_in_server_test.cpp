// The ChatGPT account tasks as the Agent panel starts them, run through the program's dispatch
// and frame loop against the private keyring of scripts/servers/keyring and a loopback stand-in
// of the accounts endpoint: the sign-in address goes to a recording xdg-open (or is shown when
// that fails), the browser's answer ends the sign-in, and removing the key of a provider
// without one signs out of ChatGPT.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "app/agent/agent_chats.h"
#include "app/agent/agent_settings.h"
#include "app/agent/agent_turn.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "platform/run_tool.h"
#include "query_fixture.h"
#include "sqlagent/chatgpt_fakes.h"
#include "sqlagent/providers/chatgpt.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;
using agent::ChatGPTAccount;
using agent::JSONAnswer;
using nlohmann::json;
using vantel::testing::EnvGuard;
using vantel::testing::RunTool;

void forgetAccount() {
  RunTool({"secret-tool", "clear", "service", "vantel.agent", "account", "chatgpt"});
}
ChatGPTAccount storedAccount() {
  auto a = agent::LoadChatGPT(platform::secretServiceStore());
  return a ? *a : ChatGPTAccount{};
}

// The query of an address as its decoded parameters.
std::map<std::string, std::string> queryOf(const std::string& url) {
  std::map<std::string, std::string> out;
  httplib::Params params;
  httplib::detail::parse_query_text(url.substr(url.find('?') + 1), params);
  for (const auto& [k, v] : params) out.emplace(k, v);
  return out;
}

class AgentSignIn : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    if (std::getenv("VANTEL_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no test keyring";
    installAgentBridge(d);
    agent::setChatGPTEndpointsForTests(peer.base(), "https://api.example.test/v1");
    forgetAccount();
    c = &tab();
    d.state.Agent.Provider = 0;
    normalize(d.state.Agent);
  }
  void TearDown() override {
    agent::setChatGPTEndpointsForTests("", "");
    forgetAccount();
    QueryCompletionTest::TearDown();
  }

  gui_agent_record* A() { return &gui_slot(c->slot)->agent; }
  std::string notice() {
    gui_conn_use(c->slot);
    return A()->notice;
  }
  void action(int code) {
    gui_conn_use(c->slot);
    d.hooks.dispatch(d, code, *c);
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
  }
  // An xdg-open first on PATH that records the address it is given and exits with `status`.
  void browserExits(int status) {
    fs::remove(record);
    std::ofstream(bin / "xdg-open")
        << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.url\"\nexit " << status << "\n";
    ::chmod((bin / "xdg-open").c_str(), 0755);
  }
  // The address the browser was given, once the frame loop has handed it over.
  std::string opened() {
    frames([&] { return fs::exists(record) && d.q.signInAddresses->size() == 0; },
           "the browser was not started");
    return vantel::testing::ReadFile(record);
  }
  // The browser follows the issuer's redirect back to the sign-in's callback.
  void callBack(const std::map<std::string, std::string>& asked, const std::string& query) {
    const std::string& redirect = asked.at("redirect_uri");
    ASSERT_TRUE(redirect.starts_with("http://127.0.0.1:")) << redirect;
    httplib::Client browser("127.0.0.1", std::stoi(redirect.substr(redirect.rfind(':') + 1)));
    auto got =
        browser.Get("/auth/callback?" + query + "&state=" + db::urlEscape(asked.at("state")));
    ASSERT_TRUE(got);
  }
  // The issuer's answers to the code exchange and the key check, for an ID token of `subject`.
  void issuerAnswers(const std::string& nonce, const std::string& subject) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::string id =
        key.token({{"alg", "RS256"}, {"kid", "k1"}}, {{"sub", subject},
                                                      {"email", subject + "@example.test"},
                                                      {"iss", peer.base()},
                                                      {"nonce", nonce},
                                                      {"exp", now + 600},
                                                      {"aud", kClient}});
    peer.Push(JSONAnswer(200, {{"access_token", "at-" + subject},
                               {"refresh_token", "rt-" + subject},
                               {"id_token", id},
                               {"scope", "openid chatgpt.tokens.use.direct"},
                               {"expires_in", 3600}}));
    peer.Push(JSONAnswer(200, {{"jwks_uri", peer.base() + "/keys"}}));
    peer.Push(JSONAnswer(200, {{"keys", json::array({key.jwk("k1")})}}));
  }
  // A registration made earlier: the callback may take any free port when its own is taken.
  static void registered(const std::string& refresh = "") {
    ChatGPTAccount a;
    a.ClientID = kClient;
    a.HostID = "urn:uuid:host";
    a.Email = "earlier@example.test";
    a.RefreshToken = refresh;
    if (!refresh.empty()) a.Scopes = {"openid", std::string(agent::kPlanScope)};
    ASSERT_TRUE(agent::saveChatGPT(a, platform::secretServiceStore()));
  }

  static constexpr const char* kClient = "app_client";
  conn* c = nullptr;  // the shown tab
  fixtures::AnthropicPeer peer{fixtures::HttpServer::Scheme::kHttps, R"(.*)"};
  EnvGuard ca{"SSL_CERT_FILE", peer.server().ca_file().string()};
  vantel::testing::TempDir bin;
  EnvGuard path{"PATH", bin.path().string() + ":" + std::string(std::getenv("PATH"))};
  fs::path record = bin / "xdg-open.url";
  agent::signer key;
};

TEST_F(AgentSignIn, TheBrowsersAnswerEndsTheSignIn) {
  struct Case {
    const char* name;
    int browser;        // the exit status of xdg-open
    bool allow;         // the user allows the plan in the browser
    std::string ended;  // the start of the notice at the end
  } cases[] = {
      {"allowed", 0, true, "Signed in with ChatGPT as user-1@example.test."},
      {"refused", 0, false, "ChatGPT plan use was not allowed."},
      {"no browser, allowed by hand", 1, true, "Signed in with ChatGPT as user-1@example.test."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    forgetAccount();
    registered();
    browserExits(k.browser);
    action(GUI_ACTION_CHATGPT_SIGN_IN);
    EXPECT_EQ(notice(), "Finish signing in in your browser. Allow \"Use your ChatGPT plan\".");
    EXPECT_EQ(A()->browser_wait, 1);
    const std::string address = opened();
    ASSERT_TRUE(address.starts_with(peer.base() + "/api/accounts/authorize?")) << address;
    if (k.browser != 0) {
      // The address is shown to open by hand, and the sign-in keeps waiting for it.
      frames([&] { return notice().starts_with("Could not open"); }, "the address was not shown");
      // The whole address: a cut one cannot be opened by hand.
      EXPECT_GT(address.size(), 512u);
      EXPECT_EQ(notice(), std::string(kNoBrowser) + address);
      EXPECT_EQ(A()->browser_wait, 1);
    }
    const auto asked = queryOf(address);
    if (k.allow) {
      issuerAnswers(asked.at("nonce"), "user-1");
      callBack(asked, "code=c0de");
    } else {
      callBack(asked, "error=access_denied");
    }
    frames([&] { return notice().rfind("Finish", 0) != 0 && A()->browser_wait == 0; },
           "the sign-in did not end");
    EXPECT_TRUE(notice().starts_with(k.ended)) << notice();
    const ChatGPTAccount after = storedAccount();
    EXPECT_EQ(after.RefreshToken, k.allow ? "rt-user-1" : "");
    EXPECT_EQ(after.Email, k.allow ? "user-1@example.test" : "earlier@example.test");
  }
}

TEST_F(AgentSignIn, RemovingTheKeyOfAProviderWithoutOneSignsOut) {
  const std::string revoke = peer.base() + "/oauth/revoke";
  struct Case {
    int provider;
    bool revoked;  // the issuer confirms the revocation
    std::string said;
  } cases[] = {
      {0, true, "Signed out of ChatGPT."},
      {2, false,
       "Signed out here, but ChatGPT did not confirm revocation. Disconnect Vantel in ChatGPT "
       "settings if needed."},
      {5, true, "Signed out of ChatGPT."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.provider);
    registered("rt-before");
    d.state.Agent.Provider = k.provider;
    normalize(d.state.Agent);
    agentSettingsToC(d, "", false);
    const size_t before = peer.requests().size();
    peer.Push(JSONAnswer(200, {{"revocation_endpoint", revoke}}));
    peer.Push(k.revoked ? JSONAnswer(200, json::object()) : fixtures::PeerAnswer{500, {}, {}});
    action(GUI_ACTION_REMOVE_API_KEY);
    frames([&] { return notice() == k.said; }, "the sign-out did not end");
    ASSERT_EQ(peer.requests().size() - before, 2u);
    EXPECT_NE(peer.requests().back().raw.find("token=rt-before"), std::string::npos);
    const ChatGPTAccount after = storedAccount();
    EXPECT_EQ(after.RefreshToken, "");
    EXPECT_EQ(after.ClientID, kClient);  // the registration stays for the next sign-in
  }
}

}  // namespace
}  // namespace vantel::app
