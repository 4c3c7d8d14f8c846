// A driver whose tab reaches a real database through dispatch, the worker, the frame loop and
// the completion application; the path and the draft are the fixture's.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/loop/completion_apply.h"
#include "app/results/grid_bridge.h"
#include "app/loop/requests.h"
#include "base/json.h"
#include "driver_fixture.h"
#include "gui/gui.h"
#include "support/sqlite_file.h"
#include "test_env.h"

namespace vantel::app {

class QueryCompletionTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    installGridBridge(d);
    installCompletionApply(d);
    installRequestHooks(d);
    d.history.emplace();
    d.diagnostics = std::make_unique<desktop::applog::Log>(tmp / "diagnostics.jsonl");
    d.screens.path = [this] { return file.string(); };
    d.screens.query = [this] { return sql; };
    // A bare path: the form is not structured.
    d.screens.connection = [](gui_connection_form* f) { *f = gui_connection_form{}; };
    d.screens.activeTab = [] { return 0; };
    d.screens.viewMode = [] { return 0; };
    ASSERT_NO_FATAL_FAILURE(runOnFile("CREATE TABLE t(a int); INSERT INTO t VALUES (1),(2);"));
  }

  // The result tab and view are the screens' own, as in the running app.
  void useScreenTabs() {
    screenPort real = guiScreens();
    d.screens.activeTab = real.activeTab;
    d.screens.viewMode = real.viewMode;
  }

  // Runs `statements` on the test's SQLite file.
  void runOnFile(const char* statements) { testing::RunOnSQLiteFile(file, statements); }

  // Posts `code` and turns the loop until the tab's request has been applied.
  void post(conn& c, int code) {
    gui_conn_use(c.slot);
    d.hooks.dispatch(d, code, c);
    for (int i = 0; i < 2000 && (c.runsRequest() || d.q.completions->size() > 0); ++i) {
      ASSERT_TRUE(turn(d));
      if (c.runsRequest()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(c.runsRequest());
  }

  // The records of a JSON-lines file such as the audit log.
  static std::vector<Json> jsonLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<Json> out;
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }

  int count(const std::string& query) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    int n = -1;
    sqlite3_exec(
        db, query.c_str(),
        [](void* out, int, char** v, char**) {
          *static_cast<int*>(out) = std::atoi(v[0]);
          return 0;
        },
        &n, nullptr);
    sqlite3_close(db);
    return n;
  }

  testing::TempDir tmp;
  std::filesystem::path file = tmp / "shop.sqlite";
  std::string sql;
};

}  // namespace vantel::app
