// Where installed engine plug-ins live, and the message for a build that cannot download them.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vantel::rpc {

// `$XDG_CACHE_HOME/vantel/engines`, with `$HOME/.cache` when XDG_CACHE_HOME is unset or empty.
// Fails when neither names an absolute folder.
[[nodiscard]] Result<std::string> DefaultEnginesDir();

// The error for opening a plug-in engine while no installer is configured.
[[nodiscard]] Error DownloadsNotConfigured(std::string_view executable);

}  // namespace vantel::rpc
