/*
 * Keeps API keys and the ChatGPT sign-in in a credential store, as entries of one service told
 * apart by account name. Reading a key tries the store first and then the account's environment
 * variable, while writing touches the store alone. The sign-in is a JSON record that is decoded
 * strictly and rewritten whole, so a change is a load, an edit and a save under chatGPTLock(). An
 * entry that is not found counts as empty, and other store failures become a sentence for the
 * user.
 */
#include "sqlagent/providers/keys.h"

#include <algorithm>
#include <cstdlib>

#include "base/text.h"
#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

// How Go writes and reads the zero time, which stands for an expiry never set.
constexpr std::string_view kZeroTime = "0001-01-01T00:00:00Z";

// The variable is offered only for accounts that have one: "openai-api-key" adds "or set
// OPENAI_API_KEY", while "local-api-key" and the ChatGPT record add nothing.
Error keychainMessage(const Error& cause, std::string_view account) {
  const std::string_view variable = keyVariable(account);
  const std::string hint =
      variable.empty() ? "" : ", or set " + std::string(variable) + " before starting Vantel";
  return Error(
      "OS keychain unavailable or locked (" + cause.message() +
      "). Unlock or start a Secret Service keyring (GNOME Keyring, KWallet or KeePassXC), then "
      "try again" +
      hint + ".");
}

// The text is built before `keychain` is moved into the cause; the other order would read a
// moved-from error.
Error nothingSaved(Error keychain) {
  std::string message = "Nothing was saved. " + keychain.message();
  return Error::WithCause(std::move(message), std::move(keychain));
}

// Expects a trimmed key: 512 bytes pass and 513 do not, and a blank or line break inside is
// refused.
bool looksLikeKey(std::string_view key) {
  return key.size() <= kMaxAPIKey && key.find_first_of(" \t\r\n") == std::string_view::npos;
}

// A text member, or empty; false when it is there with another type.
bool readText(const Json& object, const char* key, std::string& out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Each stage runs only while `ok` holds, so one member of the wrong type rejects the whole record,
// while missing or null members keep their defaults.
Result<ChatGPTAccount> decode(std::string_view text) {
  const Json j = Json::parse(text, nullptr, false);
  ChatGPTAccount a;
  bool ok = j.is_object() && readText(j, "email", a.Email) && readText(j, "subject", a.Subject) &&
            readText(j, "client_id", a.ClientID) && readText(j, "ext_agent_host_id", a.HostID) &&
            readText(j, "id_token", a.IDToken) && readText(j, "access_token", a.AccessToken) &&
            readText(j, "refresh_token", a.RefreshToken);
  if (ok) {
    if (const auto it = j.find("scopes"); it != j.end() && !it->is_null()) {
      // The elements are checked first because converting an array that holds a non-string would
      // throw.
      ok = it->is_array() &&
           std::all_of(it->begin(), it->end(), [](const Json& s) { return s.is_string(); });
      if (ok) a.Scopes = it->get<std::vector<std::string>>();
    }
  }
  if (ok) {
    if (const auto it = j.find("expires_at"); it != j.end() && !it->is_null()) {
      ok = it->is_string();
      // The zero time leaves ExpiresAt unset, which MarshalJSON writes back as the same zero time.
      if (ok && it->get<std::string>() != kZeroTime) {
        Result<SystemTime> at = ParseRFC3339(it->get<std::string>());
        ok = at.has_value();
        if (ok) a.ExpiresAt = *at;
      }
    }
  }
  if (ok) {
    if (const auto it = j.find("welcomed"); it != j.end() && !it->is_null()) {
      ok = it->is_boolean();
      if (ok) a.Welcomed = it->get<bool>();
    }
  }
  if (!ok) return Fail(kChatGPTUnreadable);
  return a;
}

}  // namespace

std::string_view keyVariable(std::string_view account) {
  for (const keyAccount& k : kKeyAccounts) {
    if (k.account == account) return k.variable;
  }
  return {};
}

