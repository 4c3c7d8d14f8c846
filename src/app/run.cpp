// run: the command line into runOptions.
#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/startup.h"

namespace vantel::app {

Status run(const std::vector<std::string>& args) {
  ParsedCommandLine parsed = ParseCommandLine(args);
  if (parsed.outcome != ParsedCommandLine::Outcome::kRun) {
    bool help = parsed.outcome == ParsedCommandLine::Outcome::kHelp;
    if (!help) std::fprintf(stderr, "%s\n", parsed.error.c_str());
    std::fputs(FlagList().c_str(), stderr);
    std::exit(help ? 0 : 2);
  }
  // The release walk-through drives the hooks of runOptions; it is not part of this build.
  if (!parsed.flags.check_out.empty()) return Fail("release check is not available in this build");
  runOptions options;
  options.commandLine = args;
  options.args = std::move(parsed.flags.args);
  options.demo = parsed.flags.demo;
  options.smokeOut = std::move(parsed.flags.smoke_out);
  return runWithOptions(options);
}

}  // namespace vantel::app
