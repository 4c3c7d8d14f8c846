// A connected tab over the query fixture's SQLite file with an audit log: the base of the
// script, review and confirmation tests.
#pragma once

#include <gtest/gtest.h>

#include "gui/conn_record.h"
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

  std::string schema;  // more tables, made before the tab connects
  conn* c_ = nullptr;
};

}  // namespace vantel::app
