#include "desktop/update/build_settings.h"

#ifndef VANTEL_BUILD_VERSION
#define VANTEL_BUILD_VERSION "1.0.0-beta.10"
#endif
#ifndef VANTEL_UPDATE_KEYS
#define VANTEL_UPDATE_KEYS ""
#endif

namespace vantel::desktop {

std::string_view BuildVersion() { return VANTEL_BUILD_VERSION; }
std::string_view TrustedSigningKeys() { return VANTEL_UPDATE_KEYS; }

}  // namespace vantel::desktop
