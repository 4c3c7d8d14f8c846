// The main frame of a headless app on an open SQLite tab with no dialog up: for driving the
// real dialogs the bridges fill and read.
#pragma once

#include <string>

#include "../gui/shell_fixture.h"
#include "gui/gui_action_codes.h"

namespace vantel::app {

class ReadyShell : public vantel::testing::ShellApp {
 protected:
  void SetUp() override {
    ShellApp::SetUp();
    hob_get_theme(ctx_)->motion = 0;
    c_ = g_gui.target;
    gui_request_finish();
    (void)gui_take_action();
    c_->modal[GUI_MODAL_OPEN_CONN] = 0;
    gui_conn_set_database("main");
    c_->status = 1;
  }
  // Clicks the last drawn text of that content; false when no frame drew it.
  bool Click(const std::string& text) {
    Frame();
    const hob_tap_item* t = TapLast(text);
    if (!t) return false;
    ClickTap(*t, 0);
    return true;
  }
  gui_conn* c_ = nullptr;
};

}  // namespace vantel::app
