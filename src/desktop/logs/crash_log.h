// The crash log: at start-up "crash.log" in the configuration folder gets a two-line header
// (the version line and the start time) and receives the report of a fatal error of this run;
// the crashed log of the previous run is kept as "crash-previous.log" first.
//
// - startCrashLog runs once, on the UI thread, before other tasks start; it installs the fatal
//   report (handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and std::terminate), which
//   keeps its own descriptor of crash.log for the rest of the process.
// - The other functions only read and may run on any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/logs/version_line.h"

namespace vantel::desktop {

inline constexpr std::size_t kMaxCrashReport = 65'536;  // bytes of crash-previous.log shown
inline constexpr std::string_view kCrashReportCut =
    "\n[report cut here; the whole file is in the configuration folder]";

// Moves a crashed crash.log (more than two line feeds) to crash-previous.log, starts a new
// crash.log with the header and routes the fatal report into it. True when this call moved a
// report. When the move fails the crashed log stays where it is and this run has no crash log,
// so the next start tries again; any other failure also leaves the run without a crash log.
bool startCrashLog(const std::filesystem::path& configFolder);

// crash-previous.log, cut to kMaxCrashReport bytes followed by kCrashReportCut when longer;
// nothing when the folder is empty or the file cannot be read (an empty file is a report).
[[nodiscard]] std::optional<std::string> readCrashReport(const std::filesystem::path& configFolder);

// What Copy diagnostics puts on the clipboard: the system information text and, unless the
// folder is empty, the last crash report or "Last crash report: none".
[[nodiscard]] std::string diagnostics(const std::filesystem::path& configFolder,
                                      const std::vector<std::string>& engines,
                                      std::string_view updates);

}  // namespace vantel::desktop
