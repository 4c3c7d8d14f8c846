// Pictures to look at, in the dark and the light theme: the structure editor with twelve rows
// and its generated SQL, the "Create table" dialog, and a diagram of forty tables.
#include <gtest/gtest.h>

#include <string>

#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "gui/gui_structure.h"
#include "shell_fixture.h"
#include "support/test_env.h"

namespace vantel::testing {
namespace {

// Fills the structure editor, the "Create table" dialog and the diagram with fixed data, standing
// in for the driver, and saves a picture of each in both themes. The single test runs the three in
// a row for one theme, then again for the other. All of them live in the one connection behind c_,
// so each is closed or discarded before the next is filled. The text checks before each shot make
// sure the picture shows the filled screen.
class StructureScreens : public ShellApp {
 protected:
  void SetUp() override {
    ShellApp::SetUp();
    c_ = g_gui.target;
    gui_request_finish();
    (void)gui_take_action();
    c_->modal[GUI_MODAL_OPEN_CONN] = 0;
    gui_conn_set_database("main");
    c_->status = 1;
    gui_tables_reset(40);  // a catalog of that many tables
    // The editor's SQL heading "Generated SQL for PostgreSQL" depends on this dialect.
    c_->dialect = 1;
    gui_write_state(1);
    gui_create_table_clear();
    hob_app_set_size(app_, 1440, 900);
  }
  void Theme(int dark) {
    hob_set_theme_mode(ctx_, dark, 0);
    hob_theme_apply(ctx_);
    // Set again on each theme change, after the theme is applied. The shots come after a fixed
    // number of frames, so a running animation would show in them.
    hob_get_theme(ctx_)->motion = 0;
  }
  // A table tab in its Columns view with a loaded draft of twelve columns, a few of them edited.
  void Editor() {
    int tab = gui_table_tab_open(ctx_, 3);
    gui_result_tab(tab, 1);
    gui_data_reset(2, 0);
    gui_column_set(0, "column", "TEXT", "NO");
    gui_column_set(1, "type", "TEXT", "NO");
    gui_result("main", "public.orders", "", "", 0, 1, 2);
    gui_copy_text(c_->tabs[tab].title, sizeof(c_->tabs[tab].title), "orders");
    c_->results.view = 1;
    c_->zoomed_panel = GUI_PANEL_RESULTS;
    // Eleven columns and two indexes are announced, and the calls below must match: a row set past
    // the announced count is ignored. The twelfth column is the one added to the draft afterwards.
    gui_structure_reset(tab, 11, 2, "public.orders", "Columns of public.orders", "");
    const char* names[11] = {"id",   "customer_id", "placed_at", "status", "total",      "currency",
                             "note", "shipped",     "channel",   "coupon", "legacy_code"};
    const char* types[11] = {"bigint", "bigint",  "timestamptz", "text", "numeric(12,2)", "char(3)",
                             "text",   "boolean", "text",        "text", "varchar(20)"};
    // Only id is a primary key, in line with orders_pkey below, and only status (i == 3) has a
    // default.
    for (int i = 0; i < 11; ++i)
      gui_structure_column_set(i, names[i], types[i], i == 3 ? "'new'::text" : "", i < 3, i == 0,
                               "");
    gui_structure_index_set(0, "orders_pkey", "id", 1, "primary key");
    gui_structure_index_set(1, "orders_customer_idx", "customer_id", 0, "");
    gui_structure_loaded();
    // Changes count once per row: legacy_code dropped, total retyped, one new column and one new
    // index make the 4 that the test expects.
    gui_structure_toggle(0, 10, 1);
    gui_structure_edit_column(4, 1, "numeric(14,2)");
    gui_structure_add_column();
    gui_structure_add_index();
    (void)gui_structure_take_plan();
    // The SQL is written by hand, not generated, so it has to agree with the edits above. New rows
    // are numbered after the loaded ones: 11 columns give new_column_12 and 2 indexes give
    // new_index_3.
    gui_structure_sql(
        "ALTER TABLE public.orders DROP COLUMN legacy_code;\n"
        "ALTER TABLE public.orders ALTER COLUMN total TYPE numeric(14,2);\n"
        "ALTER TABLE public.orders ADD COLUMN new_column_12 text;\n"
        "CREATE INDEX new_index_3 ON public.orders (id);",
        "");
    c_->busy = c_->loading = 0;
  }
  void Diagram() {
    gui_command_run(ctx_, GUI_COMMAND_SHOW_ER_DIAGRAM);
    (void)gui_take_action();
    c_->busy = c_->loading = 0;
    gui_er_reset(0, "");
    for (int i = 0; i < 40; ++i) {
      std::string key = "public.table_" + std::to_string(i);
      gui_er_node(key.c_str(), ("table_" + std::to_string(i)).c_str());
    }
    // Builds a tree with up to three children per table: 1 to 3 point at 0, 4 to 6 at 1, and 13 to
    // 15 at 4. Starting at 1 gives 39 edges for 40 tables. The selected table_4 thus has one
    // parent and three children to list.
    for (int i = 1; i < 40; ++i) gui_er_edge(i, (i - 1) / 3, "parent_id", "id");
    gui_er_select(4);
  }
  gui_conn* c_ = nullptr;
};

TEST_F(StructureScreens, EditorCreateTableAndDiagram) {
  TempDir dir;
  for (int dark : {1, 0}) {
    SCOPED_TRACE(dark);
    Theme(dark);
    std::string suffix = dark ? "_dark.png" : "_light.png";
    Editor();
    Frames(6);
    EXPECT_TRUE(TapHas("Structure draft: 4 changes"));
    EXPECT_TRUE(TapHas("Generated SQL for PostgreSQL"));
    ASSERT_TRUE(Shot(dir.path().string(), "structure_editor" + suffix));
    // A connection holds one draft, so it is dropped here, and the zoom set by Editor is undone
    // before the dialogs are drawn.
    gui_structure_discard();
    c_->zoomed_panel = -1;

    gui_command_run(ctx_, GUI_COMMAND_CREATE_TABLE);
    (void)gui_take_action();
    gui_create_table_sql(
        "CREATE TABLE public.orders (\n  id BIGINT GENERATED ALWAYS AS IDENTITY"
        " PRIMARY KEY\n);",
        "");
    Frames(4);
    EXPECT_TRUE(TapHas("Create table"));
    ASSERT_TRUE(Shot(dir.path().string(), "create_table" + suffix));
    c_->modal[GUI_MODAL_CREATE_TABLE] = 0;
    Frames(2);

    Diagram();
    Frames(6);
    EXPECT_TRUE(TapHas("40 tables, 39 foreign-key relationships"));
    EXPECT_TRUE(TapHas("Relationships involving table_4"));
    ASSERT_TRUE(Shot(dir.path().string(), "er_diagram" + suffix));
    c_->modal[GUI_MODAL_ER] = 0;
    Frames(2);
  }
}

}  // namespace
}  // namespace vantel::testing
