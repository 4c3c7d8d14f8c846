/*
 * Keeps the crash log of this run and that of an earlier crashed run apart, and reads the earlier
 * one back as text. startCrashLog has to move a crashed crash.log away before it opens the file
 * for truncation, since truncating first would destroy the report. readCrashReport and diagnostics
 * look at crash-previous.log, so a crash shows up there once a later start has moved it.
 */
#include "desktop/logs/crash_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/logs/fatal_report.h"
#include "desktop/logs/log_files.h"

namespace vantel::desktop {

namespace fs = std::filesystem;
using logs::OpenMode;

namespace {

// Whether crash.log holds a report: more than the two line feeds of its header. Nothing when
// it cannot be read.
std::optional<bool> holdsReport(const fs::path& path) {
  auto fd = logs::openLogFile(path, OpenMode::kRead);
  if (!fd) return std::nullopt;
  logs::FdReader reader(fd->get(), path);
  char buf[4096];
  // The count carries over from block to block. A header alone gives 2, hence false at the end of
  // the file; the line feed that the fatal report writes before its "thread" line is the third.
  int lineFeeds = 0;
  for (;;) {
    auto got = reader.Read(buf, sizeof buf);
    if (!got) return std::nullopt;
    if (*got == 0) return false;
    for (std::size_t i = 0; i < *got; ++i) {
      if (buf[i] == '\n' && ++lineFeeds > 2) return true;
    }
  }
}

}  // namespace

bool startCrashLog(const fs::path& configFolder) {
  if (!logs::makeFolders(configFolder)) return false;
  const fs::path path = configFolder / "crash.log";
  bool moved = false;
  // A missing crash.log, as on a first start, counts as no report and is simply created below.
  if (holdsReport(path).value_or(false)) {
    const fs::path previous = configFolder / "crash-previous.log";
    // Should the move fail, the report stays in crash.log for the next start to try again;
    // this run goes without a crash log rather than overwrite it.
    if (std::rename(path.c_str(), previous.c_str()) != 0) return false;
    moved = true;
  }
  auto fd = logs::openLogFile(path, OpenMode::kTruncate);
  if (!fd) return moved;
  std::string header = fmt::format("{}\nstarted {}\n", versionLine(),
                                   FormatRFC3339(std::chrono::system_clock::now()));
  if (!logs::writeAll(fd->get(), header, path)) return moved;
  // fd closes its descriptor on return, so the handlers get a duplicate of their own. Both share
  // one open file in append mode, which puts a report after the header.
  int kept = ::fcntl(fd->get(), F_DUPFD_CLOEXEC, 0);
  if (kept >= 0) logs::installFatalReport(kept);
  return moved;
}

std::optional<std::string> readCrashReport(const fs::path& configFolder) {
  if (configFolder.empty()) return std::nullopt;
  const fs::path path = configFolder / "crash-previous.log";
  auto fd = logs::openLogFile(path, OpenMode::kRead);
  if (!fd) return std::nullopt;
  logs::FdReader reader(fd->get(), path);
  // The extra byte tells a file of exactly the limit from a longer one: 65,536 bytes come back
  // whole, while reaching 65,537 means the text is cut.
  std::string report(kMaxCrashReport + 1, '\0');
  std::size_t have = 0;
  while (have < report.size()) {
    auto got = reader.Read(report.data() + have, report.size() - have);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    have += *got;
  }
  if (have > kMaxCrashReport) {
    report.resize(kMaxCrashReport);
    report += kCrashReportCut;
  } else {
    report.resize(have);
  }
  return report;
}

std::string diagnostics(const fs::path& configFolder, const std::vector<std::string>& engines,
                        std::string_view updates) {
  std::string text = systemInfoText(engines, updates);
  if (configFolder.empty()) return text;
  auto report = readCrashReport(configFolder);
  if (!report) return text + "Last crash report: none\n";
  std::string saved;
  struct stat st;
  const fs::path path = configFolder / "crash-previous.log";
  // Renaming a file leaves its modification time alone, so this is when the crashed log was last
  // written, not when it was moved.
  if (::lstat(path.c_str(), &st) == 0) {
    auto mtime = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
    saved = ", saved " + FormatRFC3339(mtime);
  }
  text += fmt::format("\nLast crash report (crash-previous.log{}):\n", saved);
  text += *report;
  return text;
}

}  // namespace vantel::desktop
