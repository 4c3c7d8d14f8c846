// Code 62 through the driver on a real SQLite file: the form's request read into a preview the
// dialog shows, and a form naming no table refused before anything runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/loop/completion_apply.h"
#include "dbclient/export_tools.h"
#include "gui/conn_record.h"
#include "requests_fixture.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

TEST_F(RequestsTest, APreviewReadsTheFormsFileIntoTheDialog) {
  vantel::testing::TempDir dir;
  const std::string shop = (dir / "shop.db").string();
  ASSERT_TRUE(db::testing::RunTool({"sqlite3", shop, "CREATE TABLE items (id, name);"}).ok);
  std::ofstream(dir / "items.csv") << "id,name\n1,a\n2,b\n3,c\n";
  conn& c = tab();
  db::Request q;
  q.Action = "connect";
  q.Path = shop;
  ASSERT_EQ(c.w->Execute(Context::Background(), nullptr, q).Error, "");
  c.tables = {"items"};
  gui_import_state& form = gui_slot(c.slot)->jobs.import;

  form.read.table = 3;  // not in the list
  post(c, 62);
  EXPECT_EQ(std::string(form.error), "choose a table");
  EXPECT_FALSE(c.cancel);
  EXPECT_FALSE(busy(c));

  form.read.table = 0;
  form.read.header = 1;
  std::snprintf(form.read.path, sizeof form.read.path, "%s", (dir / "items.csv").c_str());
  post(c, 62);
  completion done = next();
  applyCompletion(d, std::move(done));
  EXPECT_EQ(std::string(form.error), "");
  EXPECT_EQ(form.fields, 2);
  EXPECT_EQ(form.rows, 3);
  EXPECT_EQ(c.csv.table, "items");
  EXPECT_EQ(c.csv.path, (dir / "items.csv").string());
  EXPECT_EQ(c.csv.preview.Rows, 3);
  EXPECT_FALSE(busy(c));
}

}  // namespace
}  // namespace vantel::app
