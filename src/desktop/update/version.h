// Release versions: MAJOR.MINOR.PATCH or MAJOR.MINOR.PATCH-STAGE.N (STAGE "alpha", "beta" or
// "rc"), every number in canonical decimal within the signed 64-bit range. A version maps to five
// numbers (major, minor, patch, stage order, N) that order versions lexicographically; a version
// without a stage has stage order 3 and N 0, so it orders after all of its prereleases.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantel::desktop {

// major, minor, patch, stage order (0 alpha, 1 beta, 2 rc, 3 none), N.
using VersionNumbers = std::array<std::int64_t, 5>;

// The value of a canonical decimal number (digits only, no sign, no leading zero except "0"
// itself, within the signed 64-bit range); nothing otherwise.
[[nodiscard]] std::optional<std::int64_t> parseNumber(std::string_view text);

// The five numbers of a valid release version; nothing for any other text.
[[nodiscard]] std::optional<VersionNumbers> parseVersion(std::string_view text);

// True when a is a prerelease (has a stage). Callers pass a version that parses.
[[nodiscard]] bool isPrerelease(const VersionNumbers& v);

// True when version a orders after version b. Callers pass only versions that parse; a text
// that does not parse counts as ordering before every valid version.
[[nodiscard]] bool newer(std::string_view a, std::string_view b);

}  // namespace vantel::desktop
