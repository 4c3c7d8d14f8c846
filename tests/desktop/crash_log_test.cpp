/*
 * Runs a helper program that starts the crash log in a temporary folder and then exits or crashes,
 * and checks the files it leaves behind. Most checks come in pairs of runs: the first fills
 * crash.log, and the next one decides from that file whether to move it to crash-previous.log and
 * reports its decision on standard output. The state passed on between runs is therefore the
 * folder alone. The later tests work in process, on the functions that read the kept report back
 * and build the diagnostics text around it.
 */
#include "desktop/logs/crash_log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "base/context.h"
#include "base/process.h"
#include "support/test_env.h"
#include "support/test_paths.h"

namespace vantel::desktop {
namespace {

namespace fs = std::filesystem;

// What "Updates: " says in a build without an update signing key.
constexpr std::string_view kNoKey =
    "This build has no update signing key, so it does not check for updates.";

using vantel::testing::ReadFile;
using vantel::testing::WriteFile;

// A header as startCrashLog writes it, and nothing after it.
bool IsFreshHeader(const std::string& text) {
  // Built once, on the first call. regex_match must cover the whole text, so a single extra line
  // after "started ..." makes the header count as not fresh.
  static const std::regex kHeader(
      R"(Vantel \S+ (\(built [^)]*\) )?linux/amd64 [^\n]+\nstarted \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\n)");
  return std::regex_match(text, kHeader);
}

// The fields are initialised in the order they stand, so tmp has to come before the paths built
// from it. The folder itself is not created here: a first Start finds none and has to make it.
class CrashLogTest : public ::testing::Test {
 protected:
  vantel::testing::TempDir tmp;
  fs::path dir = tmp / "config" / "vantel";
  fs::path log = dir / "crash.log";
  fs::path previous = dir / "crash-previous.log";

