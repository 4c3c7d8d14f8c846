// A fake aws program for the tests: a shell script in a scratch folder that logs its arguments
// (one a line) and its environment, then plays the scenario it was written with. PATH and the
// AWS tool folders point at scratch folders only, so the machine's own aws never runs.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dbclient/net/aws_cli.h"
#include "support/test_env.h"

namespace vantel::db::testing {

inline std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeExecutable(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  ::chmod(p.c_str(), 0755);
}

// Whether the process is gone: no such process, or one that ended and waits to be reaped.
inline bool processGone(int pid) {
  const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const size_t close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

// Polls `done` until it holds; false after a generous guard against hangs.
template <typename F>
bool eventually(F done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class FakeAws {
 public:
  // `scenario` is shell text run after the logging, with the system's tools on its PATH, the
  // PATH it was given in $GIVEN_PATH and $D the scratch folder. An empty scenario leaves no aws
  // program at all.
  explicit FakeAws(const std::string& scenario) : path_("PATH", (dir_ / "bin").string()) {
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::create_directories(dir_ / "tools");
    setAWSToolDirsForTest(std::vector<std::string>{(dir_ / "tools").string()});
    if (!scenario.empty()) writeExecutable(dir_ / "bin" / "aws", script(scenario));
  }
  ~FakeAws() { setAWSToolDirsForTest(std::nullopt); }
  FakeAws(const FakeAws&) = delete;
  FakeAws& operator=(const FakeAws&) = delete;

  // The script text for a scenario, for fakes written elsewhere.
  std::string script(const std::string& scenario) const {
    const std::string d = dir_.path().string();
    return "#!/bin/sh\nD='" + d +
           "'\nprintf '%s\\n' \"$@\" > \"$D/argv\"\n/usr/bin/env > \"$D/env\"\n" +
           "echo start >> \"$D/starts\"\nGIVEN_PATH=\"$PATH\"\nPATH=/usr/bin:/bin\n" + scenario +
           "\n";
  }

  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path tools() const { return dir_ / "tools"; }
  // The last run's arguments, joined by spaces; empty when it never ran.
  std::string argv() const {
    std::string text = readText(dir_ / "argv");
    std::string out;
    for (char c : text) out += c == '\n' ? ' ' : c;
    if (!out.empty()) out.pop_back();
    return out;
  }
  // The value of one variable of the last run's environment, or nullopt.
  std::optional<std::string> env(const std::string& name) const {
    std::istringstream lines(readText(dir_ / "env"));
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with(name + "=")) return line.substr(name.size() + 1);
    }
    return std::nullopt;
  }
  int starts() const {
    std::string text = readText(dir_ / "starts");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  // A pid the scenario wrote to $D/NAME; 0 until it is there.
  int pidIn(const std::string& name) const {
    std::string text = readText(dir_ / name);
    return text.empty() || text.back() != '\n' ? 0 : std::stoi(text);
  }

 private:
  vantel::testing::TempDir dir_;
  vantel::testing::EnvGuard path_;
};

}  // namespace vantel::db::testing
