// Foreign keys of a browsed PostgreSQL table through the driver and the real screens: a
// composite key marks both of its columns with one label naming both targets, a lookup of a key
// cell fills the reference preview with the referenced row, and a lookup the user cancels while
// the referenced table is locked shows why and no fields.
#include <libpq-fe.h>
#include <unistd.h>

#include <string>

#include "app/results/reference_lookup.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "gui/gui_results.h"
#include "gui/results/results.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

PGconn* connectTo(const std::string& url) {
  PGconn* pg = PQconnectdb(url.c_str());
  EXPECT_EQ(PQstatus(pg), CONNECTION_OK) << PQerrorMessage(pg);
  PQsetNoticeProcessor(
      pg, [](void*, const char*) {}, nullptr);
  return pg;
}

void exec(PGconn* pg, const std::string& sql) {
  PGresult* res = PQexec(pg, sql.c_str());
  EXPECT_TRUE(PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK)
      << sql << ": " << PQerrorMessage(pg);
  PQclear(res);
}

class ReferenceLookupTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    const char* url = std::getenv("VANTEL_TEST_PG_URL");
    if (!url || !*url) return;
    url_ = url;
    installReferences(d);
    useScreenTabs();
    PGconn* pg = connectTo(url_);
    exec(pg, "DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    exec(pg, "CREATE SCHEMA " + schema_);
    exec(pg, "CREATE TABLE " + schema_ +
                 ".parent (a int, b int, name text, photo bytea, PRIMARY KEY (a, b))");
    exec(pg, "CREATE TABLE " + schema_ +
                 ".child (id int PRIMARY KEY, note text, pa int, pb int,"
                 " FOREIGN KEY (pa, pb) REFERENCES " +
                 schema_ + ".parent (a, b))");
    exec(pg, "INSERT INTO " + schema_ +
                 ".parent VALUES (1, 2, 'first', '\\x00ff'), (3, 4, 'second', NULL)");
    exec(pg, "INSERT INTO " + schema_ + ".child VALUES (10, 'x', 1, 2), (11, 'y', 3, 4)");
    PQfinish(pg);
  }
  void TearDown() override {
    gui_conn_use(-1);
    QueryCompletionTest::TearDown();
    if (url_.empty()) return;
    PGconn* pg = connectTo(url_);
    exec(pg, "DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    PQfinish(pg);
  }
  // Connects and browses the child table in a table tab.
  void browseChild() {
    c_ = &tab(kStatusNew);
    file = url_;
    post(*c_, GUI_ACTION_OPEN_CONNECTION);
    gui_conn_use(c_->slot);
    ASSERT_EQ(gui_conn_status(c_->slot), kStatusOpen);
    g_ = gui_slot(c_->slot);
    int index = -1;
    for (size_t i = 0; i < c_->tables.size(); ++i)
      if (c_->tables[i].find(schema_) != std::string::npos &&
          c_->tables[i].find("child") != std::string::npos)
        index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    int t = gui_table_tab_open(nullptr, index);
    ASSERT_GE(t, 1);
    gui_result_tab(t, 0);
    gui_post_action(GUI_ACTION_BROWSE_TABLE);
    ASSERT_EQ(gui_take_action(), GUI_ACTION_BROWSE_TABLE);
    post(*c_, GUI_ACTION_BROWSE_TABLE);
    gui_conn_use(c_->slot);
    ASSERT_EQ(g_->results.loaded_rows, 2);
  }
  // Selects the key cell of `row` and starts its lookup as the grid does.
  void startLookup(int row) {
    gui_conn_use(c_->slot);
    g_->results.cur_row = row;
    g_->results.cur_col = 2;
    g_->results.anchor_row = g_->results.anchor_col = -1;
    gui_reference_start(g_);
    ASSERT_EQ(gui_take_action(), GUI_ACTION_INSPECT_REFERENCE);
  }

  std::string url_;
  std::string schema_ = "refs_" + std::to_string(getpid());
  conn* c_ = nullptr;
  gui_conn* g_ = nullptr;
};

TEST_F(ReferenceLookupTest, CompositeKeyMarksBothColumnsAndTheLookupReadsTheRow) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  browseChild();
  const gui_column_info* infos = g_->results.store.infos;
  EXPECT_EQ(infos[0].reference_kind, 0);
  EXPECT_EQ(infos[1].reference_kind, 0);
  for (int column : {2, 3}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(infos[column].reference_kind, 1);  // declared, not guessed
    std::string target = infos[column].reference_target;
    EXPECT_NE(target.find("parent"), std::string::npos) << target;
    EXPECT_NE(target.find("(a, b)"), std::string::npos) << target;
  }
  EXPECT_STREQ(infos[2].reference_target, infos[3].reference_target);

  startLookup(0);
  post(*c_, GUI_ACTION_INSPECT_REFERENCE);
  gui_conn_use(c_->slot);
  const gui_reference_lookup& l = g_->lookup;
  EXPECT_EQ(l.reading, 0);
  EXPECT_STREQ(l.error, "");
  EXPECT_EQ(l.matches, 1);
  ASSERT_EQ(l.fields, 4);
  struct Field {
    const char* name;
    const char* value;
    int notNull;
  } fields[] = {{"a", "1", 1}, {"b", "2", 1}, {"name", "first", 1}, {"photo", "0x00ff", 1}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(fields[i].name);
    EXPECT_STREQ(l.names[i], fields[i].name);
    EXPECT_STREQ(l.values[i], fields[i].value);
    EXPECT_EQ(l.not_null[i], fields[i].notNull);
  }
  EXPECT_NE(std::string(l.sql).find("= 1"), std::string::npos) << l.sql;

  startLookup(1);  // the second parent's photo is NULL
  post(*c_, GUI_ACTION_INSPECT_REFERENCE);
  gui_conn_use(c_->slot);
  ASSERT_EQ(g_->lookup.fields, 4);
  EXPECT_STREQ(g_->lookup.values[2], "second");
  EXPECT_STREQ(g_->lookup.values[3], "NULL");
  EXPECT_EQ(g_->lookup.not_null[3], 0);
}

TEST_F(ReferenceLookupTest, ACancelledLookupShowsWhyAndNoFields) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  browseChild();
  // Another session holds the referenced table, so the lookup waits until it is cancelled.
  PGconn* holder = connectTo(url_);
  exec(holder, "BEGIN");
  exec(holder, "LOCK TABLE " + schema_ + ".parent IN ACCESS EXCLUSIVE MODE");
  startLookup(0);
  gui_conn_use(c_->slot);
  dispatchAction(d, GUI_ACTION_INSPECT_REFERENCE, *c_);
  ASSERT_TRUE(c_->runsRequest());
  // Wait until the server shows the lookup blocked on the lock, then cancel it.
  for (int i = 0; i < 2000; ++i) {
    std::string query = "SELECT count(*) FROM pg_locks WHERE NOT granted AND relation = '" +
                        schema_ + ".parent'::regclass";
    PGresult* res = PQexec(holder, query.c_str());
    bool waiting =
        PQresultStatus(res) == PGRES_TUPLES_OK && std::string(PQgetvalue(res, 0, 0)) != "0";
    PQclear(res);
    if (waiting) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  post(*c_, GUI_ACTION_CANCEL_REQUEST);
  exec(holder, "ROLLBACK");
  PQfinish(holder);
  gui_conn_use(c_->slot);
  EXPECT_STREQ(g_->lookup.error, "Lookup cancelled. Nothing else was read.");
  EXPECT_EQ(g_->lookup.fields, 0);
  EXPECT_EQ(g_->lookup.reading, 0);
}

}  // namespace
}  // namespace vantel::app
