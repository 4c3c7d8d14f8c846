// The create-table bridge against the real form in the main frame: the draft it reads row by
// row, the planner's answer shown in the preview, and a valid preview clearing an old error.
#include <gtest/gtest.h>

#include <string>

#include "app/explorer/create_table.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_structure.h"
#include "ready_shell.h"

namespace vantel::app {
namespace {

class CreateTableBridge : public ReadyShell {
 protected:
  void SetUp() override {
    ReadyShell::SetUp();
    gui_create_table_clear();
    gui_write_state(1);
    Frames(8);
  }
  // What the driver's preview does: read, plan for SQLite, hand back.
  Result<db::StructurePlan> Preview() {
    createTableDraft d = readCreateTableDraft();
    auto plan = db::PlanCreateTable("sqlite", d.schema, d.table, d.columns);
    if (plan) {
      createTableSQLToC(plan->SQL, Ok());
    } else {
      createTableSQLToC("", Fail(plan.error()));
    }
    return plan;
  }
};

TEST_F(CreateTableBridge, EmptyFormThenAValidPreview) {
  createTableDraft empty = readCreateTableDraft();
  EXPECT_EQ(empty.schema, "");
  EXPECT_EQ(empty.table, "");
  EXPECT_TRUE(empty.columns.empty());
  auto refused = db::PlanCreateTable("sqlite", "", "orders", empty.columns);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "add at least one column");

  gui_command_run(ctx_, GUI_COMMAND_CREATE_TABLE);
  Frames(3);
  ASSERT_TRUE(Click("e.g. orders"));  // the name field's placeholder
  gui_test_text(ctx_, "orders");
  Frames(2);
  createTableSQLToC("", Fail(refused.error()));
  EXPECT_STREQ(gui_create_table_error(), "add at least one column");

  auto plan = Preview();
  ASSERT_TRUE(plan.has_value()) << plan.error().message();
  EXPECT_STREQ(gui_create_table_error(), "");
  Frames(2);
  // The preview draws the SQL token by token.
  for (const char* token : {"CREATE", "\"orders\"", "AUTOINCREMENT"}) EXPECT_TRUE(TapHas(token));

  ASSERT_TRUE(Click("+ Add column"));
  createTableDraft two = readCreateTableDraft();
  EXPECT_EQ(two.table, "orders");
  ASSERT_EQ(two.columns.size(), 2u);
  const db::CreateColumnDraft& id = two.columns[0];
  EXPECT_EQ(id.Name, "id");
  EXPECT_EQ(id.Type, "INTEGER");
  EXPECT_TRUE(id.NotNull && id.PrimaryKey && id.AutoIncrement);
  const db::CreateColumnDraft& added = two.columns[1];
  EXPECT_FALSE(added.NotNull || added.PrimaryKey || added.AutoIncrement);

  // The form keeps what fits: the error's text is cut at a character boundary.
  createTableSQLToC("", Fail(std::string(3000, 'e')));
  EXPECT_LT(std::string(gui_create_table_error()).size(), 1024u);
  EXPECT_GT(std::string(gui_create_table_error()).size(), 1000u);
}

}  // namespace
}  // namespace vantel::app