  // Runs the helper, which starts the crash log and ends as `how` says.
  struct Run {
    std::string moved;  // "true" or "false"
    ProcessExit exit;
    std::string err;
  };
  // Blocks until the helper has ended. A separate process is needed because the crashes would
  // otherwise take the test program down too. If the helper cannot be run, the result is empty and
  // moved is "", which matches neither "true" nor "false".
  Run Start(const std::string& how = "exit") {
    ProcessSpec spec;
    spec.argv = {VANTEL_CRASH_HELPER, dir.string(), how};
    auto out = vantel::Run(Context::Background(), spec);
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message());
    if (!out) return {};
    std::string moved = out->out;
    // Drops one line feed only, so further output from the helper would still show up in the
    // comparison.
    if (!moved.empty() && moved.back() == '\n') moved.pop_back();
    return Run{moved, out->exit, out->err};
  }
};

TEST_F(CrashLogTest, SegvIsReportedAndKeptByTheNextStart) {
  Run crashed = Start("segv");
  // There was no earlier log, so the run that crashes has nothing to move itself.
  EXPECT_EQ(crashed.moved, "false");
  EXPECT_EQ(crashed.exit.signal, SIGSEGV);
  std::string report = ReadFile(log);
  EXPECT_NE(report.find("\nfatal error: signal SIGSEGV"), std::string::npos) << report;
  EXPECT_NE(report.find("(failing thread):\n"), std::string::npos) << report;
  EXPECT_NE(crashed.err.find("fatal error: signal SIGSEGV"), std::string::npos);  // and stderr

  Run next = Start();
  EXPECT_EQ(next.moved, "true");
  EXPECT_EQ(ReadFile(previous), report);
  // Finds the end of the second line: the inner find gives the first line feed, the outer one
  // searches from just after it. In "ab\ncd\nx" they are at 2 and 5, so header is 6, the length of
  // both lines with their line feeds.
  std::size_t header = report.find('\n', report.find('\n') + 1) + 1;
  EXPECT_TRUE(IsFreshHeader(report.substr(0, header))) << report;
  EXPECT_TRUE(IsFreshHeader(ReadFile(log))) << ReadFile(log);

  // The log left by the run before holds its two header lines only, so it is not moved and the
  // older report stays in crash-previous.log.
  EXPECT_EQ(Start().moved, "false");  // a clean exit leaves nothing to keep
  EXPECT_EQ(ReadFile(previous), report);
}

TEST_F(CrashLogTest, AbortExceptionAndFpeAreReported) {
  struct Case {
    std::string how;
    int signal;
    std::string says;
  };
  // An uncaught exception ends in std::terminate, so "throw" still dies by SIGABRT, but its report
  // must name the exception and not the signal.
  const Case cases[] = {
      {"abort", SIGABRT, "fatal error: signal SIGABRT"},
      {"throw", SIGABRT, "fatal error: uncaught exception std::runtime_error: helper gave up"},
      {"fpe", SIGFPE, "fatal error: signal SIGFPE"},
  };
  for (const Case& c : cases) {
    Run crashed = Start(c.how);
    EXPECT_EQ(crashed.exit.signal, c.signal) << c.how;
    std::string report = ReadFile(log);
    EXPECT_NE(report.find(c.says), std::string::npos) << report;
    // One report only: the exception's abort does not add a signal report.
    EXPECT_EQ(report.find("fatal error", report.find("fatal error") + 1), std::string::npos);
    // This clean run also prepares the next case: it moves the report away and leaves a fresh log,
    // so reports of different cases do not mix.
    EXPECT_EQ(Start().moved, "true") << c.how;
    EXPECT_EQ(ReadFile(previous), report);
  }
}

// A handler cannot run on the stack that has just overflowed. It needs an alternate stack, which
// sigaltstack sets for one thread at a time, so a worker thread is the harder case here.
TEST_F(CrashLogTest, AStackOverflowOnAWorkerThreadIsReportedWithTheThreadsName) {
  Run crashed = Start("overflow");
  EXPECT_EQ(crashed.exit.signal, SIGSEGV) << crashed.err;
  std::string report = ReadFile(log);
  EXPECT_NE(report.find("fatal error: signal SIGSEGV"), std::string::npos) << report;
  EXPECT_NE(report.find("\"deep worker\" (failing thread):\n"), std::string::npos) << report;
}

// The number of lines decides, not their content: two lines mean a clean exit, anything after the
// second line feed means a crash.
TEST_F(CrashLogTest, WhatCountsAsACrashedLog) {
  EXPECT_EQ(Start().moved, "false");  // first run: no crash.log at all
  EXPECT_TRUE(IsFreshHeader(ReadFile(log)));
  EXPECT_FALSE(fs::exists(previous));

  WriteFile(log, "Vantel old\nstarted earlier\n");  // a clean exit: two lines
  EXPECT_EQ(Start().moved, "false");
  EXPECT_TRUE(IsFreshHeader(ReadFile(log)));
  EXPECT_FALSE(fs::exists(previous));

  WriteFile(log, "Vantel old\nstarted earlier\n\n");  // a third line, even empty
  EXPECT_EQ(Start().moved, "true");
  EXPECT_EQ(ReadFile(previous), "Vantel old\nstarted earlier\n\n");
  // The mask leaves the nine read, write and execute bits, which must come to 0600. The old file
  // has been moved away, so these are the permissions of a log newly created by this run.
  EXPECT_EQ(fs::status(log).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CrashLogTest, AFailedMoveKeepsTheReportForTheNextStart) {
  // A folder that is not empty stands where the report should go, so the rename fails. The call
  // also creates dir, which the WriteFile below needs.
  fs::create_directories(previous / "inside");
  const std::string crashed = "Vantel old\nstarted earlier\nfatal error: boom\n";
  WriteFile(log, crashed);
  EXPECT_EQ(Start().moved, "false");
  EXPECT_EQ(ReadFile(log), crashed);  // not truncated: the run went without a crash log

  // With the obstacle gone, the same report is moved one start later.
  fs::remove_all(previous);
  EXPECT_EQ(Start().moved, "true");
  EXPECT_EQ(ReadFile(previous), crashed);
  EXPECT_TRUE(IsFreshHeader(ReadFile(log)));
}

TEST_F(CrashLogTest, ALinkInPlaceOfTheLogIsLeftAlone) {
  fs::create_directories(dir);
  // Four lines would count as a crashed log if the link were followed, so an unchanged target
  // shows that the link itself was noticed.
  const std::string target = "one\ntwo\nthree\nfour\n";
  WriteFile(tmp / "target", target);
  fs::create_symlink(tmp / "target", log);
  EXPECT_EQ(Start().moved, "false");
  EXPECT_TRUE(fs::is_symlink(log));
  EXPECT_EQ(ReadFile(tmp / "target"), target);
  EXPECT_FALSE(fs::exists(previous));
}

TEST(CrashReportTest, LongReportsAreCut) {
  vantel::testing::TempDir tmp;
  EXPECT_EQ(kCrashReportCut.size(), 65u);
  // A missing report and an empty folder path both give no value, unlike the empty file below,
  // which gives an empty string.
  EXPECT_FALSE(readCrashReport(tmp.path()).has_value());
  EXPECT_FALSE(readCrashReport(fs::path()).has_value());

  WriteFile(tmp / "crash-previous.log", "");
  EXPECT_EQ(readCrashReport(tmp.path()), std::string());

  // Exactly 65,536 bytes is still within the limit, so no cut notice is added.
  std::string exact(65'536, 'r');
  WriteFile(tmp / "crash-previous.log", exact);
  EXPECT_EQ(readCrashReport(tmp.path()), exact);

  std::string big(100'000, 'r');
  big[65'535] = '\xC3';  // a character split by the cut stays split
  big[65'536] = '\xA9';
  WriteFile(tmp / "crash-previous.log", big);
  std::string shown = big.substr(0, 65'536) + std::string(kCrashReportCut);
  EXPECT_EQ(readCrashReport(tmp.path()), shown);

  std::string text = diagnostics(tmp.path(), {}, kNoKey);
  std::string head = systemInfoText({}, kNoKey) + "\nLast crash report (crash-previous.log, saved ";
  ASSERT_TRUE(text.starts_with(head)) << text.substr(0, 300);
  std::string rest = text.substr(head.size());
  // The time takes 20 characters and "):" with its line feed 3 more, so the report begins at 23.
  EXPECT_TRUE(
      std::regex_match(rest.substr(0, 23), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\):\n)")))
      << rest.substr(0, 23);
  EXPECT_EQ(rest.substr(23), shown);
}

TEST(CrashReportTest, DiagnosticsWithoutAReport) {
  vantel::testing::TempDir tmp;
  EXPECT_EQ(diagnostics(tmp.path(), {"postgres"}, kNoKey),
            systemInfoText({"postgres"}, kNoKey) + "Last crash report: none\n");
  // Without a folder the crash report line is left out altogether, while a folder without a report
  // says "none".
  EXPECT_EQ(diagnostics(fs::path(), {}, kNoKey), systemInfoText({}, kNoKey));
}

TEST(SystemInfoTest, Lines) {
  std::string none = systemInfoText({}, kNoKey);
  EXPECT_TRUE(none.starts_with(versionLine() + "\nUpdates: " + std::string(kNoKey) + "\n"));
  EXPECT_TRUE(none.ends_with("\nOpen connections: none\n")) << none;
  EXPECT_TRUE(systemInfoText({"postgres", "sqlite"}, kNoKey)
                  .ends_with("\nOpen connections: postgres, sqlite\n"));
  // An empty reason means that update checks are on. Other text is shown as it stands.
  EXPECT_NE(systemInfoText({}, "").find("\nUpdates: signed update checks are on in this build\n"),
            std::string::npos);
  EXPECT_NE(systemInfoText({}, "the update manifest address \"http://x\" is not https")
                .find("\nUpdates: the update manifest address \"http://x\" is not https\n"),
            std::string::npos);
}

TEST(SystemInfoTest, VersionLine) {
  EXPECT_EQ(formatVersionLine("1.2.3", "", "linux/amd64", "g++ 12.2.0"),
            "Vantel 1.2.3 linux/amd64 g++ 12.2.0");
  EXPECT_EQ(formatVersionLine("1.2.3", "2026-12-01", "linux/amd64", "g++ 12.2.0"),
            "Vantel 1.2.3 (built 2026-12-01) linux/amd64 g++ 12.2.0");
  // A dot does not match a line feed in this regex syntax, so this also shows that the version is
  // one line.
  EXPECT_TRUE(
      std::regex_match(versionLine(), std::regex(R"(Vantel \S+ (\(built .*\) )?linux/amd64 .+)")));
}

}  // namespace
}  // namespace vantel::desktop
