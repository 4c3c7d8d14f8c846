// Stand-ins for the ChatGPT sign-in tests: a credential store in memory, answers in JSON, and
// an RSA key made for the test that publishes its key-set entry and signs ID tokens.
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <sodium.h>

#include <chrono>
#include <map>
#include <string>
#include <string_view>

#include "fixtures/anthropic_peer.h"
#include "platform/credential_store.h"
#include "sqlagent/providers/keys.h"
#include "support/test_env.h"

namespace vantel::agent {

using fixtures::PeerAnswer;
using nlohmann::json;

// A store in memory; with `down` set every call answers that the keychain is unavailable.
class memoryStore final : public platform::CredentialStore {
 public:
  bool down = false;
  // Filled under the joined form that key() makes. It is public, so a test can look at it or plant
  // an entry without going through the calls.
  std::map<std::string, std::string, std::less<>> entries;

  Result<std::string> Read(std::string_view service, std::string_view account) override {
    // Checked before the lookup, so an unavailable store and a missing entry stay two different
    // errors.
    if (down) return Fail(platform::kCredentialUnavailable);
    const auto it = entries.find(key(service, account));
    if (it == entries.end()) return Fail(platform::kCredentialNotFound);
    return it->second;
  }
  Status Write(std::string_view service, std::string_view account,
               std::string_view secret) override {
    if (down) return Fail(platform::kCredentialUnavailable);
    // Writing again under the same service and account replaces the secret.
    entries[key(service, account)] = std::string(secret);
    return Ok();
  }
  Result<bool> Delete(std::string_view service, std::string_view account) override {
    if (down) return Fail(platform::kCredentialUnavailable);
    // True when an entry was there and false when not; an absent entry is no error, which lets a
    // key be removed twice.
    return entries.erase(key(service, account)) > 0;
  }

 private:
  // Service "svc" and account "me" give "svc:me".
  static std::string key(std::string_view service, std::string_view account) {
    return std::string(service) + ":" + std::string(account);
  }
};

inline PeerAnswer JSONAnswer(int status, const json& body) {
  // The values follow PeerAnswer's member order, so a member added in the middle there would shift
  // them. The body is sent as one chunk.
  return PeerAnswer{status, {}, {body.dump()}, false, 0, "application/json"};
}

inline std::string B64(std::string_view bytes) {
  // The length macro counts the terminating zero that sodium writes: 3 bytes need 4 characters and
  // room for 5. The pop_back below takes that zero off again.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                  '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.pop_back();
  return out;
}

// An RSA key made for the test, its key-set entry, and tokens it signs.
class signer {
 public:
  // Each signer has a fresh 2048-bit key, so a token from one does not verify against the entry of
  // another.
  signer() : key_(EVP_RSA_gen(2048)) {}
  ~signer() { EVP_PKEY_free(key_); }
  json jwk(const std::string& kid) const {
    return {{"kid", kid},
            {"kty", "RSA"},
            {"n", B64(param(OSSL_PKEY_PARAM_RSA_N))},
            {"e", B64(param(OSSL_PKEY_PARAM_RSA_E))}};
  }
  // Signs the encoded header and claims, joined by a dot, with RSA and SHA-256. The header is
  // taken as given and not checked, so a test can name any key ID or algorithm it likes, and the
  // signature is made the same way.
  std::string token(const json& header, const json& claims) const {
    const std::string signed_ = B64(header.dump()) + "." + B64(claims.dump());
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    size_t n = 0;
    EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, key_);
    // With no output buffer the call only reports the largest signature size; the second call
    // signs and sets n to the length used. For this key that is 256 bytes.
    EVP_DigestSign(md, nullptr, &n, reinterpret_cast<const unsigned char*>(signed_.data()),
                   signed_.size());
    std::string sig(n, '\0');
    EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &n,
                   reinterpret_cast<const unsigned char*>(signed_.data()), signed_.size());
    EVP_MD_CTX_free(md);
    sig.resize(n);
    return signed_ + "." + B64(sig);
  }

 private:
  std::string param(const char* name) const {
    // Has to start as null: OpenSSL then allocates the number, and it is freed here after copying.
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key_, name, &bn);
    // The shortest big-endian form, without leading zeros, as a key set expects. The usual
    // exponent 65537 takes 3 bytes and is encoded as AQAB.
    std::string out(static_cast<size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
    BN_free(bn);
    return out;
  }
  EVP_PKEY* key_;
};

// The key rules on a store that works.
inline void CheckKeys(platform::CredentialStore& store) {
  // While the variable is unset, the keys read below can only come from the store.
  vantel::testing::EnvGuard unset("OPENAI_API_KEY", nullptr);
  // The longest key accepted; the loop below adds one character and is refused.
  const std::string at512(512, 'k');
  ASSERT_TRUE(SetAPIKey("openai-api-key", "  sk-one \n", store));
  EXPECT_EQ(*APIKey("openai-api-key", store), "sk-one");
  ASSERT_TRUE(SetAPIKey("openai-api-key", at512, store));
  EXPECT_EQ(*APIKey("openai-api-key", store), at512);
  // White space around a key is trimmed, but inside it makes the key invalid.
  for (const std::string& bad : {at512 + "k", std::string("sk one"), std::string("sk\tone")}) {
    EXPECT_EQ(SetAPIKey("openai-api-key", bad, store).error().message(),
              "that does not look like an API key");
  }
  EXPECT_EQ(*APIKey("openai-api-key", store), at512) << "a refused key changes nothing";
  // A key that is blank after trimming removes the entry, and reading then gives an empty string
  // and not an error.
  ASSERT_TRUE(SetAPIKey("openai-api-key", "  ", store));
  EXPECT_EQ(*APIKey("openai-api-key", store), "") << "removed";
  EXPECT_TRUE(SetAPIKey("openai-api-key", "", store)) << "removing an absent key";
  // The store is empty by now, so the value comes from the environment, and it is trimmed like a
  // stored one.
  vantel::testing::EnvGuard set("OPENAI_API_KEY", "  sk-from-env ");
  EXPECT_EQ(*APIKey("openai-api-key", store), "sk-from-env");
}

inline ChatGPTAccount Full() {
  ChatGPTAccount a;
  a.Email = "ann@example.test";
  a.Subject = "user-1";
  a.ClientID = "app_client";
  a.HostID = "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e";
  a.IDToken = "id.tok.en";
  a.AccessToken = "access";
  a.RefreshToken = "refresh";
  a.Scopes = {"openid", std::string(kPlanScope)};
  // Midnight UTC on 1 January 2026 and a quarter of a second. A stored form that keeps whole
  // seconds would not compare equal to it.
  a.ExpiresAt = SystemTime(std::chrono::seconds(1'767'225'600) + std::chrono::milliseconds(250));
  return a;
}

// The SHA-256 of the text in unpadded URL-safe base64, as a PKCE challenge is made.
inline std::string Challenge(const std::string& verifier) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  // Hashes the verifier's characters as they stand, without decoding them. The 32-byte digest
  // gives a challenge of 43 characters.
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()),
                     verifier.size());
  return B64(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace vantel::agent
