// The "Create table" dialog in the main frame: its first column per dialect, the kept draft,
// the preview and commit requests, and how the structure setters close or fail it.
#include <gtest/gtest.h>

#include <string>

#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_structure.h"
#include "shell_fixture.h"

namespace vantel::testing {
namespace {

class CreateTable : public ShellApp {
 protected:
  void SetUp() override {
    ShellApp::SetUp();
    hob_get_theme(ctx_)->motion = 0;
    c_ = g_gui.target;
    gui_request_finish();
    (void)gui_take_action();
    c_->modal[GUI_MODAL_OPEN_CONN] = 0;
    gui_create_table_clear();
    gui_conn_set_database("main");
    c_->status = 1;
    gui_write_state(1);
    Frames(8);
  }
  void Open() {
    gui_command_run(ctx_, GUI_COMMAND_CREATE_TABLE);
    Frames(3);
  }
  bool Click(const std::string& text) { return ClickLast(text); }
  gui_conn* c_ = nullptr;
};

TEST_F(CreateTable, OpensWithAnIdColumnPerDialect) {
  struct Case {
    int dialect;
    const char* id_type;
    const char* added;
  } cases[] = {{0, "INTEGER", "TEXT"},
               {1, "BIGINT", "TEXT"},
               {2, "BIGINT", "VARCHAR(255)"},
               {3, "BIGINT", "NVARCHAR(255)"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dialect);
    gui_create_table_clear();
    c_->dialect = k.dialect;
    Open();
    EXPECT_TRUE(TapHas("Create table"));
    ASSERT_EQ(gui_create_table_column_count(), 1);
    EXPECT_STREQ(gui_create_table_column_text(0, 0), "id");
    EXPECT_STREQ(gui_create_table_column_text(0, 1), k.id_type);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(gui_create_table_column_flag(0, f), 1);
    EXPECT_EQ(TapHas("Schema (optional)"), k.dialect == 1 || k.dialect == 3);
    ASSERT_TRUE(Click("+ Add column"));
    ASSERT_EQ(gui_create_table_column_count(), 2);
    EXPECT_STREQ(gui_create_table_column_text(1, 1), k.added);
    EXPECT_STREQ(gui_create_table_column_text(5, 0), "");
    EXPECT_EQ(gui_create_table_column_flag(-1, 0), 0);
    ASSERT_TRUE(Click("Close"));
    EXPECT_EQ(gui_debug_modal_count(), 0);
  }
}

// Reopening keeps the columns and asks for a new preview at the frame's end; typing does too.
TEST_F(CreateTable, TheDraftIsKeptAndPreviewedAgain) {
  Open();
  EXPECT_EQ(gui_take_action(), GUI_ACTION_PREVIEW_CREATE_TABLE);
  ASSERT_TRUE(Click("+ Add column"));
  EXPECT_EQ(gui_take_action(), GUI_ACTION_PREVIEW_CREATE_TABLE);
  gui_create_table_sql("CREATE TABLE t (id INTEGER PRIMARY KEY);", nullptr);
  Frame();
  EXPECT_TRUE(TapContains("CREATE"));
  ASSERT_TRUE(Click("Close"));
  EXPECT_EQ(gui_create_table_open(), 0);
  EXPECT_EQ(gui_debug_modal_count(), 0);
  Open();
  EXPECT_EQ(gui_create_table_column_count(), 2);
  EXPECT_EQ(gui_take_action(), GUI_ACTION_PREVIEW_CREATE_TABLE);
  Frames(2);
  EXPECT_EQ(gui_take_action(), 0);  // nothing changed since
}

// The error box coming and going grows and shrinks the dialog below the fields: the drawn
// fields stay where they are, so a click aimed at one does not land in another.
TEST_F(CreateTable, TheFieldsStayPutWhileTheErrorBoxComesAndGoes) {
  Open();
  Frames(3);
  const hob_tap_item* at = Tap("Table name");
  ASSERT_NE(at, nullptr);
  const float name = at->y;
  const char* description =
      "Design a new table visually and review the generated CREATE TABLE DDL before committing.";
  ASSERT_NE(Tap(description), nullptr);
  const float top = Tap(description)->y;
  for (const char* error : {"near \"INTEGER\": syntax error", ""}) {
    gui_create_table_sql("", error);
    Frames(3);
    ASSERT_EQ(TapHas("CREATE TABLE draft"), error[0] != 0);
    ASSERT_NE(Tap("Table name"), nullptr);
    EXPECT_EQ(Tap("Table name")->y, name) << "with the error \"" << error << "\"";
    ASSERT_NE(Tap(description), nullptr);
    EXPECT_EQ(Tap(description)->y, top);
  }
}

TEST_F(CreateTable, AddingStopsAtSixtyFourColumns) {
  Open();
  for (int i = 1; i < 64; ++i) ASSERT_TRUE(Click("+ Add column"));
  EXPECT_EQ(gui_create_table_column_count(), 64);
  ASSERT_TRUE(Click("+ Add column"));
  EXPECT_EQ(gui_create_table_column_count(), 64);
}

// Review & commit stores create_table only in Writing mode with a name; a failure shows in the
// dialog's alert and keeps the draft; success closes and clears the form.
TEST_F(CreateTable, ReviewCommitAndItsOutcome) {
  Open();
  (void)gui_take_action();
  ASSERT_TRUE(Click("e.g. orders"));  // the name field's placeholder
  gui_test_text(ctx_, "orders");
  Frames(2);
  EXPECT_STREQ(gui_create_table_name(), "orders");
  gui_write_state(0);
  Frames(2);
  EXPECT_TRUE(TapHas("Read-only: turn on Writing to commit."));
  (void)gui_take_action();
  ASSERT_TRUE(Click("Review & commit"));
  EXPECT_NE(gui_take_action(), GUI_ACTION_CREATE_TABLE);
  gui_write_state(1);
  ASSERT_TRUE(Click("Review & commit"));
  EXPECT_EQ(gui_take_action(), GUI_ACTION_CREATE_TABLE);
  gui_structure_review("", "", "", "", "table \"orders\" already exists");
  Frame();
  EXPECT_TRUE(TapHas("CREATE TABLE draft"));
  EXPECT_TRUE(TapContains("already exists"));
  gui_structure_done(0, "disk I/O error");
  EXPECT_STREQ(gui_create_table_error(), "disk I/O error");
  EXPECT_EQ(gui_create_table_open(), 1);
  gui_structure_done(1, "Created orders");
  EXPECT_EQ(gui_create_table_open(), 0);
  EXPECT_EQ(gui_create_table_column_count(), 0);
  EXPECT_STREQ(gui_create_table_name(), "");
  Frames(2);
  EXPECT_EQ(gui_debug_modal_count(), 0);
}

// Discard starts over with the single "id" column.
TEST_F(CreateTable, DiscardRecreatesTheIdColumn) {
  c_->dialect = 2;
  Open();
  ASSERT_TRUE(Click("+ Add column"));
  ASSERT_TRUE(Click("+ Add column"));
  ASSERT_EQ(gui_create_table_column_count(), 3);
  ASSERT_TRUE(Click("Discard"));
  ASSERT_EQ(gui_create_table_column_count(), 1);
  EXPECT_STREQ(gui_create_table_column_text(0, 0), "id");
  EXPECT_STREQ(gui_create_table_column_text(0, 1), "BIGINT");
  EXPECT_EQ(gui_create_table_open(), 1);
}

}  // namespace
}  // namespace vantel::testing
