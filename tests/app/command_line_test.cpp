/*
 * Checks command-line parsing twice: in-process through a table of argument lists, and through the
 * built executable, whose exit status and standard error are read back. The table covers one-dash
 * and two-dash flags, values given with = or as the next argument, and the -- separator. The
 * process helper forks, sends the child's error stream into a pipe and drains it before collecting
 * the status.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vantel::app {
namespace {

using Outcome = ParsedCommandLine::Outcome;

struct Case {
  std::vector<std::string> args;
  Outcome outcome;
  bool demo;
  std::string target;
  std::string smoke_out;
};

TEST(CommandLine, ParsesFlagsAndOnePositional) {
  const Case cases[] = {
      {{}, Outcome::kRun, false, "", ""},
      {{"-demo"}, Outcome::kRun, true, "", ""},
      {{"--demo"}, Outcome::kRun, true, "", ""},
      {{"-demo=false", "x.sqlite"}, Outcome::kRun, false, "x.sqlite", ""},
      {{"postgres://u@h/db"}, Outcome::kRun, false, "postgres://u@h/db", ""},
      {{"-smoke-out", "a b.png"}, Outcome::kRun, false, "", "a b.png"},
      {{"-smoke-out=-x.png", "--", "-odd"}, Outcome::kRun, false, "-odd", "-x.png"},
      {{"a", "b"}, Outcome::kUsageError, false, "", ""},
      {{"-demo", "x"}, Outcome::kUsageError, true, "", ""},
      {{"a", "-demo"}, Outcome::kUsageError, false, "", ""},
      {{"-nope"}, Outcome::kUsageError, false, "", ""},
      {{"-smoke-out"}, Outcome::kUsageError, false, "", ""},
      {{"-h"}, Outcome::kHelp, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.outcome, c.outcome);
    // For help and usage errors just the outcome counts, so the flag columns of those rows are not
    // compared.
    if (c.outcome != Outcome::kRun) continue;
    EXPECT_EQ(parsed.flags.demo, c.demo);
    EXPECT_EQ(parsed.flags.target, c.target);
    // An empty target in the table stands for no positional argument.
    EXPECT_EQ(parsed.flags.has_target, !c.target.empty());
    EXPECT_EQ(parsed.flags.smoke_out, c.smoke_out);
  }
}

TEST(CommandLine, UnknownFlagNamesItself) {
  EXPECT_EQ(ParseCommandLine({"-bogus"}).error, "flag provided but not defined: -bogus");
}

// Runs the real executable and returns its exit status and standard error.
std::pair<int, std::string> RunVantel(const std::vector<std::string>& args) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    std::vector<char*> argv{const_cast<char*>(VANTEL_EXE)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VANTEL_EXE, argv.data());
    // Reached only if execv fails; _exit keeps the forked copy from going on with the test
    // program's own exit work.
    _exit(127);
  }
  // The parent must drop its write end, or the read loop below would never see end of file.
  close(fds[1]);
  std::string err;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and is reported as -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

TEST(CommandLine, ExecutablePrintsUsageAndExitsOne) {
  for (const auto& args : {std::vector<std::string>{"a", "b"}, {"-demo", "x"}}) {
    auto [status, err] = RunVantel(args);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, std::string(kUsage) + "\n");
  }
  EXPECT_EQ(RunVantel({}).first, 0);
}

}  // namespace
}  // namespace vantel::app
