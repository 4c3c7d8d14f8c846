// The scripted agent program of the agent provider tests (tests/fixtures/test_agent), set up to
// be found on PATH under the name a provider starts, with the turn folders going to a temporary
// folder of the test's own, and a toolbox over a real SQLite file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/json.h"
#include "dbclient/core/workspace.h"
#include "dbclient/transfer/demo_database.h"
#include "sqlagent/toolbox.h"
#include "support/test_env.h"
#include "support/test_paths.h"

namespace vantel::agent::testing {

class scriptedAgent {
 public:
  // The agent answers to `name` and follows `script` (the commands of test_agent.cpp).
  scriptedAgent(const std::string& name, const std::vector<std::string>& script)
      : path_("PATH", (dir_ / "bin").string()),
        tmp_("TMPDIR", (dir_ / "tmp").string()),
        script_("VANTEL_TEST_AGENT_SCRIPT", (dir_ / "script").string()),
        log_("VANTEL_TEST_AGENT_LOG", (dir_ / "log").string()) {
    std::filesystem::create_directory(dir_ / "bin");
    std::filesystem::create_directory(dir_ / "tmp");
    std::filesystem::create_symlink(VANTEL_TEST_AGENT, dir_ / "bin" / name);
    std::ofstream out(dir_ / "script");
    for (const std::string& line : script) out << line << '\n';
  }

  // Every line of the log: the start record first, then what the agent received and learnt.
  std::vector<Json> log() const {
    std::vector<Json> out;
    std::ifstream in(dir_ / "log");
    for (std::string line; std::getline(in, line);) {
      out.push_back(Json::parse(line, nullptr, false));
    }
    return out;
  }
  Json start() const {
    const std::vector<Json> all = log();
    return all.empty() ? Json() : all.front();
  }
  // The received messages with this member (such as "method" or "id").
  std::vector<Json> with(const char* member) const {
    std::vector<Json> out;
    const std::vector<Json> all = log();
    for (size_t i = 1; i < all.size(); ++i) {
      if (all[i].is_object() && all[i].contains(member)) out.push_back(all[i]);
    }
    return out;
  }
  Json method(const std::string& name) const {
    for (const Json& m : with("method")) {
      if (m["method"] == name) return m;
    }
    return Json();
  }

  // Whether any turn folder is left in the temporary folder.
  bool foldersLeft() const {
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "tmp")) {
      if (e.path().filename().string().starts_with("vantel-agent-")) return true;
    }
    return false;
  }
  std::filesystem::path dir() const { return dir_.path(); }

 private:
  vantel::testing::TempDir dir_;
  vantel::testing::EnvGuard path_, tmp_, script_, log_;
};

// A toolbox over a demo SQLite file.
class sqliteToolbox {
 public:
  sqliteToolbox() {
    const auto file = dir_ / "demo.sqlite";
    EXPECT_TRUE(db::CreateDemo(file.string()));
    db::Request connect;
    connect.Action = "connect";
    connect.Path = file.string();
    EXPECT_EQ(w_.Execute(Context::Background(), nullptr, connect).Error, "");
    box.w = &w_;
    box.access = kAccessResults;
    box.limit = 100'000;
    box.emit = [](const Update&) { return Ok(); };
  }
  Toolbox box;

 private:
  vantel::testing::TempDir dir_;
  db::Workspace w_;
};

// Whether the process is gone (a zombie counts as gone).
inline bool processGone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

}  // namespace vantel::agent::testing
