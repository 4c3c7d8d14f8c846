// API keys and the ChatGPT record in the credential store: against a store in memory, one that is
// unavailable, and the private test keyring of scripts/servers, read back with secret-tool.
#include "sqlagent/providers/keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "chatgpt_fakes.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using vantel::testing::EnvGuard;

// The wording shared by the failures below. The hint goes before the final full stop and is empty
// for accounts that have no environment variable.
std::string Keychain(const std::string& hint) {
  return "OS keychain unavailable or locked (the OS keychain is unavailable or locked). Unlock or "
         "start a Secret Service keyring (GNOME Keyring, KWallet or KeePassXC), then try again" +
         hint + ".";
}

TEST(Keys, RulesOnAStoreInMemory) {
  memoryStore store;
  CheckKeys(store);
}

TEST(Keys, AnUnavailableStoreFallsBackToTheVariableOrSaysWhatToDo) {
  memoryStore store;
  store.down = true;
  // A key set on the machine that runs the test would be returned in place of the error, so the
  // variable is cleared first.
  EnvGuard unset("OPENAI_API_KEY", nullptr);
  EXPECT_EQ(APIKey("openai-api-key", store).error().message(),
            Keychain(", or set OPENAI_API_KEY before starting Vantel"));
  EXPECT_EQ(APIKey("local-api-key", store).error().message(), Keychain(""));
  // A failed save is prefixed with "Nothing was saved.", and its cause keeps the message without
  // the prefix. With an empty key, further down, the prefix is missing.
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
  // The store is still down; the variable now answers for it, with its outer spaces trimmed.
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
  // Comparing whole maps means that an account gaining or losing a variable fails here until the
  // expected list agrees.
  std::map<std::string, std::string> seen;
  for (const keyAccount& k : kKeyAccounts) {
    if (!k.variable.empty()) seen[std::string(k.account)] = std::string(k.variable);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(keyVariable("local-api-key"), "");
  EXPECT_EQ(keyVariable("chatgpt"), "");
}

TEST(ChatGPTRecord, KeysInOrderWithTheirOmissions) {
  memoryStore store;
  // No saved entry gives an empty record, not an error. Its JSON still writes the host id and the
  // expiry, the latter as the zero time, and leaves the other empty fields out.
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
  // Decoding and encoding again must give the same bytes, down to the fraction .25 of the expiry.
  EXPECT_EQ(GoJSON(back->MarshalJSON()), store.entries.at("vantel.agent:chatgpt"));

  ASSERT_TRUE(MarkWelcomed(store));
  EXPECT_TRUE(LoadChatGPT(store)->Welcomed);
  EXPECT_TRUE(store.entries.at("vantel.agent:chatgpt").ends_with(R"(,"welcomed":true})"));

  // Without the second scope of Full() the record does not count as signed in, and MarkWelcomed
  // then succeeds without changing the entry.
  ChatGPTAccount noPlan = Full();
  noPlan.Scopes = {"openid"};
  ASSERT_TRUE(saveChatGPT(noPlan, store));
  const std::string before = store.entries.at("vantel.agent:chatgpt");
  ASSERT_TRUE(MarkWelcomed(store));
  EXPECT_EQ(store.entries.at("vantel.agent:chatgpt"), before) << "nothing changes";
  EXPECT_FALSE(noPlan.SignedIn());

  for (const char* bad : {"{", R"({"scopes":"openid"})", R"({"expires_at":"yesterday"})",
                          R"({"welcomed":"yes"})", "[]"}) {
    // Written straight into the store to get past saveChatGPT: records that are cut off, hold a
    // wrong type or a bad date, or are an array in place of an object. They share one message.
    store.entries["vantel.agent:chatgpt"] = bad;
    EXPECT_EQ(LoadChatGPT(store).error().message(),
              "the saved ChatGPT sign-in is unreadable; sign in again")
        << bad;
  }
}

}  // namespace
}  // namespace vantel::agent
