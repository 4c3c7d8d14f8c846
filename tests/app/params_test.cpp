/*
 * Follows bound query parameters from question to value. askParams fills the params block of the
 * tab that gui_conn_use selected, gui_params_set answers one name at a time, and readRunParams
 * turns the block into values plus the first name still unanswered. The last test covers the note
 * that withParamsNote appends to the SQL.
 */
#include "app/bridge/params.h"

#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "gui/conn_record.h"
#include "gui/gui_drafts.h"

namespace vantel::app {
namespace {

using ParamsTest = DriverTest;

TEST_F(ParamsTest, AskFillAndReadBack) {
  conn& c = tab();
  gui_conn_use(c.slot);
  askParams(35, {"a", "b", "e"}, "SELECT :a,\n :b, :e", "sqlite");
  gui_params_block& b = g_gui.target->params;
  ASSERT_EQ(b.count, 3);
  EXPECT_EQ(b.action, 35);
  EXPECT_STREQ(b.names[1], "b");
  EXPECT_NE(std::string(b.context[1]).find(":b"), std::string::npos);

  // The last argument is the NULL flag. Both b and e are unanswered here, and b is reported
  // because it comes first in the list.
  gui_params_set("a", "x", 0);
  runParams partial = readRunParams({"a", "b", "e"});
  EXPECT_EQ(partial.unfilled, "b");
  EXPECT_EQ(partial.values.at("a").Text, "x");

  gui_params_set("b", "", 1);
  gui_params_set("e", "", 0);  // Empty: a value, the empty text
  runParams full = readRunParams({"a", "b", "e"});
  EXPECT_EQ(full.unfilled, "");
  EXPECT_EQ(full.values.at("a"), (db::ParamValue{"x", false}));
  EXPECT_EQ(full.values.at("b"), (db::ParamValue{"", true}));
  EXPECT_EQ(full.values.at("e"), (db::ParamValue{"", false}));
}

TEST_F(ParamsTest, SeventeenthNameIsTheFirstUnfilled) {
  conn& c = tab();
  gui_conn_use(c.slot);
  std::vector<std::string> names;
  std::string sql = "SELECT 1";
  for (int i = 1; i <= 17; ++i) {
    names.push_back("p" + std::to_string(i));
    sql += ", :p" + std::to_string(i);
  }
  askParams(35, names, sql, "sqlite");
  for (int i = 1; i <= 17; ++i) gui_params_set(names[static_cast<size_t>(i - 1)].c_str(), "v", 0);
  // The block takes 16 names, so the answer for p17 has no entry to land in and p17 stays
  // unfilled.
  EXPECT_EQ(g_gui.target->params.count, 16);
  EXPECT_EQ(readRunParams(names).unfilled, "p17");
}

TEST(WithParamsNote, NoteOnlyWithValues) {
  EXPECT_EQ(withParamsNote("SELECT 1", {}), "SELECT 1");
  db::ParamValues v{{"a", {"x", false}}, {"b", {"", true}}};
  EXPECT_EQ(withParamsNote("SELECT :a, :b", v),
            "SELECT :a, :b\n-- Bound parameters (sent separately, not part of the SQL):\n"
            "--   :a = x\n--   :b = NULL");
}

}  // namespace
}  // namespace vantel::app
