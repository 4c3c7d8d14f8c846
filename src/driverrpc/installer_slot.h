// The process-wide engine plug-in installer: unset until the updater configures engine
// downloads; an engine whose program is absent installs through it, or fails while it is unset.
#pragma once

#include <memory>

#include "driverrpc/installer.h"

namespace vantel::rpc {

// The installer, or null while engine downloads are not configured. Any thread.
[[nodiscard]] std::shared_ptr<Installer> engineInstaller();
// Sets (or, with null, clears) the installer. Any thread.
void setEngineInstaller(std::shared_ptr<Installer> installer);

}  // namespace vantel::rpc
