// The process around the run: the start-up tables first, then the run, and the exit status.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stores/startup_tables.h"

namespace vantel::app {

// Builds the start-up tables from `patterns`, then runs with `args` (the arguments after the
// program name). Returns the exit status: 0 after a clean run, 1 with the error's text and a
// line break on standard error when the tables or the run fail. Nothing runs when the tables
// fail.
[[nodiscard]] int runProgram(const std::vector<std::string>& args,
                             std::span<const std::string_view> patterns = store::startupPatterns());

}  // namespace vantel::app
