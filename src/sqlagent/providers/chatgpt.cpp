/*
 * Signs a user in to ChatGPT over OAuth with a local callback server, hands out access tokens and
 * signs out again. SignInChatGPT opens an authorization URL, waits for the browser's callback,
 * trades the code for tokens through tokenRequest and accepts them once verifyIDToken has checked
 * the ID token against the issuer's published keys. ChatGPTToken returns the stored token, or
 * refreshes it when it is close to expiry. Sign-in, refresh and sign-out each hold chatGPTLock
 * from load to save, so their changes to the stored account do not overlap.
 */
#include "sqlagent/providers/chatgpt.h"

#include <httplib.h>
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

// Guards the two overrides below. An empty override means the built-in endpoint, and issuer() and
// resource() return copies, so a caller's text stays whole if a test changes the endpoints
// meanwhile.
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
  // Built on first use and then shared; C++ lets only one thread initialize a function-local
  // static. With redirects off, a 3xx answer reaches the callers as it is and fails their test for
  // status 200.
  static const HttpClient client([] {
    HttpClientOptions o;
    o.timeout = std::chrono::milliseconds(0);
    o.follow_redirects = false;
    return o;
  }());
  return client;
}

// A missing member and one that is not a string both read as empty, so callers that must tell them
// apart have to look at the member itself, as verifyIDToken does.
std::string textFold(const Json& object, std::string_view key) {
  const Json* v = memberFold(object, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

bool isHttps(std::string_view url) { return lowerText(url.substr(0, 8)) == "https://"; }

// Unpadded URL-safe base64 decoded; nothing when the text is not that.
std::optional<std::string> base64url(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t n = 0;
  // Decoding never yields more bytes than there are characters, so a buffer of the text's size is
  // enough. With a null end pointer libsodium fails when characters are left over, so trailing
  // text is refused and not ignored.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &n, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::nullopt;
  }
  out.resize(n);
  return out;
}

// Lets a unique_ptr own the OpenSSL key, so that early returns release it too.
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
  // Each call runs only if those before it worked, and any failure leaves key null. The two
  // numbers must live until OSSL_PARAM_BLD_to_param has copied them, which is why they are freed
  // at the end; the free functions accept null, so one path serves success and failure.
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

// Checks RSA with SHA-256 over the text exactly as received, with the signature already decoded.
// EVP_DigestVerify returns 1 for a match, 0 for a mismatch and possibly a negative number for
// other errors, so the result is compared with 1 and not just tested for nonzero.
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
  // The discovery document names the key set, which is then searched for the key ID and the RSA
  // type. Failures up to reading the set give kNoKeys, a search without a usable key gives
  // kUnknownKey, so a network problem is not reported like a rejected token.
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
      // The named key was found but cannot be read; the search ends here with kUnknownKey and no
      // other entry is tried.
      if (!n || !e) break;
      pkeyPtr key = rsaKey(*n, *e);
      if (key == nullptr) break;
      return key;
    }
  }
  return Fail(std::string(kUnknownKey));
}

// The "aud" claim may be one string or a list of them. In a list one match is enough, and entries
// that are not strings are passed over.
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
  // Empty texts bring the built-in endpoints back, as issuer() and resource() test for empty.
  testIssuer = std::move(issuerURL);
  testResource = std::move(resourceURL);
}

