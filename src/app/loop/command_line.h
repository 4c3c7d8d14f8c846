// The command line of the vantel executable: flags with one or two leading dashes, then the
// positional arguments (at most one is accepted later, by the usage check of start-up).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantel::app {

inline constexpr std::string_view kUsage =
    "usage: vantel [-demo] [project-folder | existing.sqlite | postgres://... | mysql://... | "
    "sqlserver://... | libsql://...]";

struct CommandLine {
  bool demo = false;              // open a disposable sample database
  std::string smoke_out;          // PNG path for the smoke test's screenshot
  std::string check_out;          // folder for the release walk-through's screenshots
  std::vector<std::string> args;  // the positional arguments left after the flags
};

// What parsing decided: run with the flags, print the flag list and exit 0 (-h, -help), or print
// the parser's message and the flag list and exit 2 (unknown flag, missing or bad value).
struct ParsedCommandLine {
  enum class Outcome { kRun, kHelp, kFlagError };
  Outcome outcome = Outcome::kRun;
  CommandLine flags;
  std::string error;  // for kFlagError: the parser's one-line message
};

// Parses argv[1..]: "-name", "--name", "-name=value" or "-name value"; parsing stops at "--"
// or at the first argument that is not a flag.
[[nodiscard]] ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The flag list: a "Usage of vantel:" line, then each flag with its usage text.
[[nodiscard]] std::string FlagList();

}  // namespace vantel::app
