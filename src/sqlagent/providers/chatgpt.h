// The ChatGPT sign-in's token side: the token endpoint, the access token kept fresh for the
// OpenAI provider, the ID token check against the issuer's published keys, and sign-out with
// revocation. Every operation on the stored account holds chatGPTLock from start to end.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/json.h"
#include "platform/credential_store.h"
#include "sqlagent/providers/keys.h"

namespace vantel::agent {

// The accounts endpoint (scheme and host), the resource the tokens are for, and the client
// identifier of clients that register on the fly.
inline constexpr std::string_view kChatGPTIssuer = "https://auth.openai.com";
inline constexpr std::string_view kChatGPTResource = "https://api.openai.com/v1";
inline constexpr std::string_view kChatGPTRegistration = "dynamic_registration";
// A token closer to its expiry than this is refreshed first.
inline constexpr std::chrono::seconds kRefreshWindow{120};

// The refresh was refused: the sign-in must be made again. Callers test for this one error.
inline constexpr ErrorKind kChatGPTExpired{"ChatGPT sign-in expired or was revoked; sign in again"};

// The issuer and resource in place of the built-in ones, for tests only; empty texts restore
// them. The ID token's issuer is compared with the issuer in use.
void setChatGPTEndpointsForTests(std::string issuer, std::string resource);

// The answer of the token endpoint.
struct tokenResponse {
  std::string access_token;
  std::string refresh_token;
  std::string id_token;
  std::string scope;       // scopes separated by blanks
  int64_t expires_in = 0;  // seconds; 3600 once a success gave none
  std::string error;       // the OAuth error code
};

// A form as the key-value pairs of an x-www-form-urlencoded body, keys in ascending order.
[[nodiscard]] std::string formEncode(std::vector<std::pair<std::string, std::string>> form);

// Posts one token request.
[[nodiscard]] Result<tokenResponse> tokenRequest(
    const Context& ctx, const std::vector<std::pair<std::string, std::string>>& form);

// Reads one JSON document; another status than 200 fails with the address and the status.
[[nodiscard]] Result<Json> getJSON(const Context& ctx, const std::string& url);

// The claims of an ID token that verified: signed RS256 by a key the issuer publishes, for the
// client, with the nonce, not expired, and naming a subject.
[[nodiscard]] Result<Json> verifyIDToken(const Context& ctx, std::string_view token,
                                         std::string_view clientID, std::string_view nonce,
                                         const Clock& clock = *RealClock());

// A valid access token, refreshed first when it is close to its expiry; the result is stored.
[[nodiscard]] Result<std::string> ChatGPTToken(
    const Context& ctx, platform::CredentialStore& store = platform::secretServiceStore(),
    const Clock& clock = *RealClock());

// Forgets the tokens here and asks the issuer to revoke the refresh token; the sentence for the
// user says whether it did. Fails only when the account could not be read or stored.
[[nodiscard]] Result<std::string> SignOutChatGPT(
    const Context& ctx, platform::CredentialStore& store = platform::secretServiceStore());

// The callback port of the sign-in that the issuer knows; another one only with a registration
// already stored.
inline constexpr int kCallbackPort = 1455;

// What a sign-in gives: the account (the new one, or the one stored before) and the error.
struct signInResult {
  ChatGPTAccount Account;
  Status Err;
};

// Signs in with OAuth 2 authorization code and PKCE: `open` shows the authorization address in
// the browser; the answer comes back to a callback server on 127.0.0.1. The new account is
// stored; on failure the account stays as it was (but for a host identifier made now).
[[nodiscard]] signInResult SignInChatGPT(
    const Context& ctx, const std::function<Status(const std::string& url)>& open,
    platform::CredentialStore& store = platform::secretServiceStore(),
    const Clock& clock = *RealClock(), int callbackPort = kCallbackPort);

// `count` bytes of the system's secure random source in unpadded URL-safe base64.
[[nodiscard]] std::string random(size_t count);
// "urn:uuid:" and a random version 4 UUID.
[[nodiscard]] std::string newHostID();

}  // namespace vantel::agent
