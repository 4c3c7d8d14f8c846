#include "sqlagent/providers/chatgpt.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <sodium.h>

#include <algorithm>
#include <mutex>

#include "base/http_client.h"
#include "sqlagent/providers/json_fields.h"
#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

constexpr std::string_view kInvalidToken =
    "ChatGPT returned an ID token that failed validation; sign-in rejected";
constexpr std::string_view kUnknownKey =
    "ChatGPT signed the ID token with an unknown key; sign-in rejected";
constexpr std::string_view kNoKeys = "could not read ChatGPT's signing keys; check the network";
constexpr std::string_view kSignedOut = "Signed out of ChatGPT.";
constexpr std::string_view kNotRevoked =
    "Signed out here, but ChatGPT did not confirm revocation. Disconnect Vantel in ChatGPT "
    "settings if needed.";

std::mutex endpointsMu;
std::string testIssuer;
std::string testResource;

std::string issuer() {
  std::lock_guard lock(endpointsMu);
  return testIssuer.empty() ? std::string(kChatGPTIssuer) : testIssuer;
}
std::string resource() {
  std::lock_guard lock(endpointsMu);
  return testResource.empty() ? std::string(kChatGPTResource) : testResource;
}

// Every request of the sign-in: no redirects and no time limit beyond the caller's context.
const HttpClient& signInClient() {
  static const HttpClient client([] {
    HttpClientOptions o;
    o.timeout = std::chrono::milliseconds(0);
    o.follow_redirects = false;
    return o;
  }());
  return client;
}

std::string textFold(const Json& object, std::string_view key) {
  const Json* v = memberFold(object, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

bool isHttps(std::string_view url) { return lowerText(url.substr(0, 8)) == "https://"; }

// Unpadded URL-safe base64 decoded; nothing when the text is not that.
std::optional<std::string> base64url(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t n = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &n, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::nullopt;
  }
  out.resize(n);
  return out;
}

struct pkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using pkeyPtr = std::unique_ptr<EVP_PKEY, pkeyFree>;

// The RSA public key of a modulus and an exponent given as big-endian bytes.
pkeyPtr rsaKey(const std::string& n, std::string e) {
  if (e.size() > 8) e = e.substr(e.size() - 8);  // the exponent's low 64 bits
  BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()),
                         static_cast<int>(n.size()), nullptr);
  BIGNUM* be = BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()),
                         static_cast<int>(e.size()), nullptr);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  if (bn != nullptr && be != nullptr && bld != nullptr && ctx != nullptr &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn) == 1 &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be) == 1 &&
      (params = OSSL_PARAM_BLD_to_param(bld)) != nullptr && EVP_PKEY_fromdata_init(ctx) == 1) {
    if (EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) != 1) key = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(bn);
  BN_free(be);
  return pkeyPtr(key);
}

bool verifyRS256(EVP_PKEY* key, std::string_view signed_, const std::string& signature) {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  const bool ok =
      md != nullptr && EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(signature.data()),
                       signature.size(), reinterpret_cast<const unsigned char*>(signed_.data()),
                       signed_.size()) == 1;
  EVP_MD_CTX_free(md);
  return ok;
}

// The key the issuer publishes under `kid`; fetched for every check.
Result<pkeyPtr> jwksKey(const Context& ctx, std::string_view kid) {
  Result<Json> config = getJSON(ctx, issuer() + "/.well-known/openid-configuration");
  if (!config) return Fail(std::string(kNoKeys));
  const std::string uri = textFold(*config, "jwks_uri");
  // A key set fetched in the clear could be swapped on the way.
  if (uri.empty() || !isHttps(uri)) return Fail(std::string(kNoKeys));
  Result<Json> set = getJSON(ctx, uri);
  if (!set) return Fail(std::string(kNoKeys));
  const Json* keys = memberFold(*set, "keys");
  if (keys != nullptr && keys->is_array()) {
    for (const Json& k : *keys) {
      if (textFold(k, "kid") != kid || textFold(k, "kty") != "RSA") continue;
      const auto n = base64url(textFold(k, "n"));
      const auto e = base64url(textFold(k, "e"));
      if (!n || !e) break;
      pkeyPtr key = rsaKey(*n, *e);
      if (key == nullptr) break;
      return key;
    }
  }
  return Fail(std::string(kUnknownKey));
}

