// What the display tests of installed updates share: installed files, the environment of an
// installed program under the test X server, and the end of a version a restart left running.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/test_env.h"

extern char** environ;

namespace vantel::testing {

// A file of an installation: its folders made, its bytes and its permissions set.
inline void WriteInstalledFile(const std::filesystem::path& path, const std::string& bytes,
                               std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  std::filesystem::permissions(path, perms);
}

// This process's environment with the software renderer at scale 1, the given configuration
// and temporary folders, and the leak check off (SDL's libraries keep process-lifetime caches
// that it would report).
inline std::vector<std::string> InstalledProgramEnv(const std::filesystem::path& config,
                                                    const std::filesystem::path& temp) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    if (!v.starts_with("ASAN_OPTIONS=") && !v.starts_with("XDG_CONFIG_HOME=") &&
        !v.starts_with("TMPDIR=") && !v.starts_with("HOB_RENDERER=") &&
        !v.starts_with("HOB_SCALE="))
      env.emplace_back(v);
  }
  env.push_back("HOB_RENDERER=software");
  env.push_back("HOB_SCALE=1");
  env.push_back("XDG_CONFIG_HOME=" + config.string());
  env.push_back("TMPDIR=" + temp.string());
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
  return env;
}

// Waits for the process whose executable is `exe` (a version a restart left running, which
// this process started) and ends it.
inline void EndRunning(const std::filesystem::path& exe) {
  using namespace std::chrono_literals;
  for (int i = 0; i < 6000; ++i) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = e.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code link_ec;
      if (std::filesystem::read_symlink(e.path() / "exe", link_ec) != exe || link_ec) continue;
      const pid_t pid = std::stoi(name);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(10ms);
  }
  ADD_FAILURE() << "no process runs " << exe;
}

}  // namespace vantel::testing
