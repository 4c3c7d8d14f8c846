// The bytes of secrets.enc: the outer `sealed` record and the plaintext map inside it.
// Internal to the stores.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantel::store::detail {

// The outer record, with salt, nonce and data already decoded from base64.
struct sealedRecord {
  std::string salt;   // 16 bytes
  std::string nonce;  // 24 bytes
  std::string data;   // ciphertext and its 16-byte tag
};

// The record of a file's bytes: a JSON object with "version" 1, a salt of 16 bytes and a nonce
// of 24 bytes (unknown keys ignored). Nothing for anything else: the caller reports the file as
// damaged or from a newer version.
[[nodiscard]] std::optional<sealedRecord> decodeSealed(std::string_view text);

// {"version":1,"salt":...,"nonce":...,"data":...}, compact, no final newline.
[[nodiscard]] std::string encodeSealed(const sealedRecord& record);

// The secrets as a compact JSON object with its keys in sorted order, in Go's encoding/json
// bytes (text that is not UTF-8 comes out as U+FFFD).
[[nodiscard]] std::string encodeSecretMap(const std::map<std::string, std::string>& secrets);

// The map of a plaintext, or nothing when it is not a JSON object of strings.
[[nodiscard]] std::optional<std::map<std::string, std::string>> decodeSecretMap(
    std::string_view text);

}  // namespace vantel::store::detail
