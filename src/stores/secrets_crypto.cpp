/*
 * Wraps Argon2id, XChaCha20-Poly1305, getrandom and base64 for callers that hold bytes in strings.
 * deriveKey turns a passphrase and salt into a key; seal and unseal use it with a nonce and that
 * salt, which is authenticated along with the data, so opening needs the same salt and nonce as
 * sealing. Data that unseal or base64Decode rejects gives nothing, while failures of the random
 * source or key derivation carry an error text.
 */
#include "stores/secrets_crypto.h"

#include <argon2.h>
#include <sodium.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "base/assert.h"

namespace vantel::store::detail {
namespace {

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// libsodium's primitives used here need no initialisation, but its base64 and memzero are
// documented to be called after sodium_init; it is cheap and idempotent.
void ensureSodium() {
  static const int ready = sodium_init();
  VANTEL_ASSERT(ready >= 0, "libsodium failed to initialise");
  (void)ready;
}

std::string associatedData(std::string_view salt) {
  std::string ad(kAssociatedLabel);
  ad.append(salt);
  return ad;
}

}  // namespace

SecretKey::~SecretKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

Result<std::string> randomBytes(std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t done = 0; done < n;) {
    // getrandom may deliver fewer bytes than asked, so each round fills from done onwards; a call
    // interrupted by a signal is simply retried.
    const ssize_t got = ::getrandom(out.data() + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("secure random source: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(got);
  }
  return out;
}

Result<SecretKey> deriveKey(std::string_view passphrase, std::string_view salt) {
  SecretKey key;
  // The costs are inputs to the hash: changing one yields another key for the same passphrase and
  // salt, and existing data no longer opens.
  const int rc =
      argon2id_hash_raw(kArgonPasses, kArgonMemoryKiB, kArgonLanes, passphrase.data(),
                        passphrase.size(), salt.data(), salt.size(), key.data(), key.size());
  if (rc != ARGON2_OK) {
    return Fail(std::string("cannot derive the encrypted file's key: ") + argon2_error_message(rc));
  }
  return key;
}

std::string seal(const SecretKey& key, std::string_view nonce, std::string_view salt,
                 std::string_view plaintext) {
  // Repeating a nonce under one key breaks this cipher's protection, so SecretFile::write draws a
  // fresh one each time.
  VANTEL_ASSERT(nonce.size() == kNonceBytes, "the nonce has 24 bytes");
  ensureSodium();
  const std::string ad = associatedData(salt);
  std::string out(plaintext.size() + kTagBytes, '\0');
  unsigned long long length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(out.data()), &length,
                                             bytes(plaintext), plaintext.size(), bytes(ad),
                                             ad.size(), nullptr, bytes(nonce), key.data());
  out.resize(length);
  return out;
}

std::optional<std::string> unseal(const SecretKey& key, std::string_view nonce,
                                  std::string_view salt, std::string_view sealed) {
  VANTEL_ASSERT(nonce.size() == kNonceBytes, "the nonce has 24 bytes");
  ensureSodium();
  // Without this the unsigned subtraction below would wrap for input shorter than a tag; exactly
  // 16 bytes can still open, to an empty plaintext.
  if (sealed.size() < kTagBytes) return std::nullopt;
  const std::string ad = associatedData(salt);
  std::string out(sealed.size() - kTagBytes, '\0');
  unsigned long long length = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(out.data()), &length, nullptr, bytes(sealed),
          sealed.size(), bytes(ad), ad.size(), bytes(nonce), key.data()) != 0) {
    sodium_memzero(out.data(), out.size());
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string base64Encode(std::string_view data) {
  ensureSodium();
  const std::size_t size = sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(size, '\0');
  sodium_bin2base64(out.data(), size, bytes(data), data.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(size - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  ensureSodium();
  // An upper bound: 24 characters reserve 21 bytes, and the extra 3 cover a length that is not a
  // multiple of four.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder can stop at a foreign character and still return 0, so end
  // must also be compared with the end of the text to reject trailing characters.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

}  // namespace vantel::store::detail
