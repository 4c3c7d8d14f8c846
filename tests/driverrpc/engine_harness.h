// Shared pieces of the tests that drive the test engine plug-in.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "driverrpc/plugin_conn.h"
#include "support/test_env.h"
#include "support/test_paths.h"

namespace vantel::rpc::testing {

inline std::string TestEnginePath() { return VANTEL_TEST_ENGINE; }

// The members of process group `pgid` that are still running (zombies left out: on some
// machines nothing reaps orphans promptly).
inline std::vector<pid_t> LiveGroupMembers(pid_t pgid) {
  std::vector<pid_t> out;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return out;
  while (dirent* e = readdir(proc)) {
    pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    // Plain reads: a process that ends meanwhile makes the read fail (ESRCH), which a stream
    // iterator would throw for.
    std::string stat;
    if (std::FILE* f = std::fopen((std::string("/proc/") + e->d_name + "/stat").c_str(), "rb")) {
      char buf[512];
      std::size_t n = 0;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) stat.append(buf, n);
      std::fclose(f);
    }
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    pid_t ppid = 0, pgrp = 0;
    fields >> state >> ppid >> pgrp;
    if (pgrp == pgid && state != 'Z' && state != 'X') out.push_back(pid);
  }
  closedir(proc);
  return out;
}

// Waits (a bounded while) for the group to have no running member; true when it has none.
inline bool GroupGone(pid_t pgid) {
  for (int i = 0; i < 500; ++i) {
    if (LiveGroupMembers(pgid).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Reads a JSON file the test engine writes. A read that fails or finds incomplete JSON is
// tried again for a while, so a test never depends on the engine's write having settled.
inline Json ReadJsonFile(const std::filesystem::path& p) {
  Json parsed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string text;
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
      const bool failed = std::ferror(f) != 0;
      std::fclose(f);
      parsed = Json::parse(text, nullptr, false);
      if (!failed && !parsed.is_discarded()) return parsed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return parsed;
}

}  // namespace vantel::rpc::testing
