// Credential-free, one-line, bounded texts for the diagnostics log. Stateless and safe to call
// from any thread; the redaction patterns are compiled once and shared read-only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantel::desktop::applog {

inline constexpr std::size_t kMaxMessage = 512;  // bytes kept before "..."
inline constexpr std::size_t kMaxField = 64;     // bytes of a short field

// `text` trimmed, with URL user information, HTTP credentials, key=value secrets and known
// token shapes replaced by "[redacted]", invalid UTF-8 as U+FFFD, each run of spaces and control
// characters as one space, and cut to kMaxMessage bytes plus "..." (at most 515 bytes).
[[nodiscard]] std::string SanitizeMessage(std::string_view text);

// A short field (category, action, engine, provider): trimmed, without control characters,
// invalid UTF-8 as U+FFFD, cut to kMaxField bytes at a character boundary.
[[nodiscard]] std::string sanitizeField(std::string_view text);

}  // namespace vantel::desktop::applog
