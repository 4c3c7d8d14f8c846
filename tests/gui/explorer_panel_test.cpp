// The Explorer panel drawn by the main frame over a fake catalog: three schemas, fifty tables and
// every kind of object; filtering, counts, kept expansion, reveals and the detail pane.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gui/explorer/explorer_tree.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "marker_pixels.h"
#include "shell_fixture.h"
#include "test_env.h"

namespace vantel::testing {
namespace {

class ExplorerPanel : public ShellApp {
 protected:
  void SetUp() override {
    ShellApp::SetUp();
    gui_conn_set(0, "shop", 0, 1, "");
    gui_conn_set_database("shop");
    g_gui.target->modal[GUI_MODAL_OPEN_CONN] = 0;
    Catalog();
  }
  // Tables t0..t49: t0..t9 without schema, t10..t19 in "", the rest in "sales"; objects of every
  // kind in "sales" and an object-only schema "audit".
  void Catalog() {
    gui_tables_reset(50);
    for (int i = 0; i < 50; ++i) {
      std::string name = "t" + std::to_string(i);
      gui_table_set(i, name.c_str());
      gui_table_identity(i, i < 10 ? nullptr : i < 20 ? "" : "sales", name.c_str());
    }
    gui_catalog_changed();
    gui_object_groups(7, "");
    for (int k = 0; k < 6; ++k) gui_object_group(k, "sales", k, 2);
    gui_object_group(6, "audit", 2, 1500);
    for (int k = 0; k < 6; ++k) {
      gui_object_list(k, k == 2 ? 3 : 2, k == 2, k == 5 ? "permission denied" : "");
      if (k == 5) continue;
      for (int i = 0; i < 2; ++i)
        gui_object_set(k, i, "sales", ("obj" + std::to_string(k) + std::to_string(i)).c_str());
      if (k == 2) gui_object_set(2, 2, "audit", "audit_trigger");
    }
  }
  gui_conn* C() { return g_gui.target; }
  std::string StatusLine() {
    for (int i = 0; i < gui_test_tap_count(); ++i)
      if (std::string(gui_test_tap_get(i).text).find(" of 50 tables") != std::string::npos)
        return gui_test_tap_get(i).text;
    return "";
  }
  int Rows() {
    const gui_explorer_row* rows = nullptr;
    return gui_explorer_flatten(C(), &rows, nullptr);
  }
};

TEST_F(ExplorerPanel, TreeShowsSchemasInOrderAndObjectOnlySchemasLast) {
  Frames(4);
  // No schema and "" share the first node; "audit" holds groups only and comes last.
  ASSERT_EQ(C()->explorer.schema_count, 3);
  EXPECT_STREQ(C()->explorer.schemas[0].name, "");
  EXPECT_STREQ(C()->explorer.schemas[2].name, "audit");
  EXPECT_TRUE(TapHas("Tables & views (20)"));
  EXPECT_TRUE(TapHas("t9"));
  EXPECT_FALSE(TapHas("Not connected."));
}

TEST_F(ExplorerPanel, FilterCountsAndGroupSuffixes) {
  struct Case {
    const char* filter;
    const char* status;  // null: no status line
  } cases[] = {
      {"", nullptr},
      {"t4", "14 of 50 tables, 0 of 1512 objects"},  // t4, t14, t24, t34, t40..t49
      {"   ", "50 of 50 tables, 11 of 1512 objects"},
      {"obj2", "0 of 50 tables, 10 of 1512 objects"},  // the fuzzy match allows an edit
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.filter);
    gui_copy_text(C()->explorer.filter, sizeof(C()->explorer.filter), k.filter);
    Frames(k.filter[0] ? 2 : 4);
    if (k.status) {
      EXPECT_TRUE(TapHas(k.status)) << StatusLine();
    } else {
      EXPECT_FALSE(TapContains(" of 50 tables"));
    }
  }
  // Filtering shows the children of collapsed nodes; without it they stay hidden.
  C()->explorer.schemas[0].collapsed = 1;
  C()->explorer.schemas[1].tables_collapsed = 1;
  C()->explorer.schemas[1].collapsed = 1;
  gui_copy_text(C()->explorer.filter, sizeof(C()->explorer.filter), "obj2");
  Frames(2);
  EXPECT_TRUE(TapHas("obj21"));
  EXPECT_TRUE(TapHas("Triggers (2, first 1,000 listed)"));
  C()->explorer.filter[0] = 0;
  C()->explorer.schemas[1].collapsed = 0;
  Frames(2);
  EXPECT_FALSE(TapHas("obj21"));
  EXPECT_TRUE(TapHas("Tables & views (30)"));
  EXPECT_TRUE(TapHas("Types (2) - unavailable"));
  EXPECT_TRUE(TapHas("Triggers (1500, first 1,000 listed)"));
}

TEST_F(ExplorerPanel, ExpansionSurvivesANewCatalogAndRevealTakesTwoFrames) {
  gui_table_set_expanded(7, 1);
  gui_schema_columns(7, 2);
  gui_schema_column(0, "id");
  gui_schema_column(1, "label");
  gui_schema_columns_done(7, "");
  Frames(4);
  EXPECT_TRUE(TapHas("label"));
  Catalog();
  Frames(2);
  EXPECT_TRUE(C()->explorer.tables[7].expanded);
  EXPECT_TRUE(TapHas("Loading columns..."));

  // t30 lives in "sales"; collapse it, then reveal.
  C()->explorer.schemas[1].collapsed = 1;
  Frames(1);
  gui_explorer_reveal = 30;
  Frame();
  EXPECT_FALSE(C()->explorer.schemas[1].collapsed);
  EXPECT_EQ(gui_explorer_reveal, 30);
  Frame();
  EXPECT_EQ(gui_explorer_reveal, -1);
  const gui_explorer_row* rows = nullptr;
  int n = gui_explorer_flatten(C(), &rows, nullptr);
  ASSERT_LT(C()->explorer.cursor, n);
  EXPECT_EQ(rows[C()->explorer.cursor].kind, 1);
  EXPECT_EQ(rows[C()->explorer.cursor].a, 30);
}

TEST_F(ExplorerPanel, DetailPaneShot) {
  C()->explorer.schemas[0].collapsed = 1;
  C()->explorer.groups[0].expanded = 1;
  gui_object_open_detail(0, 1);
  gui_object_detail(0, 1, "CREATE FUNCTION obj01() RETURNS int AS $$ SELECT 1 $$;", "", "");
  gui_object_property("Language", "sql");
  gui_object_property("Owner", "");
  Frames(4);
  EXPECT_TRUE(TapHas("sales.obj01"));
  EXPECT_TRUE(TapHas("(none)"));
  TempDir dir;
  ASSERT_TRUE(Shot(dir.path().string(), "explorer_details.png"));
  int a = -1, b = -1;
  EXPECT_EQ(gui_take_object_request(&a, &b), 0);  // the shown detail is loaded
  gui_object_open_detail(0, 0);
  EXPECT_EQ(gui_take_object_request(&a, &b), 3);
}

TEST_F(ExplorerPanel, ListKeysMoveExpandAndOpen) {
  gui_focus_panel(ctx_, GUI_PANEL_EXPLORER);
  Frames(4);
  auto key = [&](int k, int mods) {
    gui_test_key(ctx_, k, 1, mods);
    gui_test_key(ctx_, k, 0, mods);
    Frame();
  };
  key(GUI_KEY_LETTER('J'), 0);
  key(GUI_KEY_LETTER('J'), 0);  // schema, "Tables & views", then t0
  EXPECT_EQ(C()->explorer.cursor, 2);
  EXPECT_EQ(C()->explorer_cursor, 0);
  key(HOB_KEY_RIGHT, 0);
  EXPECT_TRUE(C()->explorer.tables[0].expanded);
  key(HOB_KEY_LEFT, 0);
  EXPECT_FALSE(C()->explorer.tables[0].expanded);
  key(HOB_KEY_ENTER, 0);
  EXPECT_EQ(gui_take_action(), GUI_ACTION_BROWSE_TABLE);
  gui_request_finish();
  // Enter typed into the filter field opens nothing.
  const hob_tap_item* field = Tap("Filter (/)");
  ASSERT_NE(field, nullptr);
  ClickTap(*field, 0);
  gui_test_text(ctx_, "t4");
  Frame();
  key(HOB_KEY_ENTER, 0);
  EXPECT_EQ(gui_take_action(), 0);
  EXPECT_STREQ(C()->explorer.filter, "t4");
}

// "/" in the list focuses the filter without typing itself; Esc typed in the filter within one
// frame leaves it after the characters typed before it, and a key typed after it is the list's.
TEST_F(ExplorerPanel, SlashFocusesTheFilterAndEscLeavesItInTheOrderTyped) {
  gui_focus_panel(ctx_, GUI_PANEL_EXPLORER);
  Frames(4);
  auto letter = [&](int key, const char* text) {
    gui_test_key(ctx_, key, 1, 0);
    gui_test_text(ctx_, text);
    gui_test_key(ctx_, key, 0, 0);
  };
  ASSERT_EQ(hob_focused_id(ctx_), C()->explorer.list_id);
  letter(HOB_KEY_SLASH, "/");
  Frames(3);
  ASSERT_EQ(hob_focused_id(ctx_), C()->explorer.filter_id);
  EXPECT_STREQ(C()->explorer.filter, "");
  TypeKeys("t4");
  Press(HOB_KEY_ESCAPE, 0);
  letter(GUI_KEY_LETTER('J'), "j");
  Frames(3);
  EXPECT_STREQ(C()->explorer.filter, "t4");
  EXPECT_EQ(hob_focused_id(ctx_), C()->explorer.list_id);
}

// The cursor row carries the marker: a band across the tree's width in the selected-row fill
// with a bar at the tree's left edge, 4 units in from the band's top and bottom. It glides to
// the row the cursor moves to.
TEST_F(ExplorerPanel, TheCursorRowCarriesTheMarkerAndItGlidesToTheNext) {
  gui_focus_panel(ctx_, GUI_PANEL_EXPLORER);
  hob_get_theme(ctx_)->colors[35] = kMarkerRed;  // the bar, to find it
  Frames(4);
  // Whether the next frame draws the bar beside the row of `label`: red left of the label
  // over the row's height less 4 units at each end (rows are 35 high, their label centred).
  auto barBeside = [&](const char* label) {
    gui_test_tap_clear();
    gui_frame(ctx_, nullptr);
    std::vector<uint8_t> px = DrawnPixels(app_);
    const hob_tap_item* t = Tap(label);
    if (!t) return false;
    const int rowTop = static_cast<int>(std::lround(t->y + t->h / 2 - 35.0f / 2));
    int top = -1, bottom = -1;
    for (int y = rowTop - 8; y < rowTop + 35 + 8; ++y)
      for (int x = static_cast<int>(t->x) - 80; x < static_cast<int>(t->x); ++x)
        if (Red(px, x, y)) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
    return top >= 0 && std::abs(top - (rowTop + 4)) <= 1 &&
           std::abs(bottom + 1 - (rowTop + 31)) <= 1;
  };
  auto key = [&](int k) {
    gui_test_key(ctx_, k, 1, 0);
    gui_test_key(ctx_, k, 0, 0);
  };
  struct Step {
    const char* row;
    int cursor;
  } steps[] = {{"Tables & views (20)", 1}, {"t0", 2}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.row);
    key(GUI_KEY_LETTER('J'));
    bool beside = false;
    for (int i = 0; i < 2000 && !beside; ++i) beside = barBeside(st.row);
    EXPECT_EQ(C()->explorer.cursor, st.cursor);
    EXPECT_TRUE(beside);
    EXPECT_FALSE(barBeside(st.cursor == 1 ? "t0" : "Tables & views (20)"));
  }
}

TEST_F(ExplorerPanel, TheListFollowsTheCursor) {
  gui_focus_panel(ctx_, GUI_PANEL_EXPLORER);
  Frames(4);
  EXPECT_FALSE(TapHas("audit"));
  gui_test_key(ctx_, GUI_KEY_LETTER('G'), 1, HOB_MOD_SHIFT);
  gui_test_key(ctx_, GUI_KEY_LETTER('G'), 0, HOB_MOD_SHIFT);
  Frames(30);  // the scroll glides there
  EXPECT_EQ(C()->explorer.cursor, Rows() - 1);
  EXPECT_TRUE(TapHas("audit"));
  EXPECT_FALSE(TapHas("t0"));
}

}  // namespace
}  // namespace vantel::testing
