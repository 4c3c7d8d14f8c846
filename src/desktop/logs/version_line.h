// The version line and the system information text that head the crash log, Copy diagnostics,
// the feedback report and the agent's diagnostics tool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantel::desktop {

// "Vantel <version>[ (built <date>)] <os>/<arch> <toolchain>" of this build.
[[nodiscard]] std::string versionLine();

// The version line from its parts; an empty build date leaves out the " (built ...)" part.
[[nodiscard]] std::string formatVersionLine(std::string_view version, std::string_view buildDate,
                                            std::string_view platform, std::string_view toolchain);

// The version line, "Updates: ..." and "Open connections: ...", each ended by a line feed.
// `engines` are the engines of the open connection tabs in slot order; `updates` is what the
// updater's `Configured` says (empty: update checks are on).
[[nodiscard]] std::string systemInfoText(const std::vector<std::string>& engines,
                                         std::string_view updates);

}  // namespace vantel::desktop
