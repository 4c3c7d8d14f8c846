// The screens of one tab connected to a real SQLite file, shop.db in a folder of the test's own,
// made by the statements the test gives; with the texts of a fresh frame.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "screen_controls.h"
#include "support/test_env.h"

namespace vantel::app {

class ShopScreens : public ScreenControls {
 protected:
  // Makes shop.db with `schema` (statements that make and fill its tables) and connects to it.
  void openShop(const std::string& schema) {
    file_ = (dir_ / "shop.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    open(file_);
  }

  // The texts of a fresh frame.
  std::vector<hob_tap_item> frame() {
    gui_test_tap_install(d.ui);
    EXPECT_TRUE(turn(d));
    std::vector<hob_tap_item> out;
    for (int i = 0; i < gui_test_tap_count(); ++i) out.push_back(gui_test_tap_get(i));
    return out;
  }

  vantel::testing::TempDir dir_;
  std::string file_;
};

}  // namespace vantel::app
