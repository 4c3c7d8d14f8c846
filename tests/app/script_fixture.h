// A connected tab over the query fixture's SQLite file with an audit log: the base of the
// script, review and confirmation tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gui/conn_record.h"
#include "gui/gui_explorer.h"
#include "query_fixture.h"

namespace vantel::app {

class WriteTabTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    if (!schema.empty()) runOnFile(schema.c_str());
    d.audit = std::make_unique<desktop::audit::Log>(tmp / "audit.jsonl");
    c_ = &tab();
    post(*c_, 1);
    gui_conn_use(c_->slot);
  }
  void TearDown() override {
    gui_conn_use(-1);
    QueryCompletionTest::TearDown();
  }
  gui_conn* g() { return gui_slot(c_->slot); }
  // Writing mode on, through its command.
  void writing() {
    gui_command_run(nullptr, 97);
    post(*c_, gui_take_action());
    gui_conn_use(c_->slot);
    ASSERT_EQ(gui_write_enabled(), 1);
  }
  // Posts `code` with the busy state on, as taking an action leaves it.
  void act(int code) {
    g()->busy = 1;
    post(*c_, code);
    gui_conn_use(c_->slot);
  }
  std::vector<Json> auditLog() { return jsonLines(tmp / "audit.jsonl"); }
  // The columns of `table` as the Explorer reads them by itself in the frame loop, the table
  // expanded; none when the Explorer does not list it.
  std::vector<std::string> explorerColumns(const char* table) {
    const int t = gui_table_find(table);
    if (t < 0) return {};
    gui_table_set_expanded(t, 1);
    const gui_explorer& e = g()->explorer;
    for (int i = 0; i < 2000 && !e.tables[t].columns_loaded; ++i) {
      EXPECT_TRUE(turn(d));
      gui_conn_use(c_->slot);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {e.tables[t].columns, e.tables[t].columns + e.tables[t].column_count};
  }

  std::string schema;  // more tables, made before the tab connects
  conn* c_ = nullptr;
};

}  // namespace vantel::app
