// Golden files of the agent tests, under tests/sqlagent/testdata. Running a test with
// VANTEL_WRITE_GOLDEN=1 writes the actual bytes instead of comparing them; review the change.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_env.h"

namespace vantel::agent::testing {

inline void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::filesystem::path file = vantel::testing::SourcePath("tests/sqlagent/testdata") / name;
  if (const char* write = std::getenv("VANTEL_WRITE_GOLDEN"); write != nullptr && *write == '1') {
    std::ofstream(file, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << name;
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(actual, ss.str()) << "golden file " << name;
}

}  // namespace vantel::agent::testing
