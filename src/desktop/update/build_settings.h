// Build settings of the update code, fixed when the program is built (CMake cache variables
// VANTEL_BUILD_VERSION and VANTEL_UPDATE_KEYS) and read-only at run time.
#pragma once

#include <string_view>

namespace vantel::desktop {

// The running program's version text; one that is not a valid release version marks a
// development build, which never checks for updates.
[[nodiscard]] std::string_view BuildVersion();

// The publisher's Ed25519 public keys, comma-separated standard base64 (see ParseKeys). Empty
// in a build without a signing key.
[[nodiscard]] std::string_view TrustedSigningKeys();

}  // namespace vantel::desktop
