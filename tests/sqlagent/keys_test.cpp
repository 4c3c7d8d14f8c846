// API keys and the ChatGPT record in the credential store: against a store in memory, one that is
// unavailable, and the private test keyring of scripts/servers, read back with secret-tool.
#include "sqlagent/providers/keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "platform/run_tool.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using vantel::testing::EnvGuard;

// A store in memory; with `down` set every call answers that the keychain is unavailable.
class memoryStore final : public platform::CredentialStore {
 public:
  bool down = false;
  std::map<std::string, std::string, std::less<>> entries;

  Result<std::string> Read(std::string_view service, std::string_view account) override {
    if (down) return Fail(platform::kCredentialUnavailable);
    const auto it = entries.find(key(service, account));
    if (it == entries.end()) return Fail(platform::kCredentialNotFound);
    return it->second;
  }
  Status Write(std::string_view service, std::string_view account,
               std::string_view secret) override {
    if (down) return Fail(platform::kCredentialUnavailable);
    entries[key(service, account)] = std::string(secret);
    return Ok();
  }
  Result<bool> Delete(std::string_view service, std::string_view account) override {
    if (down) return Fail(platform::kCredentialUnavailable);
    return entries.erase(key(service, account)) > 0;
  }

 private:
  static std::string key(std::string_view service, std::string_view account) {
    return std::string(service) + ":" + std::string(account);
  }
};

std::string Keychain(const std::string& hint) {
  return "OS keychain unavailable or locked (the OS keychain is unavailable or locked). Unlock or "
         "start a Secret Service keyring (GNOME Keyring, KWallet or KeePassXC), then try again" +
         hint + ".";
}

// The key rules on a store that works.
void CheckKeys(platform::CredentialStore& store) {
  EnvGuard unset("OPENAI_API_KEY", nullptr);
  const std::string at512(512, 'k');
  ASSERT_TRUE(SetAPIKey("openai-api-key", "  sk-one \n", store));
  EXPECT_EQ(*APIKey("openai-api-key", store), "sk-one");
  ASSERT_TRUE(SetAPIKey("openai-api-key", at512, store));
  EXPECT_EQ(*APIKey("openai-api-key", store), at512);
  for (const std::string& bad : {at512 + "k", std::string("sk one"), std::string("sk\tone")}) {
    EXPECT_EQ(SetAPIKey("openai-api-key", bad, store).error().message(),
              "that does not look like an API key");
  }
  EXPECT_EQ(*APIKey("openai-api-key", store), at512) << "a refused key changes nothing";
  ASSERT_TRUE(SetAPIKey("openai-api-key", "  ", store));
  EXPECT_EQ(*APIKey("openai-api-key", store), "") << "removed";
  EXPECT_TRUE(SetAPIKey("openai-api-key", "", store)) << "removing an absent key";
  EnvGuard set("OPENAI_API_KEY", "  sk-from-env ");
  EXPECT_EQ(*APIKey("openai-api-key", store), "sk-from-env");
}

TEST(Keys, RulesOnAStoreInMemory) {
  memoryStore store;
  CheckKeys(store);
}

TEST(Keys, AnUnavailableStoreFallsBackToTheVariableOrSaysWhatToDo) {
  memoryStore store;
  store.down = true;
  EnvGuard unset("OPENAI_API_KEY", nullptr);
  EXPECT_EQ(APIKey("openai-api-key", store).error().message(),
            Keychain(", or set OPENAI_API_KEY before starting Vantel"));
  EXPECT_EQ(APIKey("local-api-key", store).error().message(), Keychain(""));
  const Error failed = SetAPIKey("opencode-api-key", "oc-key", store).error();
  EXPECT_EQ(failed.message(),
            "Nothing was saved. " + Keychain(", or set OPENCODE_API_KEY before starting Vantel"));
  ASSERT_NE(failed.cause(), nullptr);
  EXPECT_EQ(failed.cause()->message(),
            Keychain(", or set OPENCODE_API_KEY before starting Vantel"));
  EXPECT_EQ(SetAPIKey("opencode-api-key", "", store).error().message(),
            Keychain(", or set OPENCODE_API_KEY before starting Vantel"));
  EXPECT_EQ(LoadChatGPT(store).error().message(), Keychain(""));
  EXPECT_EQ(saveChatGPT(ChatGPTAccount{}, store).error().message(),
            "Nothing was saved. " + Keychain(""));
  EnvGuard set("OPENAI_API_KEY", " sk-env ");
  EXPECT_EQ(*APIKey("openai-api-key", store), "sk-env");
}

