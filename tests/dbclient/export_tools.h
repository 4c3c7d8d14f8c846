// Test helpers for exports: the readers a user would check an export with (Debian's python3,
// unzip, zipinfo, sqlite3, psql), run as real child programs on files in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "dbclient/drivers/values.h"
#include "support/test_env.h"

namespace vantel::db::testing {

// A column known by its name only.
inline Column Named(std::string name) {
  Column c;
  c.Name = std::move(name);
  return c;
}

struct ToolRun {
  bool ok = false;
  std::string out;
  std::string err;
};

// Runs `argv` (looked up on PATH) with `input` on stdin.
inline ToolRun RunTool(std::vector<std::string> argv, std::string input = {}) {
  ProcessSpec spec;
  spec.argv = std::move(argv);
  const char* path = std::getenv("PATH");
  spec.env = {std::string("PATH=") + (path ? path : "/usr/bin:/bin"), "LC_ALL=C.UTF-8"};
  spec.stdin_data = std::move(input);
  spec.stdout_limit = 64 << 20;
  ToolRun run;
  auto out = Run(Context::Background(), spec);
  if (!out) {
    run.err = out.error().message();
    return run;
  }
  run.ok = out->exit.success();
  run.out = std::move(out->out);
  run.err = std::move(out->err);
  return run;
}

// Debian's own python3, which sees Debian's modules (openpyxl) whatever comes first on PATH.
inline ToolRun Python(const std::string& script, std::vector<std::string> args = {}) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunTool(std::move(argv));
}

using vantel::testing::ReadFile;
using vantel::testing::WriteFile;

}  // namespace vantel::db::testing
