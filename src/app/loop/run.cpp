// run: the command line into runOptions.
#include <cstdio>
#include <cstdlib>

#include "app/loop/command_line.h"
#include "app/loop/desktop_calls.h"
#include "app/loop/startup.h"
#include "app/loop/termination.h"

namespace vantel::app {

Status run(const std::vector<std::string>& args) {
  watchTermination();
  ParsedCommandLine parsed = ParseCommandLine(args);
  // Help and a bad command line end the process here through `std::exit`, so the caller gets no
  // `Status` for them. Both print the flag list to standard error; help exits with 0, a bad
  // command line prints its error first and exits with 2.
  if (parsed.outcome != ParsedCommandLine::Outcome::kRun) {
    bool help = parsed.outcome == ParsedCommandLine::Outcome::kHelp;
    if (!help) std::fprintf(stderr, "%s\n", parsed.error.c_str());
    std::fputs(FlagList().c_str(), stderr);
    std::exit(help ? 0 : 2);
  }
  runOptions options;
  options.commandLine = args;
  options.args = std::move(parsed.flags.args);
  options.demo = parsed.flags.demo;
  options.smokeOut = std::move(parsed.flags.smoke_out);
  // Only `args` and `smoke_out` were moved out above, so `check_out` is still intact here.
  if (parsed.flags.check_out.empty()) return runWithOptions(options);
  // The release walk-through drives the run through its three hooks.
  return runReleaseCheck(options, parsed.flags.check_out);
}

}  // namespace vantel::app
