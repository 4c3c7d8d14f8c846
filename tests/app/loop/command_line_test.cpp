/*
 * Checks command-line handling at two levels: the parser called in-process on argument lists, and
 * child processes judged by exit status and standard error. Each child writes its standard error
 * into a pipe, which the parent reads to the end before it waits for the child. Most children
 * execute the built program; one calls runProgram directly, so that a broken pattern table can be
 * handed to it. The display variables are removed for the children, so the results do not depend
 * on a desktop session, and temporary folders show whether a run left anything behind.
 */
#include "app/loop/command_line.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/loop/program.h"
#include "app/loop/startup.h"
#include "support/test_env.h"
#include "support/test_paths.h"

namespace vantel::app {
namespace {

using Outcome = ParsedCommandLine::Outcome;

TEST(CommandLine, ParsesFlagsUntilTheFirstPositional) {
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
    bool demo;
    std::vector<std::string> positional;
    std::string smoke_out;
  };
  // Parsing stops at the first positional, so {"a", "-demo"} keeps "-demo" as an argument and
  // leaves demo false. A "--" ends the flags and is itself dropped, which lets "-odd" through as a
  // positional.
  const Case cases[] = {
      {{}, Outcome::kRun, false, {}, ""},
      {{"-demo"}, Outcome::kRun, true, {}, ""},
      {{"--demo"}, Outcome::kRun, true, {}, ""},
      {{"-demo=false", "x.sqlite"}, Outcome::kRun, false, {"x.sqlite"}, ""},
      {{"postgres://u@h/db"}, Outcome::kRun, false, {"postgres://u@h/db"}, ""},
      {{"-smoke-out", "a b.png"}, Outcome::kRun, false, {}, "a b.png"},
      {{"-smoke-out=-x.png", "--", "-odd"}, Outcome::kRun, false, {"-odd"}, "-x.png"},
      {{"a", "-demo"}, Outcome::kRun, false, {"a", "-demo"}, ""},
      {{"-nope"}, Outcome::kFlagError, false, {}, ""},
      {{"-smoke-out"}, Outcome::kFlagError, false, {}, ""},
      {{"-demo=maybe"}, Outcome::kFlagError, false, {}, ""},
      {{"-h"}, Outcome::kHelp, false, {}, ""},
      {{"--help"}, Outcome::kHelp, false, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.outcome, c.outcome);
    // For help and flag errors only the outcome is compared; the remaining columns of those cases
    // are fillers.
    if (c.outcome != Outcome::kRun) continue;
    EXPECT_EQ(parsed.flags.demo, c.demo);
    EXPECT_EQ(parsed.flags.args, c.positional);
    EXPECT_EQ(parsed.flags.smoke_out, c.smoke_out);
  }
  EXPECT_EQ(ParseCommandLine({"-bogus"}).error, "flag provided but not defined: -bogus");
}

// How a child ended: its exit code, or -1 when it did not exit normally, which matches no expected
// status, and all it wrote to standard error.
struct Exit {
  int status;
  std::string err;
};

// Runs the real executable with `env` added to (or, with an empty value, removed from) its
// environment.
Exit RunVantel(const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env = {}) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    for (const auto& [k, v] : env)
      v.empty() ? unsetenv(k.c_str()) : setenv(k.c_str(), v.c_str(), 1);
    // The argument array starts with the program's own path and must end with a null pointer for
    // execv. The const_casts only satisfy its signature.
    std::vector<char*> argv{const_cast<char*>(VANTEL_EXE)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VANTEL_EXE, argv.data());
    // Reached only when execv fails. _exit leaves without running the test process's exit handlers
    // or flushing its copied buffers, and 127 differs from every status the tests expect.
    _exit(127);
  }
  // The parent must drop its own write end, or read would never report the end of the pipe and the
  // loop below would hang.
  close(fds[1]);
  std::string err;
  char buf[512];
  // Reading to the end comes before waitpid: a child that fills the pipe blocks until someone
  // reads it, and waiting first would then deadlock.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

TEST(CommandLine, ExitStatusOfTheExecutable) {
  const std::string usage = std::string(kUsage) + "\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errStart;  // standard error starts with it
  };
  const Case cases[] = {
      {{"a", "b"}, 1, usage},
      {{"-demo", "x"}, 1, usage},
      {{"-nosuch"}, 2, "flag provided but not defined: -nosuch\nUsage of vantel:\n"},
      {{"-smoke-out"}, 2, "flag needs an argument: -smoke-out\nUsage of vantel:\n"},
      {{"-h"}, 0, "Usage of vantel:\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Exit e = RunVantel(c.args, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(e.status, c.status);
    EXPECT_TRUE(e.err.starts_with(c.errStart)) << e.err;
    // Status 1 must give the usage line and nothing more, so a missing-display error after it
    // would fail the test. The other cases print the flag list, recognised by one flag's
    // description.
    if (c.status == 1) {
      EXPECT_EQ(e.err, usage);  // no window was tried
    } else {
      EXPECT_NE(e.err.find("render the native window until Ready"), std::string::npos);
    }
  }
}

TEST(CommandLine, DemoWithoutADisplayLeavesNoFolder) {
  testing::TempDir tmp;
  Exit e = RunVantel({"-demo"}, {{"DISPLAY", ""},
                                 {"WAYLAND_DISPLAY", ""},
                                 {"TMPDIR", tmp.path().string()},
                                 {"XDG_CONFIG_HOME", (tmp / "config").string()}});
  EXPECT_EQ(e.status, 1);
  EXPECT_TRUE(e.err.ends_with(std::string(kNoWindow) + "\n")) << e.err;
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// A start-up pattern that does not compile stops the process before anything else runs: status
// 1, the pattern's error alone on standard error, and no demo folder made.
TEST(CommandLine, ABrokenStartupPatternStopsTheProgramAtStart) {
  using namespace std::string_view_literals;
  // A copy of the built-in table, so that one entry can be broken while the rest stay as they are.
  std::vector<std::string_view> patterns(store::startupPatterns().begin(),
                                         store::startupPatterns().end());
  // The bracket expression is never closed, so this cannot compile. The view refers to a literal,
  // which outlives the vector.
  patterns[2] = "^[A-Za-z0-9(/$"sv;
  testing::TempDir tmp;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    setenv("TMPDIR", tmp.path().c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // The program runs inside the forked child, so its environment changes and any state it builds
    // are gone when it exits, and the test process stays unaffected.
    _exit(runProgram({"-demo"}, patterns));
  }
  close(fds[1]);
  std::string err;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(err.starts_with("start-up pattern \"^[A-Za-z0-9(/$\" does not compile: ")) << err;
  EXPECT_EQ(err.find(kNoWindow), std::string::npos) << err;
  // Exactly one newline means the pattern's error is the only line printed.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

  EXPECT_TRUE(store::buildStartupTables());  // the built-in table compiles
}

}  // namespace
}  // namespace vantel::app
