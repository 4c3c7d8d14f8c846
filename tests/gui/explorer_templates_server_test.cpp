// The Explorer's Truncate on PostgreSQL names the schema even when it is called main, so psql
// empties main.t and leaves public.t alone.
#include <gtest/gtest.h>

#include <string>

#include "dbclient/engine_cli.h"
#include "gui/gui_drafts.h"
#include "gui/gui_explorer.h"
#include "shell_fixture.h"
#include "test_env.h"

namespace vantel::testing {
namespace {

// Adds nothing to ShellApp; the connection is set up inside the test, after the server
// requirement.
class ExplorerTemplatesServer : public ShellApp {};

TEST_F(ExplorerTemplatesServer, TruncateOfMainTouchesMainOnly) {
  // This also introduces url, which the psql runs below use.
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  TempDir dir;
  // The drops come first so that tables left by an interrupted run do no harm. Two rows in main.t
  // and one in public.t make the outcomes distinct: 0|1 is right, while an unqualified t, resolved
  // through the default search path to public, would give 2|0.
  CliResult setup = RunPsql(url,
                            "DROP SCHEMA IF EXISTS main CASCADE; CREATE SCHEMA main;"
                            "DROP TABLE IF EXISTS public.t; CREATE TABLE main.t(x int);"
                            "CREATE TABLE public.t(x int); INSERT INTO main.t VALUES (1),(2);"
                            "INSERT INTO public.t VALUES (3);",
                            dir.path());
  ASSERT_EQ(setup.status, 0) << setup.output;
  gui_conn_set(0, "pg", 0, 1, "");
  gui_conn_set_database("vantel");
  g_gui.target->modal[GUI_MODAL_OPEN_CONN] = 0;
  g_gui.target->dialect = 1;
  // Truncate is disabled while read-only, so Writing mode must be on before the menu opens.
  gui_write_state(1);
  // The order matters: both rows show the bare name t, and Tap returns the first.
  gui_tables_reset(2);
  gui_table_set(0, "main.t");
  gui_table_identity(0, "main", "t");
  gui_table_set(1, "public.t");
  gui_table_identity(1, "public", "t");
  gui_catalog_changed();
  Frames(4);
  // The first "t" row is main's.
  const hob_tap_item* row = Tap("t");
  ASSERT_NE(row, nullptr);
  ClickTap(*row, 1);
  const hob_tap_item* item = TapLast("Truncate table...");
  ASSERT_NE(item, nullptr);
  ClickTap(*item, 0);
  std::string sql = gui_query();
  EXPECT_EQ(sql, "TRUNCATE TABLE \"main\".\"t\";");
  // The draft ends in its own semicolon, so the count query can follow it directly. Running the
  // draft's exact text tests what the user would run, not a copy of it.
  CliResult run =
      RunPsql(url, sql + "SELECT (SELECT count(*) FROM main.t), (SELECT count(*) FROM public.t);",
              dir.path());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "0|1\n");
  (void)RunPsql(url, "DROP SCHEMA main CASCADE; DROP TABLE public.t;", dir.path());
}

}  // namespace
}  // namespace vantel::testing
