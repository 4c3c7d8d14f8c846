// The real clients of the MCP endpoint tests, as child processes: the official MCP SDK client
// (tests/fixtures/mcp_client, on Node) and the raw-HTTP replayer (http_replay.py) for what no
// SDK sends. Both speak one JSON line per request and per answer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/json.h"
#include "base/process.h"
#include "support/test_env.h"

namespace vantel::agent::testing {

inline std::string sourceFile(const std::string& relative) {
  return vantel::testing::SourcePath(relative).string();
}

inline std::vector<std::string> childEnv() {
  const char* path = std::getenv("PATH");
  return {std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
}

// One child that answers a JSON line with a JSON line.
class lineChild {
 public:
  explicit lineChild(std::vector<std::string> argv) {
    ProcessSpec spec;
    spec.argv = std::move(argv);
    spec.env = childEnv();
    Result<Process> p = Process::Start(spec);
    if (!p) {
      ADD_FAILURE() << "cannot start " << spec.argv[0] << ": " << p.error().message();
      return;
    }
    process_.emplace(std::move(*p));
  }

  bool running() const { return process_.has_value(); }
  Process& process() { return *process_; }

  void Send(const Json& line) {
    ASSERT_TRUE(process_);
    ASSERT_TRUE(process_->Write(Context::Background(), line.dump() + "\n"));
  }
  // The next answer; null after a failure (reported). A guard against a hang, not a timing.
  Json Next() {
    if (!process_) return nullptr;
    auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::seconds(120));
    Result<std::optional<std::string>> line = process_->ReadLine(ctx, 64 << 20);
    cancel();
    if (!line || !*line) {
      ADD_FAILURE() << "no answer from the child; its errors: " << process_->err();
      return nullptr;
    }
    return Json::parse(**line);
  }
  Json Ask(const Json& line) {
    Send(line);
    return Next();
  }

 private:
  std::optional<Process> process_;
};

// The raw-HTTP replayer.
class replayer : public lineChild {
 public:
  replayer() : lineChild({"/usr/bin/python3", sourceFile("tests/sqlagent/http_replay.py")}) {}
};

// The MCP SDK client, connected to url with the bearer token once Connected() is read.
class sdkClient : public lineChild {
 public:
  sdkClient(const std::string& url, const std::string& token)
      : lineChild({"node", sourceFile("tests/fixtures/mcp_client/client.mjs"), url, token}) {}
  // The connection line: {"connected":true,"server":...} or {"error":...}.
  Json Connected() { return Next(); }
};

}  // namespace vantel::agent::testing