std::string formEncode(std::vector<std::pair<std::string, std::string>> form) {
  // Sorting by key gives the same text for any order of distinct keys, and the stable sort keeps
  // repeated keys in the order given. {"b", "x y"} and {"a", "1&2"} become "a=1%262&b=x+y".
  std::stable_sort(form.begin(), form.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto escape = [](std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : s) {
      // As a signed char, a byte from 0x80 up could be negative and give a negative index into
      // kHex; unsigned, 0xE9 is written as "%E9".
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
    // If the context has ended, its own error is returned, so a cancelled sign-in is not reported
    // as a network problem.
    if (!ctx.Err()) return Fail(ctx.Err().error());
    return Fail("could not reach ChatGPT sign-in; check the network");
  }
  // The last argument turns exceptions off: a body that is not JSON, such as an HTML error page,
  // gives a discarded value instead of throwing.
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
  // A 200 without an access token is a failure too, so callers never receive an empty one.
  if (got->head.status == 200 && !t.access_token.empty()) {
    // A lifetime of zero or less is replaced by an hour, so the expiry the callers compute from it
    // lies ahead of now.
    if (t.expires_in <= 0) t.expires_in = 3600;
    return t;
  }
  // This case has its own error because ChatGPTToken looks for it to decide whether the stored
  // tokens must be dropped. The other failures carry the status and the error name of the answer.
  if (t.error == "invalid_grant") return Fail(kChatGPTExpired);
  return Fail("ChatGPT token request failed (" + std::to_string(got->head.status) + " " + t.error +
              ")");
}

Result<Json> getJSON(const Context& ctx, const std::string& url) {
  HttpRequest request;
  request.url = url;
  Result<HttpResponse> got = signInClient().Do(ctx, request);
  if (!got) return Fail(std::move(got).error());
  // The status is tested before parsing, so a JSON error body is never taken for the document
  // asked for.
  if (got->head.status != 200) return Fail(url + ": " + std::to_string(got->head.status));
  Json body = Json::parse(got->body, nullptr, false);
  if (body.is_discarded()) return Fail(url + ": the answer is not JSON");
  return body;
}

// The checks go from cheap to costly: the token's form and types, then the key fetch and the
// signature, then the claims against this client, nonce and time. A failed key lookup keeps its
// own error; the other failures share one message.
Result<Json> verifyIDToken(const Context& ctx, std::string_view token, std::string_view clientID,
                           std::string_view nonce, const Clock& clock) {
  auto invalid = [] { return Fail(std::string(kInvalidToken)); };
  const size_t first = token.find('.');
  // A token needs exactly two dots: "a.b.c" passes, "a.b" and "a.b.c.d" are refused. If the first
  // dot is missing, second is npos as well and the test below catches both cases.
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
  // The algorithm is fixed here and not taken from the token, so a header naming "none" or an HMAC
  // algorithm is refused before a key is looked up.
  if (!head.is_object() || textFold(head, "alg") != "RS256" || !claims.is_object()) {
    return invalid();
  }
  // A claim of the wrong type is refused here, because textFold would later read it as empty, just
  // like a missing one.
  for (const char* key : {"sub", "email", "iss", "nonce"}) {
    const Json* v = memberFold(claims, key);
    if (v != nullptr && !v->is_null() && !v->is_string()) return invalid();
  }
  const Json* exp = memberFold(claims, "exp");
  if (exp != nullptr && !exp->is_null() && !exp->is_number_integer()) return invalid();

  Result<pkeyPtr> key = jwksKey(ctx, textFold(head, "kid"));
  if (!key) return Fail(std::move(key).error());
  // The signature covers the encoded header and payload with the dot between them, so the token's
  // own text up to the second dot is passed and not the decoded JSON.
  if (!verifyRS256(key->get(), token.substr(0, second), *signature)) return invalid();

  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(clock.Now().time_since_epoch()).count();
  // A token without "exp" gets 0, which lies before now, and so fails as expired.
  const int64_t expires = exp != nullptr && exp->is_number_integer() ? exp->get<int64_t>() : 0;
  // The audience ties the token to this client and the nonce to this sign-in attempt, so a token
  // issued for another one is refused. A token that expires in the current second still passes, as
  // only an earlier time counts as expired.
  if (!audienceHolds(memberFold(claims, "aud"), clientID) || textFold(claims, "iss") != issuer() ||
      textFold(claims, "nonce") != nonce || expires < now || textFold(claims, "sub").empty()) {
    return invalid();
  }
  return claims;
}

Result<std::string> ChatGPTToken(const Context& ctx, platform::CredentialStore& store,
                                 const Clock& clock) {
  // The lock stays held during the network request, so two callers cannot spend the same refresh
  // token at once; the second one waits and then loads what the first one saved.
  std::lock_guard lock(chatGPTLock());
  Result<ChatGPTAccount> account = LoadChatGPT(store);
  if (!account) return Fail(std::move(account).error());
  if (!account->planScope()) return Fail("sign in with ChatGPT in the agent sidebar first");
  const SystemTime now = clock.Now();
  // An account without an expiry, or with kRefreshWindow or less left, goes on to the refresh. The
  // margin keeps a returned token from running out right after it is handed over.
  if (account->ExpiresAt && *account->ExpiresAt - now > kRefreshWindow) {
    return account->AccessToken;
  }
  Result<tokenResponse> fresh = tokenRequest(ctx, {{"grant_type", "refresh_token"},
                                                   {"client_id", account->ClientID},
                                                   {"refresh_token", account->RefreshToken},
                                                   {"resource", resource()}});
  if (!fresh) {
    // A refresh token that was refused will not work later, so both tokens are dropped. After
    // other errors, such as a lost network, they stay stored for the next call.
    if (fresh.error().Is(kChatGPTExpired)) {
      account->AccessToken.clear();
      account->RefreshToken.clear();
      (void)saveChatGPT(*account, store);  // the error to report is the expiry
    }
    return Fail(std::move(fresh).error());
  }
  // Counted from the time taken before the request, so the stored expiry is a little early and not
  // late.
  account->ExpiresAt = now + std::chrono::seconds(fresh->expires_in);
  account->AccessToken = fresh->access_token;
  // The answer may leave out the refresh token, the scope or the ID token; the stored value then
  // stays in force.
  if (!fresh->refresh_token.empty()) account->RefreshToken = fresh->refresh_token;
  if (!fresh->scope.empty()) {
    account->Scopes.clear();
    std::string_view rest = fresh->scope;
    while (!rest.empty()) {
      const size_t blank = rest.find(' ');
      // A blank at the front, left by two in a row, yields no empty scope. Without any blank,
      // substr takes the whole rest and the loop ends below.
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
  // Without a refresh token there is nothing to revoke, and the plain message stands. Otherwise a
  // missing or non-https endpoint, a network error or a status other than 200 only changes the
  // message; the local sign-out goes on.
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
  // The tokens go whether or not the revocation was confirmed. The client ID, host ID, ID token
  // and email stay, so the next sign-in can reuse the registration and send its hints.
  account->AccessToken.clear();
  account->RefreshToken.clear();
  account->Scopes.clear();
  account->ExpiresAt.reset();
  VANTEL_TRY_STATUS(saveChatGPT(*account, store));
  return message;
}

// The count is in random bytes, not characters: 32 bytes give 43 characters and 48 give 64. The
// URL-safe alphabet passes through formEncode unchanged.
std::string random(size_t count) {
  // sodium_init may be called repeatedly and returns 1 when it has already run, so only a negative
  // result is a failure. The program stops then, as no random secret could be made.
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
  // These two lines set the UUID's version to 4 and its variant bits to 10: a byte 0xAB becomes
  // 0x4B in the first place, and 0xFF becomes 0xBF in the second.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "urn:uuid:";
  for (size_t i = 0; i < sizeof b; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the usual groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 15];
  }
  return out;
}

namespace {

constexpr std::string_view kScope =
    "openid profile email offline_access resource.invoke chatgpt.tokens.use.direct";
constexpr std::string_view kPageFailed = "Sign-in did not complete. Return to Vantel.";
constexpr std::string_view kPageDone = "Signed in. You can close this tab and return to Vantel.";

// The first answer of the callback server; later ones only get their page.
struct callbackSlot {
  // Guards the fields below, which a server thread writes and the thread in SignInChatGPT reads.
  std::mutex mu;
  bool filled = false;
  std::string code;
  std::string client;
  Status err;
};

// The PKCE challenge: the SHA-256 of the verifier's text in unpadded URL-safe base64. Only this
// hash goes through the browser; the verifier itself follows in the token request, so an
// intercepted code is of no use without it.
std::string challengeOf(const std::string& verifier) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()),
                     verifier.size());
  std::string out(
      sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), digest, sizeof digest,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // The encoded length counts a terminating NUL, which must not become part of the challenge.
  out.pop_back();
  return out;
}

