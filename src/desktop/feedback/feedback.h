// The feedback report: the Markdown a user copies or opens as a prefilled new-issue page of the
// project's GitHub repository, and the diagnostics text the agent reads. Nothing here sends
// anything; every function is pure apart from reading the environment, the diagnostics log and
// the crash report, and may run on any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/logs/diagnostics_log.h"

namespace vantel::desktop::feedback {

// The issue tracker's site; the success notices name its host.
inline constexpr std::string_view kTrackerSite = "https://github.com";
inline constexpr std::string_view kTrackerHost = "github.com";
inline constexpr std::string_view kOS = "linux/amd64";

inline constexpr std::size_t kMaxIssueURL = 7000;  // characters of a new-issue address
inline constexpr std::string_view kCutNote =
    "\n\n*(Full diagnostics were copied to your clipboard — paste them here if needed.)*";

inline constexpr std::size_t kMaxCrashExcerptLines = 24;
inline constexpr std::size_t kMaxCrashExcerptBytes = 2048;
inline constexpr std::string_view kCrashExcerptClipped = "[crash report excerpt clipped]";

// An owner/name of letters, digits, ".", "_" and "-", each part starting with a letter or digit,
// without "..", after trimming white space.
[[nodiscard]] bool validGitHubRepo(std::string_view repo);

// VANTEL_FEEDBACK_REPO when set (valid or nothing: an invalid value never falls back), else the
// built-in repository when valid, else empty.
[[nodiscard]] std::string configuredFeedbackRepo();

// The description and the chosen sections (Environment, Recent diagnostic log, Last crash
// report) whose texts are not blank. Kind and title do not enter it.
[[nodiscard]] std::string buildFeedbackMarkdown(std::string_view kind, std::string_view title,
                                                std::string_view description, bool includeSystem,
                                                bool includeLogs, bool includeCrash,
                                                std::string_view systemInfo,
                                                std::string_view diagnostics,
                                                std::string_view crash);

// The report as previewed and copied: "# <title>" and a blank line before the body when the
// trimmed title is not empty.
[[nodiscard]] std::string reportWithTitle(std::string_view title, std::string_view body);

struct IssueURL {
  std::string url;   // empty for an invalid repository
  bool cut = false;  // the diagnostics were shortened to fit kMaxIssueURL
};

// The new-issue address with the form fields in ascending key order. Past kMaxIssueURL the
// diagnostics are cut at the longest prefix that fits (never inside a UTF-8 character) and end
// with kCutNote; title and description are never cut.
[[nodiscard]] IssueURL buildGitHubIssueURL(std::string_view repo,
                                           const std::vector<std::string>& engines,
                                           std::string_view diagnostics, std::string_view kind,
                                           std::string_view title, std::string_view description,
                                           bool includeSystem);

// Form encoding of one value: letters, digits, "-", "_", "." and "~" kept, a space as "+",
// every other byte as "%XX".
void appendFormEscaped(std::string& out, std::string_view value);

// The agent's diagnostics: the system information, the recent entries of `log` (none when it is
// null) and, unless `configFolder` is empty, a sanitised excerpt of the last crash report.
[[nodiscard]] std::string agentDiagnosticsSnapshot(const std::filesystem::path& configFolder,
                                                   const std::vector<std::string>& engines,
                                                   applog::Log* log, int count);

// At most kMaxCrashExcerptLines sanitised, non-empty lines of `report`, each ended by a line
// feed, while fewer than kMaxCrashExcerptBytes were added; kCrashExcerptClipped past that.
[[nodiscard]] std::string crashExcerpt(std::string_view report);

}  // namespace vantel::desktop::feedback
