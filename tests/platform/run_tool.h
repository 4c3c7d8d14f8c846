// Runs a command-line tool for a test: argv as given (looked up on this process's PATH), with
// this process's environment as it is at the call, `input` on its stdin; its stdout and exit
// status. Blocks until the tool ends.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"

extern char** environ;

namespace vantel::testing {

struct ToolResult {
  int status = -1;  // the exit status, or -1 when it could not run or was killed
  std::string out;
};

inline ToolResult RunTool(const std::vector<std::string>& argv, const std::string& input = "") {
  ProcessSpec spec;
  spec.argv = argv;
  for (char** e = environ; *e != nullptr; ++e) spec.env.emplace_back(*e);
  const char* path = std::getenv("PATH");
  spec.search_path = path != nullptr ? path : "";
  spec.stdin_data = input;
  ToolResult result;
  auto run = Run(Context::Background(), spec);
  if (!run) return result;
  result.status = run->exit.code;
  result.out = std::move(run->out);
  return result;
}

}  // namespace vantel::testing
