// The command line of the vantel executable: flags with a leading dash, then at most one
// positional argument (a project folder, an existing SQLite file or a connection URL).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantel::app {

inline constexpr std::string_view kUsage =
    "usage: vantel [-demo] [project-folder | existing.sqlite | postgres://... | mysql://... | "
    "sqlserver://... | libsql://...]";

struct CommandLine {
  bool demo = false;        // open a disposable sample database
  std::string smoke_out;    // PNG path for the smoke test's screenshot
  std::string check_out;    // folder for the release walk-through's screenshots
  std::string target;       // the optional positional argument
  bool has_target = false;
};

// What parsing decided: run with the flags, print help and exit 0, or print an error and the
// usage text and exit 1.
struct ParsedCommandLine {
  enum class Outcome { kRun, kHelp, kUsageError };
  Outcome outcome = Outcome::kRun;
  CommandLine flags;
  std::string error;  // for kUsageError: a line before the usage text, or empty
};

// Parses argv[1..] as the flag package of the original tool did: "-name", "--name",
// "-name=value" or "-name value"; parsing stops at "--" or at the first non-flag.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The help text: the usage line followed by one line per flag.
std::string HelpText();

}  // namespace vantel::app
