/*
 * Gives tests their environment lookups, whole-file reads and writes, and two scope-bound helpers:
 * one owns a scratch folder, the other an environment variable's temporary value. Both undo their
 * work in the destructor.
 */
#include "test_env.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace vantel::testing {

std::optional<std::string> ServerEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::filesystem::path SourcePath(std::string_view relative) {
  const char* top = std::getenv("VANTEL_SOURCE_DIR");
  if (top == nullptr || *top == '\0')
    throw std::runtime_error(
        "VANTEL_SOURCE_DIR is not set: run the tests through ctest, or set it to the source "
        "folder");
  return std::filesystem::path(top) / relative;
}

// Block by block: the update tests read whole test builds of the program (hundreds of MB),
// which a character-by-character copy takes tens of seconds for under the sanitizers.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes;
  std::error_code ec;
  // The size only reserves memory; if it cannot be had, the loop still reads to the end.
  if (const auto size = std::filesystem::file_size(file, ec); !ec) bytes.reserve(size);
  char block[1 << 16];
  // A short last block makes read fail yet leaves gcount above zero: 70000 bytes arrive as 65536,
  // then 4464.
  while (in.read(block, sizeof block) || in.gcount() > 0)
    bytes.append(block, static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

bool UnderCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0' && std::string(ci) != "false" && std::string(ci) != "0";
}

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("vantel-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::error_code ec;
    // True only when this call made the folder, so a name already taken leads to another draw and
    // is never adopted.
    if (std::filesystem::create_directory(path_, ec)) break;
  }
}

TempDir::~TempDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

EnvGuard::EnvGuard(const char* name, const char* value) : name_(name) {
  // Copied before the change below, which may invalidate getenv's pointer; old_ stays empty only
  // for an unset variable, so an empty value is restored as empty.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

EnvGuard::~EnvGuard() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace vantel::testing
