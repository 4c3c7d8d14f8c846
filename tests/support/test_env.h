// What tests share: the addresses of the servers scripts/test starts, and scratch folders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantel::testing {

// The value of an environment variable that names a test server, or nothing when it is unset
// or empty.
std::optional<std::string> ServerEnv(const char* name);

// True when the tests run under CI, where a missing server is a failure, never a skip.
bool UnderCI();

// A path in the source tree, from VANTEL_SOURCE_DIR, which CTest sets for every test. Without it
// (a test program run by hand) the calling test ends with an exception that names the variable.
std::filesystem::path SourcePath(std::string_view relative);

// A file's whole contents, byte for byte ("" when it cannot be read), and a file written whole.
std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, std::string_view bytes);

// A fresh, empty folder that is removed again when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with a null value, unsets) an environment variable for one scope and restores what
// was there before when the scope ends.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value);
  EnvGuard(const char* name, const std::string& value) : EnvGuard(name, value.c_str()) {}
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace vantel::testing

// Declares `std::string var` holding the server address in environment variable `name`. When
// it is missing the test fails under CI and is skipped elsewhere.
#define VANTEL_REQUIRE_SERVER(var, name)                                                   \
  std::string var;                                                                         \
  do {                                                                                     \
    auto vantel_env_ = ::vantel::testing::ServerEnv(name);                                 \
    if (!vantel_env_) {                                                                    \
      if (::vantel::testing::UnderCI()) FAIL() << name << " is not set; run scripts/test"; \
      GTEST_SKIP() << name << " is not set; run scripts/test to start the test servers";   \
    }                                                                                      \
    var = *vantel_env_;                                                                    \
  } while (0)
