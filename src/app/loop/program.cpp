/*
 * Prepares the process, then carries one `Status` through the table build and the run, so a
 * failure of either reaches the same error exit.
 */
#include "app/loop/program.h"

#include <cstdio>

#include "app/loop/startup.h"
#include "hob/host/hob_app.h"

namespace vantel::app {

int runProgram(const std::vector<std::string>& args, std::span<const std::string_view> patterns) {
  hob_app_prepare_process();
  Status status = store::buildStartupTables(patterns);
  if (status) status = run(args);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().message().c_str());
    return 1;
  }
  return 0;
}

}  // namespace vantel::app