bool audienceHolds(const Json* aud, std::string_view client) {
  if (aud == nullptr) return false;
  if (aud->is_string()) return aud->get<std::string>() == client;
  if (!aud->is_array()) return false;
  return std::any_of(aud->begin(), aud->end(), [&](const Json& a) {
    return a.is_string() && a.get<std::string>() == client;
  });
}

}  // namespace

void setChatGPTEndpointsForTests(std::string issuerURL, std::string resourceURL) {
  std::lock_guard lock(endpointsMu);
  testIssuer = std::move(issuerURL);
  testResource = std::move(resourceURL);
}

std::string formEncode(std::vector<std::pair<std::string, std::string>> form) {
  std::stable_sort(form.begin(), form.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto escape = [](std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : s) {
      const auto u = static_cast<unsigned char>(c);
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_' || c == '.' || c == '~') {
        out += c;
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[u >> 4];
        out += kHex[u & 15];
      }
    }
  };
  std::string out;
  for (const auto& [key, value] : form) {
    if (!out.empty()) out += '&';
    escape(out, key);
    out += '=';
    escape(out, value);
  }
  return out;
}

Result<tokenResponse> tokenRequest(const Context& ctx,
                                   const std::vector<std::pair<std::string, std::string>>& form) {
  HttpRequest request;
  request.method = "POST";
  request.url = issuer() + "/api/accounts/oauth/token";
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = formEncode(form);
  Result<HttpResponse> got = signInClient().Do(ctx, request);
  if (!got) {
    if (!ctx.Err()) return Fail(ctx.Err().error());
    return Fail("could not reach ChatGPT sign-in; check the network");
  }
  const Json body = Json::parse(got->body, nullptr, false);
  tokenResponse t;
  t.access_token = textFold(body, "access_token");
  t.refresh_token = textFold(body, "refresh_token");
  t.id_token = textFold(body, "id_token");
  t.scope = textFold(body, "scope");
  t.error = textFold(body, "error");
  if (const Json* e = memberFold(body, "expires_in"); e != nullptr && e->is_number_integer()) {
    t.expires_in = e->get<int64_t>();
  }
  if (got->head.status == 200 && !t.access_token.empty()) {
    if (t.expires_in <= 0) t.expires_in = 3600;
    return t;
  }
  if (t.error == "invalid_grant") return Fail(kChatGPTExpired);
  return Fail("ChatGPT token request failed (" + std::to_string(got->head.status) + " " + t.error +
              ")");
}

Result<Json> getJSON(const Context& ctx, const std::string& url) {
  HttpRequest request;
  request.url = url;
  Result<HttpResponse> got = signInClient().Do(ctx, request);
  if (!got) return Fail(std::move(got).error());
  if (got->head.status != 200) return Fail(url + ": " + std::to_string(got->head.status));
  Json body = Json::parse(got->body, nullptr, false);
  if (body.is_discarded()) return Fail(url + ": the answer is not JSON");
  return body;
}

Result<Json> verifyIDToken(const Context& ctx, std::string_view token, std::string_view clientID,
                           std::string_view nonce, const Clock& clock) {
  auto invalid = [] { return Fail(std::string(kInvalidToken)); };
  const size_t first = token.find('.');
  const size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return invalid();
  }
  const auto header = base64url(token.substr(0, first));
  const auto payload = base64url(token.substr(first + 1, second - first - 1));
  const auto signature = base64url(token.substr(second + 1));
  if (!header || !payload || !signature) return invalid();
  const Json head = Json::parse(*header, nullptr, false);
  Json claims = Json::parse(*payload, nullptr, false);
  if (!head.is_object() || textFold(head, "alg") != "RS256" || !claims.is_object()) {
    return invalid();
  }
  for (const char* key : {"sub", "email", "iss", "nonce"}) {
    const Json* v = memberFold(claims, key);
    if (v != nullptr && !v->is_null() && !v->is_string()) return invalid();
  }
  const Json* exp = memberFold(claims, "exp");
  if (exp != nullptr && !exp->is_null() && !exp->is_number_integer()) return invalid();

  Result<pkeyPtr> key = jwksKey(ctx, textFold(head, "kid"));
  if (!key) return Fail(std::move(key).error());
  if (!verifyRS256(key->get(), token.substr(0, second), *signature)) return invalid();

  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(clock.Now().time_since_epoch()).count();
  const int64_t expires = exp != nullptr && exp->is_number_integer() ? exp->get<int64_t>() : 0;
  if (!audienceHolds(memberFold(claims, "aud"), clientID) || textFold(claims, "iss") != issuer() ||
      textFold(claims, "nonce") != nonce || expires < now || textFold(claims, "sub").empty()) {
    return invalid();
  }
  return claims;
}

