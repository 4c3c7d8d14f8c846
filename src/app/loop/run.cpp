// run: the command line into runOptions.
#include <cstdio>
#include <cstdlib>

#include "app/desktop/release_check.h"
#include "app/loop/command_line.h"
#include "app/loop/startup.h"
#include "app/loop/termination.h"

namespace vantel::app {

Status run(const std::vector<std::string>& args) {
  watchTermination();
  ParsedCommandLine parsed = ParseCommandLine(args);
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
  if (parsed.flags.check_out.empty()) return runWithOptions(options);
  // The release walk-through drives the run through its three hooks; a folder or sample
  // database that cannot be made ends the run before any window.
  VANTEL_TRY(std::unique_ptr<releaseCheck> check, newReleaseCheck(parsed.flags.check_out));
  attachReleaseCheck(options, *check);
  Status status = runWithOptions(options);
  if (check->failed) return Fail(*check->failed);
  return status;
}

}  // namespace vantel::app
