// The cryptography of the encrypted secrets file: Argon2id key derivation (libargon2, 4 lanes),
// XChaCha20-Poly1305 sealing (libsodium), the secure random source and standard base64.
// Internal to the stores.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantel::store::detail {

inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kNonceBytes = 24;
inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kTagBytes = 16;

// Argon2id cost: 3 passes over 65,536 KiB (64 MiB) in 4 lanes.
inline constexpr unsigned kArgonPasses = 3;
inline constexpr unsigned kArgonMemoryKiB = 65536;
inline constexpr unsigned kArgonLanes = 4;

// The fixed first part of the associated data; the file's salt follows it. Never change it:
// every file ever written is bound to these bytes.
inline constexpr std::string_view kAssociatedLabel = "vantel secrets file v1";
static_assert(kAssociatedLabel.size() == 22);

// A derived key; its bytes are wiped when it goes.
class SecretKey {
 public:
  SecretKey() = default;
  SecretKey(const SecretKey&) = default;
  SecretKey& operator=(const SecretKey&) = default;
  ~SecretKey();
  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }
  static constexpr std::size_t size() { return kKeyBytes; }

 private:
  std::array<unsigned char, kKeyBytes> bytes_{};
};

// `n` bytes from the kernel's secure random source, or its error.
[[nodiscard]] Result<std::string> randomBytes(std::size_t n);

// Argon2id of the passphrase's bytes with `salt` (any length libargon2 accepts) at the file's
// cost. Takes about 64 MiB and runs in the calling thread (and libargon2's lane threads).
[[nodiscard]] Result<SecretKey> deriveKey(std::string_view passphrase, std::string_view salt);

// Ciphertext followed by its 16-byte tag. `nonce` has kNonceBytes bytes; the associated data
// is kAssociatedLabel followed by `salt`.
[[nodiscard]] std::string seal(const SecretKey& key, std::string_view nonce, std::string_view salt,
                               std::string_view plaintext);

// The plaintext, or nothing when the data does not authenticate under key, nonce and salt.
[[nodiscard]] std::optional<std::string> unseal(const SecretKey& key, std::string_view nonce,
                                                std::string_view salt, std::string_view sealed);

// Standard base64 with padding.
[[nodiscard]] std::string base64Encode(std::string_view bytes);
// The bytes, or nothing for text that is not padded standard base64.
[[nodiscard]] std::optional<std::string> base64Decode(std::string_view text);

}  // namespace vantel::store::detail
