// Runs a client program (psql, sqlite3, pg_dump) through base's Process with a plain
// environment (PATH and a UTF-8 locale) and its output discarded, for benchmarks that set up
// their data or time what a user would run instead of ours.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/process.h"

namespace vantel::bench {

// Whether the program ran and exited 0; `input` is its standard input.
inline bool RunClient(std::vector<std::string> argv, const std::string& input = {}) {
  ProcessSpec spec;
  spec.argv = std::move(argv);
  const char* path = std::getenv("PATH");
  spec.env = {std::string("PATH=") + (path ? path : "/usr/bin:/bin"), "LC_ALL=C.UTF-8"};
  spec.stdin_data = input;
  auto r = Run(Context::Background(), spec);
  return r && r->exit.success();
}

}  // namespace vantel::bench
