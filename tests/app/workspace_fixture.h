// A driver test with a workspace of its own, opened with Writing mode on, for the bridges that
// run on a connection's workspace (imports and restores).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/context.h"
#include "dbclient/core/workspace.h"
#include "driver_fixture.h"

namespace vantel::app {

class WritingWorkspaceTest : public DriverTest {
 protected:
  // Opens `path` (a file or a server address) and turns Writing mode on.
  void Connect(const std::string& path) {
    db::Request c;
    c.Action = "connect";
    c.Path = path;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, c).Error, "");
    db::Request on;
    on.Action = "write_mode";
    on.WriteMode = true;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, on).Error, "");
  }
  void TearDown() override {
    (void)w_.Close();
    DriverTest::TearDown();
  }

  db::Workspace w_;
};

}  // namespace vantel::app
