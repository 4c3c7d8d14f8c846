// Ed25519 key pairs made at test time, and envelopes signed with them.
#pragma once

#include <sodium.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "desktop/update/signed_envelope.h"

namespace vantel::desktop::testing {

struct KeyPair {
  PublicKey pub{};
  unsigned char secret[crypto_sign_SECRETKEYBYTES]{};

  KeyPair() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pub.data(), secret);
  }
  std::string PubBase64() const {
    return EncodeBase64(std::string_view(reinterpret_cast<const char*>(pub.data()), pub.size()));
  }
  std::string Sign(std::string_view payload) const {
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                         secret);
    return sig;
  }
  Json Signature(std::string_view payload) const {
    return Json{{"key", PubBase64()}, {"sig", EncodeBase64(Sign(payload))}};
  }
};

// An envelope of `payload` with the given signature objects.
inline std::string Envelope(std::string_view payload, std::vector<Json> signatures) {
  Json sigs = Json::array();
  for (auto& s : signatures) sigs.push_back(std::move(s));
  return GoJSON(Json{{"payload", EncodeBase64(payload)}, {"signatures", std::move(sigs)}});
}

}  // namespace vantel::desktop::testing