bool ChatGPTAccount::planScope() const {
  return std::find(Scopes.begin(), Scopes.end(), kPlanScope) != Scopes.end();
}

// The access token and its expiry play no part: an account with an expired access token still
// counts as signed in.
bool ChatGPTAccount::SignedIn() const { return !RefreshToken.empty() && planScope(); }

Json ChatGPTAccount::MarshalJSON() const {
  Json j = Json::object();
  auto text = [&j](const char* key, const std::string& value) {
    if (!value.empty()) j[key] = value;
  };
  text("email", Email);
  text("subject", Subject);
  text("client_id", ClientID);
  // Written even when empty, as is the expiry below, unlike the texts that go through the lambda.
  j["ext_agent_host_id"] = HostID;
  text("id_token", IDToken);
  text("access_token", AccessToken);
  text("refresh_token", RefreshToken);
  if (!Scopes.empty()) j["scopes"] = Scopes;
  j["expires_at"] = ExpiresAt ? FormatRFC3339Nano(*ExpiresAt) : std::string(kZeroTime);
  if (Welcomed) j["welcomed"] = true;
  return j;
}

// A store failure is held back until the variable has been tried, so a locked keychain matters
// only when the variable is missing or blank.
Result<std::string> APIKey(std::string_view account, platform::CredentialStore& store) {
  Result<std::string> stored = store.Read(kKeyService, account);
  if (stored) return stored;
  if (const std::string_view variable = keyVariable(account); !variable.empty()) {
    if (const char* value = std::getenv(std::string(variable).c_str()); value != nullptr) {
      if (const std::string_view key = trimSpace(value); !key.empty()) return std::string(key);
    }
  }
  if (stored.error().Is(platform::kCredentialNotFound)) return std::string();
  return Fail(keychainMessage(stored.error(), account));
}

Status SetAPIKey(std::string_view account, std::string_view key, platform::CredentialStore& store) {
  key = trimSpace(key);
  if (key.empty()) {
    Result<bool> removed = store.Delete(kKeyService, account);
    // Removing a key that was never stored succeeds. APIKey may still return the variable's value
    // afterwards.
    if (!removed && !removed.error().Is(platform::kCredentialNotFound)) {
      return Fail(keychainMessage(removed.error(), account));
    }
    return Ok();
  }
  // Checked before the write, so a refused key leaves the stored one in place.
  if (!looksLikeKey(key)) return Fail("that does not look like an API key");
  if (Status s = store.Write(kKeyService, account, key); !s) {
    return Fail(nothingSaved(keychainMessage(s.error(), account)));
  }
  return Ok();
}

// Takes no lock itself; a caller that means to save a changed record must hold chatGPTLock() from
// before this read.
Result<ChatGPTAccount> LoadChatGPT(platform::CredentialStore& store) {
  Result<std::string> stored = store.Read(kKeyService, kChatGPTAccount);
  if (!stored) {
    if (stored.error().Is(platform::kCredentialNotFound)) return ChatGPTAccount{};
    return Fail(keychainMessage(stored.error(), kChatGPTAccount));
  }
  return decode(*stored);
}

Status saveChatGPT(const ChatGPTAccount& account, platform::CredentialStore& store) {
  if (Status s = store.Write(kKeyService, kChatGPTAccount, GoJSON(account.MarshalJSON())); !s) {
    return Fail(nothingSaved(keychainMessage(s.error(), kChatGPTAccount)));
  }
  return Ok();
}

// Locks chatGPTLock(), which is not recursive, so the caller must not hold it already. An
// unreadable record is returned as an error and not overwritten.
Status MarkWelcomed(platform::CredentialStore& store) {
  std::lock_guard lock(chatGPTLock());
  Result<ChatGPTAccount> account = LoadChatGPT(store);
  if (!account) return Fail(std::move(account).error());
  if (!account->planScope() || account->Welcomed) return Ok();
  account->Welcomed = true;
  return saveChatGPT(*account, store);
}

std::mutex& chatGPTLock() {
  static std::mutex mu;
  return mu;
}

}  // namespace vantel::agent