Result<std::string> ChatGPTToken(const Context& ctx, platform::CredentialStore& store,
                                 const Clock& clock) {
  std::lock_guard lock(chatGPTLock());
  Result<ChatGPTAccount> account = LoadChatGPT(store);
  if (!account) return Fail(std::move(account).error());
  if (!account->planScope()) return Fail("sign in with ChatGPT in the agent sidebar first");
  const SystemTime now = clock.Now();
  if (account->ExpiresAt && *account->ExpiresAt - now > kRefreshWindow) {
    return account->AccessToken;
  }
  Result<tokenResponse> fresh = tokenRequest(ctx, {{"grant_type", "refresh_token"},
                                                   {"client_id", account->ClientID},
                                                   {"refresh_token", account->RefreshToken},
                                                   {"resource", resource()}});
  if (!fresh) {
    if (fresh.error().Is(kChatGPTExpired)) {
      account->AccessToken.clear();
      account->RefreshToken.clear();
      (void)saveChatGPT(*account, store);  // the error to report is the expiry
    }
    return Fail(std::move(fresh).error());
  }
  account->ExpiresAt = now + std::chrono::seconds(fresh->expires_in);
  account->AccessToken = fresh->access_token;
  if (!fresh->refresh_token.empty()) account->RefreshToken = fresh->refresh_token;
  if (!fresh->scope.empty()) {
    account->Scopes.clear();
    std::string_view rest = fresh->scope;
    while (!rest.empty()) {
      const size_t blank = rest.find(' ');
      if (blank != 0) account->Scopes.emplace_back(rest.substr(0, blank));
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
  }
  if (!fresh->id_token.empty()) account->IDToken = fresh->id_token;
  VANTEL_TRY_STATUS(saveChatGPT(*account, store));
  return account->AccessToken;
}

Result<std::string> SignOutChatGPT(const Context& ctx, platform::CredentialStore& store) {
  std::lock_guard lock(chatGPTLock());
  Result<ChatGPTAccount> account = LoadChatGPT(store);
  if (!account) return Fail(std::move(account).error());
  std::string message(kSignedOut);
  if (!account->RefreshToken.empty()) {
    bool confirmed = false;
    if (Result<Json> config = getJSON(ctx, issuer() + "/.well-known/openid-configuration")) {
      const std::string endpoint = textFold(*config, "revocation_endpoint");
      // The refresh token goes only over https.
      if (!endpoint.empty() && isHttps(endpoint)) {
        HttpRequest request;
        request.method = "POST";
        request.url = endpoint;
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        request.body = formEncode({{"token", account->RefreshToken},
                                   {"token_type_hint", "refresh_token"},
                                   {"client_id", account->ClientID}});
        Result<HttpResponse> got = signInClient().Do(ctx, request);
        confirmed = got && got->head.status == 200;
      }
    }
    if (!confirmed) message = kNotRevoked;
  }
  account->AccessToken.clear();
  account->RefreshToken.clear();
  account->Scopes.clear();
  account->ExpiresAt.reset();
  VANTEL_TRY_STATUS(saveChatGPT(*account, store));
  return message;
}

std::string random(size_t count) {
  if (sodium_init() < 0) abort();
  std::string bytes(count, '\0');
  randombytes_buf(bytes.data(), count);
  std::string out(sodium_base64_ENCODED_LEN(count, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    count, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string newHostID() {
  if (sodium_init() < 0) abort();
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "urn:uuid:";
  for (size_t i = 0; i < sizeof b; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 15];
  }
  return out;
}

}  // namespace vantel::agent