TEST(Keys, EveryVariableOfTheAgentPackage) {
  const std::map<std::string, std::string> expected = {
      {"openai-api-key", "OPENAI_API_KEY"},
      {"anthropic-api-key", "ANTHROPIC_API_KEY"},
      {"gemini-api-key", "GEMINI_API_KEY"},
      {"opencode-api-key", "OPENCODE_API_KEY"},
  };
  std::map<std::string, std::string> seen;
  for (const keyAccount& k : kKeyAccounts) {
    if (!k.variable.empty()) seen[std::string(k.account)] = std::string(k.variable);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(keyVariable("local-api-key"), "");
  EXPECT_EQ(keyVariable("chatgpt"), "");
}

ChatGPTAccount Full() {
  ChatGPTAccount a;
  a.Email = "ann@example.test";
  a.Subject = "user-1";
  a.ClientID = "app_client";
  a.HostID = "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e";
  a.IDToken = "id.tok.en";
  a.AccessToken = "access";
  a.RefreshToken = "refresh";
  a.Scopes = {"openid", std::string(kPlanScope)};
  a.ExpiresAt = SystemTime(std::chrono::seconds(1'767'225'600) + std::chrono::milliseconds(250));
  return a;
}

TEST(ChatGPTRecord, KeysInOrderWithTheirOmissions) {
  memoryStore store;
  auto none = LoadChatGPT(store);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->SignedIn());
  EXPECT_EQ(GoJSON(none->MarshalJSON()),
            R"({"ext_agent_host_id":"","expires_at":"0001-01-01T00:00:00Z"})");

  ASSERT_TRUE(saveChatGPT(Full(), store));
  EXPECT_EQ(store.entries.at("vantel.agent:chatgpt"),
            R"({"email":"ann@example.test","subject":"user-1","client_id":"app_client",)"
            R"("ext_agent_host_id":"urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e",)"
            R"("id_token":"id.tok.en","access_token":"access","refresh_token":"refresh",)"
            R"("scopes":["openid","chatgpt.tokens.use.direct"],)"
            R"("expires_at":"2026-01-01T00:00:00.25Z"})");
  auto back = LoadChatGPT(store);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_TRUE(back->SignedIn());
  EXPECT_EQ(GoJSON(back->MarshalJSON()), store.entries.at("vantel.agent:chatgpt"));

  ASSERT_TRUE(MarkWelcomed(store));
  EXPECT_TRUE(LoadChatGPT(store)->Welcomed);
  EXPECT_TRUE(store.entries.at("vantel.agent:chatgpt").ends_with(R"(,"welcomed":true})"));

  ChatGPTAccount noPlan = Full();
  noPlan.Scopes = {"openid"};
  ASSERT_TRUE(saveChatGPT(noPlan, store));
  const std::string before = store.entries.at("vantel.agent:chatgpt");
  ASSERT_TRUE(MarkWelcomed(store));
  EXPECT_EQ(store.entries.at("vantel.agent:chatgpt"), before) << "nothing changes";
  EXPECT_FALSE(noPlan.SignedIn());

  for (const char* bad : {"{", R"({"scopes":"openid"})", R"({"expires_at":"yesterday"})",
                          R"({"welcomed":"yes"})", "[]"}) {
    store.entries["vantel.agent:chatgpt"] = bad;
    EXPECT_EQ(LoadChatGPT(store).error().message(),
              "the saved ChatGPT sign-in is unreadable; sign in again")
        << bad;
  }
}

TEST(KeysOnTheKeyring, KeysAndALargeRecord) {
  VANTEL_REQUIRE_SERVER(keyring, "VANTEL_TEST_KEYRING");
  (void)keyring;
  platform::CredentialStore& store = platform::secretServiceStore();
  CheckKeys(store);
  ChatGPTAccount big = Full();
  big.AccessToken = std::string(4096, 'a');
  big.RefreshToken = std::string(4096, 'r');
  big.IDToken = std::string(4096, 'i');
  ASSERT_TRUE(saveChatGPT(big, store));
  auto lookup = vantel::testing::RunTool(
      {"secret-tool", "lookup", "service", "vantel.agent", "account", "chatgpt"});
  EXPECT_EQ(lookup.status, 0);
  EXPECT_EQ(lookup.out, GoJSON(big.MarshalJSON()));
  auto back = LoadChatGPT(store);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(back->AccessToken, big.AccessToken);
  vantel::testing::RunTool({"secret-tool", "clear", "service", "vantel.agent"});
}

}  // namespace
}  // namespace vantel::agent
