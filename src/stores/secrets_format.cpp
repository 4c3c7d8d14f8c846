/*
 * Converts between the bytes of the encrypted file and the values the store works with, in two
 * layers. decodeSealed and encodeSealed handle the outer record, whose binary members travel as
 * base64; decodeSecretMap and encodeSecretMap handle the plaintext inside it. Neither layer
 * encrypts or touches the disk, and bad input comes back as nothing rather than as an exception.
 */
#include "stores/secrets_format.h"

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "stores/secrets_crypto.h"

namespace vantel::store::detail {
namespace {

using json = nlohmann::json;

// A base64 text member decoded, "" for a missing or null member, nothing for any other type
// or for text that is not base64.
std::optional<std::string> bytesMember(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::nullopt;
  return base64Decode(it->get_ref<const std::string&>());
}

}  // namespace

std::optional<sealedRecord> decodeSealed(std::string_view text) {
  // With exceptions off, broken JSON yields a discarded value, which is not an object, so the next
  // check refuses it too.
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_number_integer() || *version != 1) return std::nullopt;
  auto salt = bytesMember(doc, "salt");
  auto nonce = bytesMember(doc, "nonce");
  auto data = bytesMember(doc, "data");
  if (!salt || !nonce || !data) return std::nullopt;
  // A missing salt or nonce was decoded as "" and fails here on its length; missing data passes as
  // an empty string.
  if (salt->size() != kSaltBytes || nonce->size() != kNonceBytes) return std::nullopt;
  return sealedRecord{std::move(*salt), std::move(*nonce), std::move(*data)};
}

std::string encodeSealed(const sealedRecord& record) {
  Json doc;
  doc["version"] = 1;
  doc["salt"] = base64Encode(record.salt);
  doc["nonce"] = base64Encode(record.nonce);
  doc["data"] = base64Encode(record.data);
  return GoJSON(doc);
}

std::string encodeSecretMap(const std::map<std::string, std::string>& secrets) {
  // Starting from an object makes an empty map come out as {}; a null would be refused by
  // decodeSecretMap.
  Json doc = Json::object();
  for (const auto& [key, secret] : secrets) doc[key] = secret;  // std::map: sorted order
  return GoJSON(doc);
}

std::optional<std::map<std::string, std::string>> decodeSecretMap(std::string_view text) {
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  std::map<std::string, std::string> secrets;
  for (const auto& [key, value] : doc.items()) {
    if (!value.is_string()) return std::nullopt;
    secrets.emplace(key, value.get<std::string>());
  }
  return secrets;
}

}  // namespace vantel::store::detail
