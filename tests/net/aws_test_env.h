// What the AWS tests share: a scratch home folder with no AWS variables from the machine, the
// loopback AWS peer behind the endpoint hook, and a frozen AWS clock.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "dbclient/net/aws_request.h"
#include "fixtures/aws_peer.h"
#include "support/test_env.h"

namespace vantel::db::awstest {

inline SystemTime at(const char* rfc3339) { return *ParseRFC3339(rfc3339); }

// Every AWS variable unset and HOME at a fresh folder for the life of the object.
class AwsHome {
 public:
  AwsHome() {
    for (const char* name :
         {"AWS_PROFILE", "AWS_DEFAULT_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION",
          "AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_CONFIG_FILE",
          "AWS_SHARED_CREDENTIALS_FILE"}) {
      guards_.push_back(std::make_unique<testing::EnvGuard>(name, nullptr));
    }
    guards_.push_back(std::make_unique<testing::EnvGuard>("HOME", dir_.path().string()));
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  // Writes `text` to the file at `relative` under the home folder, making its folders.
  void Write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path p = dir_.path() / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  void Set(const char* name, const std::string& value) {
    guards_.push_back(std::make_unique<testing::EnvGuard>(name, value));
  }

 private:
  testing::TempDir dir_;
  std::vector<std::unique_ptr<testing::EnvGuard>> guards_;
};

// The peer behind every AWS endpoint and a clock frozen at `now`, both restored at the end.
class AwsLoopback {
 public:
  explicit AwsLoopback(SystemTime now = at("2024-05-01T10:00:00Z"))
      : clock_(std::make_shared<FakeClock>(now)) {
    setAWSEndpointForTest(peer_.base_url(), peer_.ca_file());
    setAWSClockForTest(clock_);
  }
  ~AwsLoopback() {
    setAWSEndpointForTest("", "");
    setAWSClockForTest(nullptr);
  }
  fixtures::AwsPeer& peer() { return peer_; }
  FakeClock& clock() { return *clock_; }

 private:
  fixtures::AwsPeer peer_;
  std::shared_ptr<FakeClock> clock_;
};

}  // namespace vantel::db::awstest
