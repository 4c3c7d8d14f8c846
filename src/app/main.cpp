// The vantel executable.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"

int main(int argc, char** argv) {
  using vantel::app::ParsedCommandLine;
  std::vector<std::string> args(argv + 1, argv + argc);
  ParsedCommandLine parsed = vantel::app::ParseCommandLine(args);
  switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::kHelp:
      std::fputs(vantel::app::HelpText().c_str(), stdout);
      return 0;
    case ParsedCommandLine::Outcome::kUsageError:
      if (!parsed.error.empty()) std::fprintf(stderr, "%s\n", parsed.error.c_str());
      std::fprintf(stderr, "%.*s\n", static_cast<int>(vantel::app::kUsage.size()),
                   vantel::app::kUsage.data());
      return 1;
    case ParsedCommandLine::Outcome::kRun:
      break;
  }
  return 0;
}
