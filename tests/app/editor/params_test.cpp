/*
 * Follows a query's parameters from the question to the stored history text. askParams fills the
 * parameter block of the selected connection, gui_params_set stands in for the user's input, and
 * readRunParams returns the values together with the first name still unfilled. withParamsNote
 * then appends the values to the SQL as comment lines, and withoutParamsNote takes them off again.
 * The connection has to be selected before askParams, since the block belongs to it.
 */
#include "app/editor/params.h"

#include <gtest/gtest.h>

#include "dbclient/sql/params.h"
#include "driver_fixture.h"
#include "gui/conn_record.h"
#include "gui/gui_drafts.h"
#include "ready_shell.h"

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

  // The last argument is the NULL flag: with 1 the parameter is bound as NULL, with 0 as the given
  // text, even if that is empty.
  gui_params_set("a", "x", 0);
  runParams partial = readRunParams({"a", "b", "e"});
  // Both b and e are open at this point; the first in the order of the names is reported. Values
  // already filled are returned all the same.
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

// The block holds 16 parameters. The set call for p17 has no effect on the result, so p17 is
// reported as unfilled and the query cannot pass as complete with a value missing.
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
  EXPECT_EQ(g_gui.target->params.count, 16);
  EXPECT_EQ(readRunParams(names).unfilled, "p17");
}

// The real dialog in the main frame, from asking to the note stored in history.
class ParamsDialogTest : public ReadyShell {
 protected:
  void SetUp() override {
    ReadyShell::SetUp();
    Frames(4);
  }
};

TEST_F(ParamsDialogTest, AskReadAndNote) {
  const std::string sql = "SELECT :a,\n  :b FROM t";
  std::vector<std::string> names = db::Params(sql, "sqlite");
  ASSERT_EQ(names, (std::vector<std::string>{"a", "b"}));
  askParams(35, names, sql, "sqlite");
  // The dialog is only drawn by the frames that follow askParams, so its texts cannot be found
  // before they have run.
  Frames(3);
  EXPECT_TRUE(TapHas("Query parameters"));
  for (const std::string& n : names) {
    // The dialog must show the same excerpt of the SQL that db::ParamContext gives for the name.
    std::string context = db::ParamContext(sql, "sqlite", n);
    ASSERT_FALSE(context.empty());
    EXPECT_TRUE(TapContains(context)) << context;
  }

  // Filled out of order on purpose: a is still reported as unfilled, and it is absent from the
  // values instead of being there as an empty text.
  gui_params_set("b", "x", 0);
  runParams only_b = readRunParams(names);
  EXPECT_EQ(only_b.unfilled, "a");
  EXPECT_EQ(only_b.values.count("a"), 0u);
  EXPECT_EQ(only_b.values.at("b"), (db::ParamValue{"x", false}));

  gui_params_set("a", "", 1);
  runParams both = readRunParams(names);
  EXPECT_EQ(both.unfilled, "");
  EXPECT_EQ(both.values.at("a"), (db::ParamValue{"", true}));
  std::string stored = withParamsNote(sql, both.values);
  // The note lists a before b although b was filled first.
  EXPECT_TRUE(stored.ends_with("\n--   :a = NULL\n--   :b = x")) << stored;
  EXPECT_EQ(withoutParamsNote(stored), sql);
  EXPECT_EQ(withoutParamsNote(stored + "\n-- done"), stored + "\n-- done");
}

// Only "no value" and "NULL" are states of their own; any other reads the typed text.
TEST(ParamFromState, EveryOtherStateIsText) {
  EXPECT_EQ(paramFromState(0, "typed"), std::nullopt);
  // For NULL the typed text is dropped, so the value compares equal whatever the field held.
  EXPECT_EQ(paramFromState(2, "typed"), (db::ParamValue{"", true}));
  for (int state : {1, 3, 4, -1, 255})
    EXPECT_EQ(paramFromState(state, "typed"), (db::ParamValue{"typed", false})) << state;
  // An empty text is still a value; only state 0 gives none.
  EXPECT_EQ(paramFromState(3, ""), (db::ParamValue{"", false}));
}

TEST(WithoutParamsNote, CutsOnlyATrailingNote) {
  const std::string note =
      "\n-- Bound parameters (sent separately, not part of the SQL):\n--   :a = 1\n--\t:b = NULL";
  // The note counts only if it starts on a new line and parameter lines follow it to the very end.
  // "-- done" is a comment but no parameter line, so that text stays whole. With two notes, the
  // SQL line "B" ends the first one, and only the second is cut. A heading without any parameter
  // lines is cut too.
  struct Case {
    std::string text, want;
  } cases[] = {
      {"SELECT :a, :b" + note, "SELECT :a, :b"},
      {"SELECT 1", "SELECT 1"},
      {"SELECT :a" + note + "\n-- done", "SELECT :a" + note + "\n-- done"},
      {"SELECT :a" + note + "\n", "SELECT :a" + note + "\n"},  // an empty line after it
      {"SELECT :a" + note + "\nSELECT 2", "SELECT :a" + note + "\nSELECT 2"},
      {"A" + note + "\nB" + note, "A" + note + "\nB"},  // the last note only
      {"-- Bound parameters\n--   :a = 1", "-- Bound parameters\n--   :a = 1"},  // no line feed
      {"SELECT 1\n-- Bound parameters", "SELECT 1"},
  };
  for (const Case& k : cases) EXPECT_EQ(withoutParamsNote(k.text), k.want) << k.text;
}

TEST(WithParamsNote, NoteOnlyWithValues) {
  EXPECT_EQ(withParamsNote("SELECT 1", {}), "SELECT 1");
  // The second member is the NULL flag, written to the note as the word NULL. A text value is
  // written as it is, without quotes.
  db::ParamValues v{{"a", {"x", false}}, {"b", {"", true}}};
  EXPECT_EQ(withParamsNote("SELECT :a, :b", v),
            "SELECT :a, :b\n-- Bound parameters (sent separately, not part of the SQL):\n"
            "--   :a = x\n--   :b = NULL");
}

}  // namespace
}  // namespace vantel::app
