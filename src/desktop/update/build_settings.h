// Build settings of the update code, fixed when the program is built (CMake cache variables
// VANTEL_BUILD_VERSION, VANTEL_UPDATE_KEYS, VANTEL_UPDATE_MANIFEST_URL and
// VANTEL_DOWNLOAD_SITE) and read-only at run time. Test programs compile build_settings.cpp
// again with their own values, so that the shipped program never trusts a test key.
#pragma once

#include <string_view>

namespace vantel::desktop {

// The running program's version text; one that is not a valid release version marks a
// development build, which never checks for updates.
[[nodiscard]] std::string_view BuildVersion();

// The publisher's Ed25519 public keys, comma-separated standard base64 (see ParseKeys). Empty
// in a build without a signing key.
[[nodiscard]] std::string_view TrustedSigningKeys();

// The built-in update manifest address (https, path "/manifest.json").
[[nodiscard]] std::string_view BuiltInManifestURL();

// The publisher's download site, named where an update cannot be installed automatically.
[[nodiscard]] std::string_view DownloadSite();

// Test builds only: what VANTEL_TEST_UPDATE_START ("<version>:<mode>") asks of the start-up
// confirmation of the build of that version ("exit": end with status 3 before confirming;
// "never": never confirm). Always empty in the shipped program, which never reads the variable.
[[nodiscard]] std::string_view TestStartMode();

}  // namespace vantel::desktop
