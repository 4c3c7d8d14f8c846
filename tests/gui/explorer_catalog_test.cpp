// The Explorer's catalog model: schema nodes, kept expansion, object ranges, the order of its
// catalog requests and the statements of the table menu.
#include <gtest/gtest.h>

#include <string>

#include "gui/conn_record.h"
#include "gui/gui_explorer.h"
#include "gui_fixture.h"

namespace vantel::testing {
namespace {

// Each test plays the driver's side through the setters, then reads the results straight from
// `c_->explorer`; no test here draws a frame, so derived state is checked without the panel.
class ExplorerCatalog : public GuiApp {
 protected:
  void SetUp() override {
    GuiApp::SetUp();
    gui_conn_set_database("shop");
    c_ = g_gui.target;
  }
  // Tables as (schema, name); the key is the name.
  void Tables(std::initializer_list<std::pair<const char*, const char*>> list) {
    // The reset fixes the row count before rows are filled by index. Name and identity must go to
    // the same row, so only the second call advances `i`.
    gui_tables_reset(static_cast<int>(list.size()));
    int i = 0;
    for (const auto& [schema, name] : list) {
      gui_table_set(i, name);
      gui_table_identity(i++, schema, name);
    }
    gui_catalog_changed();
  }
  std::string Schema(int node) { return c_->explorer.schemas[node].name; }
  gui_conn* c_ = nullptr;
};

TEST_F(ExplorerCatalog, SchemaNodesShareEmptyNamesAndPutObjectOnlySchemasLast) {
  // A null schema counts as "", so rows 0 and 2 share node 0 and rows 1 and 3 share "sales".
  Tables({{"", "a"}, {"sales", "b"}, {nullptr, "c"}, {"sales", "d"}});
  gui_object_groups(2, "");
  gui_object_group(0, "audit", 0, 3);
  gui_object_group(1, "sales", 2, 1);
  gui_explorer_rebuild_schemas(c_);
  ASSERT_EQ(c_->explorer.schema_count, 3);
  EXPECT_EQ(Schema(0), "");
  EXPECT_EQ(Schema(1), "sales");
  EXPECT_EQ(Schema(2), "audit");
  EXPECT_EQ(c_->explorer.table_schema[2], 0);
  EXPECT_EQ(c_->explorer.schemas[1].groups[2], 1);
  // The total sums the groups' object counts, 3 + 1, not the number of groups.
  EXPECT_EQ(c_->explorer.group_total, 4);
}

TEST_F(ExplorerCatalog, ANewListKeepsExpansionByTableAndDropsColumns) {
  Tables({{"", "a"}, {"", "b"}, {"", "c"}});
  gui_table_set_expanded(1, 1);
  // Two columns are announced for table 1. The column calls that follow carry only a position, so
  // they depend on this call, and position 2 is already past the end.
  gui_schema_columns(1, 2);
  gui_schema_column(0, "id");
  gui_schema_column(2, "ignored");
  gui_schema_columns_done(1, "");
  EXPECT_STREQ(c_->explorer.tables[1].columns[0], "id");
  // A new table that sorts first moves "b" down a row; "b" stays the expanded one.
  Tables({{"", "_new"}, {"", "a"}, {"", "b"}, {"", "c"}});
  // Row 1 now holds "a"; expansion kept by row number would have opened the wrong table.
  EXPECT_FALSE(c_->explorer.tables[1].expanded);
  EXPECT_TRUE(c_->explorer.tables[2].expanded);
  EXPECT_FALSE(c_->explorer.tables[2].columns_loaded);
  EXPECT_EQ(c_->explorer.tables[2].column_count, 0);
  // A failed read leaves its note until the table is opened again.
  gui_schema_columns_done(2, "permission denied");
  // A failed read still counts as loaded. Expanding the table again, even while it is open, clears
  // both the flag and the note so that the columns can be read anew.
  EXPECT_TRUE(c_->explorer.tables[2].columns_loaded);
  gui_table_set_expanded(2, 1);
  EXPECT_FALSE(c_->explorer.tables[2].columns_loaded);
  EXPECT_STREQ(c_->explorer.tables[2].note, "");
  // Another database's list has none of these tables: nothing shows expanded.
  Tables({{"", "x"}, {"", "y"}, {"", "z"}});
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(c_->explorer.tables[i].expanded) << i;
}

TEST_F(ExplorerCatalog, ObjectsExtendAGroupOnlyNextToItsRange) {
  gui_object_groups(1, "");
  gui_object_group(0, "public", 0, 4);
  gui_object_list(0, 4, 0, "");
  gui_object_set(0, 1, "public", "f1");
  gui_object_set(0, 2, "public", "f2");
  // The name is stored in slot 0, but the range stays at first 1, listed 2: it grew when slot 2
  // followed slot 1, and does not grow at the front.
  gui_object_set(0, 0, "public", "f0");  // not next to 1..2
  gui_object_set(0, 4, "public", "out of range");
  const gui_object_group_entry& g = c_->explorer.groups[0];
  EXPECT_EQ(g.first, 1);
  EXPECT_EQ(g.listed, 2);
  EXPECT_STREQ(c_->explorer.lists[0].names[0], "f0");
  for (int i = 0; i < 30; ++i) gui_object_property("name", "value");
  EXPECT_EQ(c_->explorer.detail.property_count, 24);
}

TEST_F(ExplorerCatalog, RequestsComeOneAtATimeInOrder) {
  Tables({{"", "a"}, {"", "b"}});
  int a = -1, b = -1;
  // The return value tells the request: 1 for the object groups, 4 for the columns of table `b`, 2
  // for the list of kind `a`, 3 for the detail of object `b` of kind `a`, and 0 for nothing to
  // send.
  EXPECT_EQ(gui_take_object_request(&a, &b), 1);
  EXPECT_EQ(gui_take_object_request(&a, &b), 0);  // outstanding
  gui_object_groups(3, "");
  gui_object_group(0, "", 1, 2);  // procedures
  gui_object_group(1, "", 3, 2);  // sequences, expanded below
  gui_object_group(2, "", 5, 2);  // types
  c_->explorer.groups[1].expanded = 1;
  // Columns of an expanded table are requested ahead of any object list.
  gui_table_set_expanded(1, 1);
  EXPECT_EQ(gui_take_object_request(&a, &b), 4);
  EXPECT_EQ(b, 1);
  gui_schema_columns(1, 0);
  gui_schema_columns_done(1, "");
  EXPECT_EQ(gui_take_object_request(&a, &b), 2);
  EXPECT_EQ(a, 3);  // the expanded group's kind first
  gui_object_list(3, 2, 0, "");
  EXPECT_EQ(gui_take_object_request(&a, &b), 2);
  EXPECT_EQ(a, 1);
  // The error also ends the outstanding request, so the next kind can follow.
  gui_object_list(1, 0, 0, "timeout");  // failed: never asked again
  EXPECT_EQ(gui_take_object_request(&a, &b), 2);
  EXPECT_EQ(a, 5);
  gui_object_list(5, 2, 0, "");
  gui_object_set(5, 0, "", "mood");
  // This takes the group's index, 2, while the request and its answer below use that group's kind,
  // 5.
  gui_object_open_detail(2, 0);
  EXPECT_STREQ(c_->explorer.detail.title, ".mood");
  EXPECT_EQ(gui_take_object_request(&a, &b), 3);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 0);
  gui_object_detail(5, 0, "CREATE TYPE mood", "", "");
  EXPECT_EQ(gui_take_object_request(&a, &b), 0);
}

TEST_F(ExplorerCatalog, TableTemplatesQuoteForTheDialect) {
  struct Case {
    // `dialect` picks the quotes, and a closing quote inside a name is doubled: a"b becomes
    // "a""b". Dialect 0 leaves the schema out and empties a table with DELETE.
    int dialect, which;
    const char *schema, *name, *want;
  } cases[] = {
      {0, 0, "main", "a\"b", "SELECT *\nFROM \"a\"\"b\"\nLIMIT 100;"},
      {0, 1, "main", "a\"b", "DELETE FROM \"a\"\"b\";"},
      {1, 1, "main", "t", "TRUNCATE TABLE \"main\".\"t\";"},
      {1, 2, "public", "t", "DROP TABLE \"public\".\"t\";"},
      {2, 0, "", "t`x", "SELECT *\nFROM `t``x`\nLIMIT 100;"},
      {3, 0, "dbo", "t", "SELECT TOP (100) *\nFROM [dbo].[t];"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.want);
    c_->dialect = k.dialect;
    char out[GUI_TEMPLATE_BYTES];
    ASSERT_EQ(gui_table_template(k.which, k.schema, k.name, out), 1);
    EXPECT_STREQ(out, k.want);
  }
  // A statement that does not fit is refused whole and the buffer emptied, since a cut DROP TABLE
  // could name a different table.
  std::string long_name(1200, 'x');
  char out[GUI_TEMPLATE_BYTES];
  EXPECT_EQ(gui_table_template(2, "", long_name.c_str(), out), 0);
  EXPECT_STREQ(out, "");
}

}  // namespace
}  // namespace vantel::testing
