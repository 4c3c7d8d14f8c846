/*
 * Checks Ed25519 signatures over a base64 payload and returns the decoded bytes once one passes
 * under a trusted key. OpenEnvelope decodes the outer JSON, then the payload, and hands each
 * signature to Passes, which tests encoding, length and trust before verifying. The string that
 * was verified is the one returned, so nothing is decoded twice. ParseKeys produces key lists in
 * the form Trusted compares.
 */
#include "desktop/update/signed_envelope.h"

#include <sodium.h>

#include <fmt/format.h>

#include <cstdlib>

#include "base/json.h"
#include "base/text.h"

namespace vantel::desktop {
namespace {

void EnsureSodium() {
  // A static local is initialised once, even when threads race for it, so callers may call this
  // freely. sodium_init gives 1 when already initialised, hence the test for negative values.
  static const bool ready = [] {
    // sodium_init only fails when the system gives it no randomness; nothing here works then.
    if (sodium_init() < 0) std::abort();
    return true;
  }();
  (void)ready;
}

// The result is a view into s, not a copy. For " ab " first is 1 and last is 2, giving length 2;
// text of only white space gives an empty view.
std::string_view Trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  std::size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  std::size_t last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

// Both members are still base64 text; Passes decodes them.
struct EnvelopeSignature {
  std::string key;
  std::string sig;
};

struct Envelope {
  std::string payload;
  std::vector<EnvelopeSignature> signatures;
};

// A JSON member that must be a string when present; null counts as absent (as in Go).
Status ReadString(const Json& object, const char* name, std::string& out) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return Ok();
  if (!it->is_string()) return Fail(fmt::format("member {} is not a string", Quote(name)));
  out = it->get<std::string>();
  return Ok();
}

// An entry of the wrong JSON type fails the whole envelope, while a well-formed entry with a bad
// key or signature is only skipped later by Passes.
Result<Envelope> DecodeEnvelope(std::string_view data) {
  Json doc;
  try {
    doc = Json::parse(data.begin(), data.end());
  } catch (const Json::exception& e) {
    return Fail(e.what());
  }
  if (!doc.is_object()) return Fail("the envelope is not a JSON object");
  Envelope env;
  VANTEL_TRY_STATUS(ReadString(doc, "payload", env.payload));
  auto sigs = doc.find("signatures");
  // Without signatures the list stays empty, and OpenEnvelope then reports the missing signature.
  if (sigs == doc.end() || sigs->is_null()) return env;
  if (!sigs->is_array()) return Fail("member \"signatures\" is not an array");
  for (const Json& item : *sigs) {
    // A null entry becomes an empty signature; its key decodes to zero bytes and fails the length
    // test in Passes.
    if (item.is_null()) {
      env.signatures.emplace_back();
      continue;
    }
    if (!item.is_object()) return Fail("a signature is not a JSON object");
    EnvelopeSignature sig;
    VANTEL_TRY_STATUS(ReadString(item, "key", sig.key));
    VANTEL_TRY_STATUS(ReadString(item, "sig", sig.sig));
    env.signatures.push_back(std::move(sig));
  }
  return env;
}

// Reads t.size() bytes from key without checking its length, so the caller must pass a key of 32
// bytes, as Passes does.
bool Trusted(std::string_view key, std::span<const PublicKey> trusted) {
  bool found = false;
  for (const PublicKey& t : trusted) {
    // Every trusted key is compared, so the time taken does not tell which one matched.
    if (sodium_memcmp(t.data(), key.data(), t.size()) == 0) found = true;
  }
  return found;
}

bool Passes(const EnvelopeSignature& s, std::string_view payload,
            std::span<const PublicKey> trusted) {
  auto key = DecodeBase64(s.key);
  auto sig = DecodeBase64(s.sig);
  if (!key || !sig || key->size() != crypto_sign_PUBLICKEYBYTES) return false;
  if (!Trusted(*key, trusted)) return false;
  // The verify call takes no signature length and reads crypto_sign_BYTES bytes, so a shorter
  // signature must be stopped here.
  if (sig->size() != crypto_sign_BYTES) return false;
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig->data()),
                                     reinterpret_cast<const unsigned char*>(payload.data()),
                                     payload.size(),
                                     reinterpret_cast<const unsigned char*>(key->data())) == 0;
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  EnsureSodium();
  // Four characters give three bytes, and the extra 3 covers an incomplete group and keeps the
  // buffer non-empty. A 44-character key gets 36 bytes of room, and len then reports 32.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), "\r\n", &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success, so trailing text is caught only by this comparison.
  if (end != text.data() + text.size()) return std::nullopt;
  out.resize(len);
  return out;
}

std::string EncodeBase64(std::string_view bytes) {
  EnsureSodium();
  // The length macro counts the terminating NUL: three bytes need 5 here, of which 4 remain.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

Result<std::vector<PublicKey>> ParseKeys(std::string_view text) {
  std::vector<PublicKey> keys;
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view piece = Trim(text.substr(0, comma));
    // piece still points into the caller's characters, so moving text on does not disturb it. In
    // "A, ,B" the middle piece trims to nothing and is skipped.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (piece.empty()) continue;
    auto bytes = DecodeBase64(piece);
    // The length must be exact, since the copy below fills a fixed array of 32 bytes.
    if (!bytes || bytes->size() != 32) {
      return Fail(fmt::format("public key {} is not a base64 Ed25519 key", Quote(piece)));
    }
    PublicKey key;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    keys.push_back(key);
  }
  return keys;
}

Result<std::string> OpenEnvelope(std::string_view data, std::span<const PublicKey> trusted,
                                 std::string_view noun) {
  EnsureSodium();
  auto env = DecodeEnvelope(data);
  if (!env) return Fail(Error::Wrap(fmt::format("{} is not valid JSON", noun), env.error()));
  auto payload = DecodeBase64(env->payload);
  if (!payload) return Fail(fmt::format("{} payload is not base64", noun));
  // One passing signature is enough, so others may be by unknown keys. An empty signature list or
  // an empty trusted list ends in the failure below.
  for (const EnvelopeSignature& s : env->signatures) {
    if (Passes(s, *payload, trusted)) return std::move(*payload);
  }
  return Fail(fmt::format("{} signature is missing or invalid", noun));
}

}  // namespace vantel::desktop
