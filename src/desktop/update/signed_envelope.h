// The signed envelope that wraps a published manifest: {"payload": base64 of the manifest's JSON
// bytes, "signatures": [{"key": base64 Ed25519 public key, "sig": base64 signature}]}. A
// signature covers the payload bytes exactly as they come out of the base64 decoding, never a
// re-encoding. The program only reads envelopes.
//
// The same envelope carries the update manifest and the engines manifest; `noun` names which
// one in the messages ("manifest", "engines manifest").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantel::desktop {

using PublicKey = std::array<std::uint8_t, 32>;  // an Ed25519 public key

// Standard base64 (RFC 4648 alphabet, padded) decoded; nothing when the text is not that.
// Line breaks are skipped, as the Go decoder the publisher's tools use does.
[[nodiscard]] std::optional<std::string> DecodeBase64(std::string_view text);
// Standard padded base64 of bytes (for tests and tools that build envelopes).
[[nodiscard]] std::string EncodeBase64(std::string_view bytes);

// The keys of a comma-separated list of base64 Ed25519 public keys, in the order of the text;
// white space around each piece and empty pieces are skipped. A piece that is not base64 of
// exactly 32 bytes fails the whole parse with "public key %q is not a base64 Ed25519 key". A
// text with no key gives an empty list (a build without a signing key).
[[nodiscard]] Result<std::vector<PublicKey>> ParseKeys(std::string_view text);

// The payload bytes of an envelope whose first passing signature is by one of `trusted`.
// Signatures are tried in array order; one whose key or sig is not base64, whose key is not 32
// bytes or not trusted (compared in constant time), or that does not verify as plain Ed25519
// over the payload, is skipped. Failures: "<noun> is not valid JSON: %w", "<noun> payload is not
// base64", "<noun> signature is missing or invalid".
[[nodiscard]] Result<std::string> OpenEnvelope(std::string_view data,
                                               std::span<const PublicKey> trusted,
                                               std::string_view noun);

}  // namespace vantel::desktop
