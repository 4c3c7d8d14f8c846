// Set-up SQL for the server tests: statements run in order on one session of the server at
// `url`, outside the driver under test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/context.h"
#include "dbclient/core/client.h"
#include "dbclient/core/config.h"
#include "dbclient/core/session.h"

namespace vantel::app {

inline void execOnServer(const std::string& url, const std::vector<std::string>& statements) {
  db::Config cfg;
  cfg.Path = url;
  auto client = db::Client::Open(Context::Background(), cfg);
  ASSERT_TRUE(client.has_value()) << client.error().message();
  auto s = (*client)->openSession(Context::Background(), true);
  ASSERT_TRUE(s.has_value()) << s.error().message();
  for (const std::string& sql : statements) {
    auto r = (*s)->Exec(Context::Background(), sql, {});
    EXPECT_TRUE(r.has_value()) << sql << ": " << r.error().message();
  }
  (void)(*s)->Close();
  (void)(*client)->Close();
}

}  // namespace vantel::app