// Blanks at the edges or in a row yield no empty entries: "a  b " gives "a" and "b".
std::vector<std::string> splitScopes(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const size_t blank = text.find(' ');
    if (blank != 0) out.emplace_back(text.substr(0, blank));
    if (blank == std::string_view::npos) break;
    text.remove_prefix(blank + 1);
  }
  return out;
}

}  // namespace

// Blocks until the callback arrives or the context ends. Once the account is loaded, a failure
// returns it as stored beside the error. If only the last save fails, the new account is returned
// with that error.
signInResult SignInChatGPT(const Context& ctx,
                           const std::function<Status(const std::string& url)>& open,
                           platform::CredentialStore& store, const Clock& clock, int callbackPort) {
  std::lock_guard lock(chatGPTLock());
  Result<ChatGPTAccount> loaded = LoadChatGPT(store);
  // An unreadable record does not block a new sign-in, which then starts from an empty account and
  // writes over it; other load errors end here.
  if (!loaded && !loaded.error().Is(kChatGPTUnreadable)) return {{}, Fail(loaded.error())};
  ChatGPTAccount stored = loaded ? *loaded : ChatGPTAccount{};
  // The host ID is saved before the browser opens, so a sign-in given up halfway uses the same ID
  // next time.
  if (stored.HostID.empty()) {
    stored.HostID = newHostID();
    if (Status s = saveChatGPT(stored, store); !s) return {stored, s};
  }
  auto failed = [&stored](Error e) { return signInResult{stored, Fail(std::move(e))}; };

  httplib::Server server;
  server.set_read_timeout(10, 0);
  // No SO_REUSEPORT: a port another program listens on must count as taken, or the two would
  // share the browser's callbacks.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  int port = server.bind_to_port("127.0.0.1", callbackPort) ? callbackPort : -1;
  // Any free port will do only when a client ID is already stored. A first registration needs
  // callbackPort itself and fails if that is taken.
  if (port < 0 && !stored.ClientID.empty()) port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    return failed(
        Error("could not open the sign-in callback on 127.0.0.1:" + std::to_string(callbackPort) +
              "; close other apps signing in to ChatGPT and retry"));
  }
  const std::string redirect = "http://127.0.0.1:" + std::to_string(port) + "/auth/callback";
  // Each value ties one step to this attempt: the state the callback, the nonce the ID token and
  // the verifier the code exchange.
  const std::string state = random(32);
  const std::string nonce = random(32);
  const std::string verifier = random(48);
  std::vector<std::pair<std::string, std::string>> form = {
      {"response_type", "code"},
      {"redirect_uri", redirect},
      {"scope", std::string(kScope)},
      {"resource", resource()},
      {"state", state},
      {"nonce", nonce},
      {"code_challenge", challengeOf(verifier)},
      {"code_challenge_method", "S256"},
      {"ext_agent_host_id", stored.HostID}};
  // A stored client ID is reused along with hints about the user. Without one the registration ID
  // is sent, and the callback is expected to bring the new client ID.
  if (!stored.ClientID.empty()) {
    form.emplace_back("client_id", stored.ClientID);
    if (!stored.IDToken.empty()) form.emplace_back("id_token_hint", stored.IDToken);
    if (!stored.Email.empty()) form.emplace_back("login_hint", stored.Email);
  } else {
    form.emplace_back("client_id", std::string(kChatGPTRegistration));
    form.emplace_back("agent_name_hint", "Vantel");
  }

  // The child context ends when answered() is called or when ctx itself ends, so a single Wait
  // covers the callback, a cancel and a timeout. ctx stays usable for the token request, as only
  // the child is cancelled.
  auto [waiting, answered] = WithCancel(ctx);
  callbackSlot slot;
  server.Get(R"(.*)",
             [&, answered = answered](const httplib::Request& req, httplib::Response& res) {
               if (req.path != "/auth/callback") {
                 res.status = 404;
                 res.set_content("404 page not found", "text/plain; charset=utf-8");
                 return;
               }
               Status outcome;
               const std::string error = req.get_param_value("error");
               // The state is compared before anything else is looked at, so a reply to another
               // attempt is reported as such whatever error or code it carries.
               if (req.get_param_value("state") != state) {
                 outcome = Fail("the sign-in reply did not match this attempt; try again");
               } else if (error == "access_denied") {
                 outcome = Fail(
                     "ChatGPT plan use was not allowed. Sign in again and allow \"Use your ChatGPT "
                     "plan\", or use an API key");
               } else if (!error.empty()) {
                 outcome = Fail("ChatGPT sign-in failed: " + error);
               } else if (req.get_param_value("code").empty()) {
                 outcome = Fail("ChatGPT sign-in returned no code");
               }
               res.status = 200;
               res.set_content("<p>" + std::string(outcome ? kPageDone : kPageFailed) + "</p>",
                               "text/html; charset=utf-8");
               std::lock_guard hold(slot.mu);
               if (slot.filled) return;
               slot.filled = true;
               slot.code = req.get_param_value("code");
               slot.client = req.get_param_value("client_id");
               slot.err = std::move(outcome);
               // Called only after the slot is filled, so the thread it wakes finds the complete
               // answer.
               answered();
             });
  std::thread serving([&server] { server.listen_after_bind(); });
  // A stop before the server runs would be lost, and the thread would never end.
  while (!server.is_running()) std::this_thread::yield();
  // Declared after the server, the slot and the thread, so it is destroyed before them on every
  // later return. Joining here means no handler can still use those locals when they go, and a
  // std::thread destroyed while joinable would end the program.
  struct stopper {
    httplib::Server& server;
    std::thread& thread;
    ~stopper() {
      server.stop();
      thread.join();
    }
  } stop{server, serving};

  // The browser is opened once the server runs, so even an immediate redirect finds the callback
  // answering.
  if (Status s = open(issuer() + "/api/accounts/authorize?" + formEncode(form)); !s) {
    return {stored, s};
  }
  waiting.Wait();
  // The fields are copied one by one because the mutex makes the struct itself impossible to copy.
  callbackSlot reply;
  {
    std::lock_guard hold(slot.mu);
    // The wait is over but no callback came, so it was ctx that ended.
    if (!slot.filled) return failed(Error("ChatGPT sign-in timed out or was cancelled"));
    reply.code = slot.code;
    reply.client = slot.client;
    reply.err = slot.err;
  }
  if (!reply.err) return {stored, reply.err};

  std::string client = stored.ClientID;
  if (client.empty()) {
    // Getting back the registration ID that was sent means no client was created, so it counts
    // like a missing ID.
    if (reply.client.empty() || reply.client == kChatGPTRegistration) {
      return failed(Error("ChatGPT registration did not complete; try again"));
    }
    client = reply.client;
  } else if (!reply.client.empty() && reply.client != client) {
    // With a stored client the callback may leave the ID out, but it must not name another one.
    return failed(Error("ChatGPT returned a different registration; sign-in rejected"));
  }
  // OAuth requires the redirect address to equal the one in the authorization URL, so the same
  // text, port included, is sent again.
  Result<tokenResponse> tokens = tokenRequest(ctx, {{"grant_type", "authorization_code"},
                                                    {"client_id", client},
                                                    {"code", reply.code},
                                                    {"code_verifier", verifier},
                                                    {"redirect_uri", redirect},
                                                    {"resource", resource()}});
  if (!tokens) return failed(std::move(tokens).error());
  // The subject and email are read only from the claims returned here, after the signature and the
  // nonce have been checked.
  Result<Json> claims = verifyIDToken(ctx, tokens->id_token, client, nonce, clock);
  if (!claims) return failed(std::move(claims).error());
  const std::string subject = textFold(*claims, "sub");
  // The comparison applies within one registration; a first sign-in has no stored subject and
  // passes.
  if (!stored.Subject.empty() && client == stored.ClientID && subject != stored.Subject) {
    return failed(
        Error("you signed in to a different ChatGPT account than this registration; sign out "
              "first"));
  }
  // Built apart from stored, so a refusal below returns the old account unchanged. The scopes are
  // set first because planScope is asked before the other fields are filled in.
  ChatGPTAccount account;
  account.Scopes = splitScopes(tokens->scope);
  if (!account.planScope()) {
    return failed(
        Error("ChatGPT plan use was not granted. Sign in again and allow \"Use your ChatGPT "
              "plan\", or use an API key"));
  }
  account.Email = textFold(*claims, "email");
  account.Subject = subject;
  account.ClientID = client;
  account.HostID = stored.HostID;
  account.IDToken = tokens->id_token;
  account.AccessToken = tokens->access_token;
  account.RefreshToken = tokens->refresh_token;
  account.ExpiresAt = clock.Now() + std::chrono::seconds(tokens->expires_in);
  // The welcome mark carries over only for the same subject; another user starts without it.
  account.Welcomed = stored.Welcomed && stored.Subject == subject;
  Status saved = saveChatGPT(account, store);
  return {std::move(account), std::move(saved)};
}

}  // namespace vantel::agent
