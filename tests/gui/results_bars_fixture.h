// The main frame headless with one table tab loaded in the Results Data view, and helpers that
// click drawn texts and type into the focused field.
#pragma once
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "gui/gui_explorer.h"
#include "shell_fixture.h"

namespace vantel::testing {

// Starts the shell with one connection and opens a table tab, which derived tests fill and drive.
// LoadTexts packs cells into the buffers the setters take and then marks the result as a loaded
// table page; Load generates cells for it. Click, Type and Key queue input and run frames, so the
// panel has seen it before they return. SetUp must run first, since the helpers use c_ and tab_.
class TableShell : public ShellApp {
 protected:
  void SetUp() override {
    ShellApp::SetUp();
    gui_conn_set(0, "shop", 0, 1, "");
    c_ = Shown();
    memset(c_->modal, 0, sizeof(c_->modal));
    gui_conn_set_database("main");
    gui_tables_reset(4);  // a catalog of that many tables
    tab_ = gui_table_tab_open(ctx_, 2);
    ASSERT_EQ(tab_, 1);
    gui_result_tab(tab_, 0);
  }
  // cols x rows texts "r<row>c<col>" in the Data view of the table tab.
  void Load(int cols, int rows, const char* table = "orders") {
    std::vector<std::string> texts;
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < cols; ++k)
        texts.push_back("r" + std::to_string(r) + "c" + std::to_string(k));
    LoadTexts(cols, rows, texts, table);
  }
  // The cells run row by row and should number cols x rows; the vector's own size, not that
  // product, sets how many are sent.
  void LoadTexts(int cols, int rows, const std::vector<std::string>& cells, const char* table) {
    gui_data_reset(cols, 0);
    for (int k = 0; k < cols; ++k) {
      char name[16];
      snprintf(name, sizeof(name), "col%d", k);
      gui_column_set(k, name, "TEXT", "YES");
    }
    std::string blob;
    std::vector<int32_t> offsets, kinds, zero(cells.size(), 0);
    for (const std::string& s : cells) {
      // The offset is taken before the text goes in: after "r0c0" and its NUL the next one is 5.
      offsets.push_back(static_cast<int32_t>(blob.size()));
      blob += s;
      blob.push_back('\0');
      kinds.push_back(4);
    }
    gui_rows_append(rows);
    if (!cells.empty())
      gui_cells_set(0, static_cast<int>(cells.size()), blob.data(),
                    static_cast<int64_t>(blob.size()), offsets.data(), kinds.data(), zero.data(),
                    zero.data());
    gui_result("main", table, "", "", 0, 1, 2);
    gui_page_state(0, 0, -1, 0, c_->tabs[tab_].applied_where, "Primary key", 1);
    gui_tab_loaded(tab_, 0);
    for (int k = 0; k < cols; ++k) c_->results.col_described[k] = 1;
  }
  void Click(const std::string& text) {
    Frame();
    const hob_tap_item* t = Tap(text);
    ASSERT_NE(t, nullptr) << text;
    float x = t->x + t->w / 2, y = t->y + t->h / 2;
    gui_test_mouse_move(ctx_, x, y);
    Frame();
    // Press and release fall in separate frames, so the panel sees the button held before it is
    // let go.
    gui_test_mouse_button(ctx_, 0, 1);
    Frame();
    gui_test_mouse_button(ctx_, 0, 0);
    Frames(2);
  }
  void Type(const char* text) {
    gui_test_text(ctx_, text);
    Frames(2);
  }
  void Key(int key, int mods = 0) {
    gui_test_key(ctx_, key, 1, mods);
    gui_test_key(ctx_, key, 0, mods);
    Frames(2);
  }

  gui_conn* c_ = nullptr;
  int tab_ = 0;
};

}  // namespace vantel::testing
