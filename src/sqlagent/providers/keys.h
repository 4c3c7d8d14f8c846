// The agent's secrets in the OS credential store: the providers' API keys, with the environment
// variables that stand in for them, and the stored ChatGPT sign-in.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/json.h"
#include "platform/credential_store.h"

namespace vantel::agent {

// The credential store's service of every agent secret.
inline constexpr std::string_view kKeyService = "vantel.agent";
// The account of the ChatGPT sign-in record.
inline constexpr std::string_view kChatGPTAccount = "chatgpt";
// The scope that lets a ChatGPT sign-in use the plan.
inline constexpr std::string_view kPlanScope = "chatgpt.tokens.use.direct";
// The stored ChatGPT record does not decode.
inline constexpr ErrorKind kChatGPTUnreadable{
    "the saved ChatGPT sign-in is unreadable; sign in again"};
// API keys are at most this many bytes.
inline constexpr size_t kMaxAPIKey = 512;

// A stored API key's account and the environment variable that supplies the key when the store
// holds none ("" for none).
struct keyAccount {
  std::string_view account;
  std::string_view variable;
};
inline constexpr keyAccount kKeyAccounts[] = {
    {"openai-api-key", "OPENAI_API_KEY"},     {"anthropic-api-key", "ANTHROPIC_API_KEY"},
    {"gemini-api-key", "GEMINI_API_KEY"},     {"local-api-key", ""},
    {"opencode-api-key", "OPENCODE_API_KEY"},
};

// The variable of an account; empty for one that has none.
[[nodiscard]] std::string_view keyVariable(std::string_view account);

// The stored ChatGPT sign-in.
struct ChatGPTAccount {
  std::string Email;
  std::string Subject;   // the ID token's subject
  std::string ClientID;  // the registered client
  std::string HostID;    // this installation's host identifier
  std::string IDToken;
  std::string AccessToken;
  std::string RefreshToken;
  std::vector<std::string> Scopes;
  std::optional<SystemTime> ExpiresAt;  // none: never set
  bool Welcomed = false;                // the ChatGPT-plan welcome was shown

  // A refresh token and the plan scope.
  [[nodiscard]] bool SignedIn() const;
  [[nodiscard]] bool planScope() const;
  // The record as stored: keys in a fixed order, empty texts and lists left out.
  [[nodiscard]] Json MarshalJSON() const;
};

// The key stored under `account`, or the variable's trimmed value when the store holds none or
// cannot be read; empty when neither has one.
[[nodiscard]] Result<std::string> APIKey(
    std::string_view account, platform::CredentialStore& store = platform::secretServiceStore());
// Stores the trimmed key; an empty one removes the entry.
[[nodiscard]] Status SetAPIKey(std::string_view account, std::string_view key,
                               platform::CredentialStore& store = platform::secretServiceStore());

// The stored sign-in; the empty record when none is stored.
[[nodiscard]] Result<ChatGPTAccount> LoadChatGPT(
    platform::CredentialStore& store = platform::secretServiceStore());
[[nodiscard]] Status saveChatGPT(const ChatGPTAccount& account,
                                 platform::CredentialStore& store = platform::secretServiceStore());
// Records that the ChatGPT-plan welcome was shown, for an account with the plan scope.
[[nodiscard]] Status MarkWelcomed(
    platform::CredentialStore& store = platform::secretServiceStore());

// The process's one lock on the stored ChatGPT account, held across a read, change and write.
[[nodiscard]] std::mutex& chatGPTLock();

}  // namespace vantel::agent
