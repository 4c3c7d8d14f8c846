#include "desktop/update/build_settings.h"

#include <cstdlib>

#ifndef VANTEL_BUILD_VERSION
#define VANTEL_BUILD_VERSION "1.0.0-beta.10"
#endif
#ifndef VANTEL_UPDATE_KEYS
#define VANTEL_UPDATE_KEYS ""
#endif
#ifndef VANTEL_UPDATE_MANIFEST_URL
#define VANTEL_UPDATE_MANIFEST_URL "https://downloads.vantel.app/manifest.json"
#endif
#ifndef VANTEL_DOWNLOAD_SITE
#define VANTEL_DOWNLOAD_SITE "https://downloads.vantel.app/"
#endif

namespace vantel::desktop {

std::string_view BuildVersion() { return VANTEL_BUILD_VERSION; }
std::string_view TrustedSigningKeys() { return VANTEL_UPDATE_KEYS; }
std::string_view BuiltInManifestURL() { return VANTEL_UPDATE_MANIFEST_URL; }
std::string_view DownloadSite() { return VANTEL_DOWNLOAD_SITE; }

std::string_view TestStartMode() {
#if defined(VANTEL_UPDATE_TEST_HOOKS)
  // "<version>:<mode>", so that only the named one of two test builds obeys it.
  const char* env = std::getenv("VANTEL_TEST_UPDATE_START");
  const std::string_view text = env != nullptr ? env : "";
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || text.substr(0, colon) != BuildVersion()) return "";
  return text.substr(colon + 1);
#else
  return "";
#endif
}

}  // namespace vantel::desktop
