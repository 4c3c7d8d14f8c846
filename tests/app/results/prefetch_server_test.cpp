// Reads ahead against a PostgreSQL server on loopback, in a database of the test's own with 30
// tables: what the task reads and in which order, a table opened from the dataset cache, a
// production tab, a pool too small for a second session and the back-off after it, Writing mode
// and a transaction cancelling the task.
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/explorer/browsing_completions.h"
#include "app/loop/completion_apply.h"
#include "app/results/filter_sync.h"
#include "app/results/prefetch.h"
#include "dbclient/drivers/engines.h"
#include "dbclient/drivers/session_errors.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "gui/gui_results.h"
#include "gui/gui_structure.h"
#include "gui/results/results_bars.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

void exec(const std::string& url, const std::string& sql) {
  PGconn* pg = PQconnectdb(url.c_str());
  ASSERT_EQ(PQstatus(pg), CONNECTION_OK) << PQerrorMessage(pg);
  PQsetNoticeProcessor(
      pg, [](void*, const char*) {}, nullptr);
  PGresult* res = PQexec(pg, sql.c_str());
  EXPECT_TRUE(PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK)
      << sql << ": " << PQerrorMessage(pg);
  PQclear(res);
  PQfinish(pg);
}

std::string withDatabase(const std::string& url, const std::string& db) {
  std::size_t slash = url.find('/', url.find("://") + 3);
  std::size_t query = url.find('?', slash);
  return url.substr(0, slash + 1) + db + (query == std::string::npos ? "" : url.substr(query));
}

using read = std::pair<std::string, std::string>;  // request word, table

class PrefetchServerTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    base_ = std::getenv("VANTEL_TEST_PG_URL") ? std::getenv("VANTEL_TEST_PG_URL") : "";
    if (base_.empty()) return;
    db_ = "vantel_prefetch_" + std::to_string(::getpid());
    exec(base_, "DROP DATABASE IF EXISTS " + db_);
    exec(base_, "CREATE DATABASE " + db_);
    url_ = withDatabase(base_, db_);
    std::string tables;
    for (int i = 1; i <= 30; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "t%02d", i);
      tables += std::string("CREATE TABLE ") + name + " (id int PRIMARY KEY, v text);" +
                "INSERT INTO " + name + " VALUES (1, 'a'), (2, 'b');";
    }
    exec(url_, tables);
    installPrefetch(d);
    d.hooks.applyPrefetch = [this](driver& dr, const bgResult& r) {
      if (r.done) {
        ++ends;
        if (r.err) lastError = r.err->message();
        if (r.err && !r.err->Is(kCanceled)) failures++;
      } else {
        reads.emplace_back(r.req.Action, r.req.Table);
      }
      applyPrefetch(dr, r);
    };
  }
  void TearDown() override {
    closeAllSlots(d);
    d.closes->Wait();
    if (!db_.empty()) exec(base_, "DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE)");
    QueryCompletionTest::TearDown();
  }

  // Turns the loop until the tab's task has ended and nothing waits (a guard, not a timing).
  void settle(conn& c) {
    for (int i = 0; i < 20000 && (c.bgCancel || d.q.prefetch->size() > 0); ++i) {
      ASSERT_TRUE(turn(d));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(c.bgCancel);
  }

  std::vector<read> expected(const conn& c, std::vector<std::string> words) const {
    std::vector<read> out;
    for (const std::string& w : words)
      for (std::size_t i = 0; i < 24; ++i) out.emplace_back(w, c.tables[i]);
    return out;
  }

  // A structured PostgreSQL form for the test database with a pool of `pool` connections.
  void structuredForm(int pool) {
    d.screens.connection = [this, pool](gui_connection_form* f) {
      *f = gui_connection_form{};
      std::string rest = url_.substr(url_.find("://") + 3);
      std::string user = rest.substr(0, rest.find(':'));
      std::string pass = rest.substr(user.size() + 1, rest.find('@') - user.size() - 1);
      std::string host = rest.substr(rest.find('@') + 1);
      std::string port = host.substr(host.find(':') + 1);
      port = port.substr(0, port.find('/'));
      host = host.substr(0, host.find(':'));
      std::snprintf(f->username, sizeof f->username, "%s", user.c_str());
      std::snprintf(f->password, sizeof f->password, "%s", pass.c_str());
      std::snprintf(f->host, sizeof f->host, "%s", host.c_str());
      std::snprintf(f->port, sizeof f->port, "%s", port.c_str());
      std::snprintf(f->database, sizeof f->database, "%s", db_.c_str());
      std::snprintf(f->name, sizeof f->name, "%s", "pool test");
      const auto engines = db::Engines();
      for (std::size_t i = 0; i < engines.size(); ++i)
        if (engines[i].ID == "postgres") f->engine = static_cast<int32_t>(i);
      f->tls = 3;  // prefer
      f->structured = 1;
      f->pool_max = pool;
    };
  }

  std::string base_, db_, url_;
  std::vector<read> reads;
  int ends = 0, failures = 0;
  std::string lastError;
};

TEST_F(PrefetchServerTest, ConnectReadsTheFirst24TablesAndTheFifthOpensFromTheCache) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  conn& c = tab(kStatusNew);
  file = url_;
  post(c, 1);
  ASSERT_EQ(c.tables.size(), 30u);
  ASSERT_TRUE(c.bg);
  settle(c);
  EXPECT_EQ(reads, expected(c, {"schema", "browse"}));
  EXPECT_EQ(lastError, "");
  EXPECT_TRUE(c.bgQueued.empty());
  reads.clear();

  // Opening the fifth table answers from what was read ahead: fetched before the click.
  SystemTime click = std::chrono::system_clock::now();
  d.screens.tableIndex = [] { return 4; };
  d.screens.actionTab = [] { return 1; };
  post(c, 2);
  const db::Response& shown = c.snapshots[1][kViewData];
  EXPECT_EQ(shown.Error, "");
  EXPECT_EQ(shown.Table, c.tables[4]);
  EXPECT_EQ(shown.Rows.size(), 2u);
  EXPECT_LT(shown.FetchedAt, click);

  // The other views of the opened table are read ahead.
  settle(c);
  std::vector<read> ahead;
  for (const char* w : {"schema", "indexes", "constraints", "ddl"})
    ahead.emplace_back(w, c.tables[4]);
  EXPECT_EQ(reads, ahead);

  // A production tab reads column lists only: the open table's first, then the catalog's.
  reads.clear();
  c.env = kEnvProduction;
  prefetchTables(d, c, {});
  settle(c);
  std::vector<read> schemas{{"schema", c.tables[4]}};
  for (std::size_t i = 0; schemas.size() < 24; ++i)
    if (i != 4) schemas.emplace_back("schema", c.tables[i]);
  EXPECT_EQ(reads, schemas);
}

TEST_F(PrefetchServerTest, APoolOfTwoFailsTheTaskAndNothingStartsFor60Seconds) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  structuredForm(2);
  conn& c = tab(kStatusNew);
  post(c, 1);
  ASSERT_EQ(gui_conn_status(c.slot), kStatusOpen) << gui_conn_detail(c.slot);
  settle(c);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(lastError, db::errPoolFull.name);
  ASSERT_TRUE(c.bgFailed);
  EXPECT_EQ(c.bgUrgent->size() + c.bgQueue->size(), 0u);
  EXPECT_TRUE(c.bgQueued.empty());

  db::Request q;
  q.Action = "schema";
  q.Table = c.tables[0];
  clock->Advance(std::chrono::nanoseconds(59'999'999'999));
  EXPECT_FALSE(queueBackgroundRead(d, c, true, q));
  EXPECT_EQ(refreshStaleViews(d), 0);
  EXPECT_FALSE(c.bgCancel);
  clock->Advance(std::chrono::nanoseconds(1));
  EXPECT_TRUE(queueBackgroundRead(d, c, true, q));
  startPrefetch(d, c);
  EXPECT_TRUE(c.bgCancel);
  settle(c);
}

TEST_F(PrefetchServerTest, WritingModeAndATransactionCancelTheTaskAndItMayRestartAtOnce) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  conn& c = tab(kStatusNew);
  file = url_;
  post(c, 1);
  ASSERT_TRUE(c.bgCancel);  // the reads ahead of the connect run
  post(c, 33);              // Writing on cancels them
  settle(c);
  EXPECT_EQ(failures, 0) << lastError;  // ended by the cancel, or done before it
  EXPECT_FALSE(c.bgFailed);
  db::Request q;
  q.Action = "schema";
  q.Table = c.tables[29];
  ASSERT_TRUE(queueBackgroundRead(d, c, false, q));
  startPrefetch(d, c);
  EXPECT_TRUE(c.bgCancel);  // no back-off after a cancel
  settle(c);

  // In an open transaction nothing is queued, and a page delivered anyway leaves the Data view.
  d.screens.writeEnabled = [] { return 1; };
  sql = "BEGIN";
  post(c, 69);
  ASSERT_TRUE(c.w->Transaction().first);
  q.Table = c.tables[28];
  EXPECT_FALSE(queueBackgroundRead(d, c, false, q));
  db::Response& view = c.snapshots[1][kViewData];
  view.Table = c.tables[0];
  view.TablePage.emplace();
  view.DatasetID = 7;
  view.Rows = {{}};
  bgResult page{
      .c = d.slots[0], .run = c.bgRun, .req = {}, .result = view, .done = false, .err = {}};
  page.result.DatasetID = 8;
  page.result.Rows.clear();
  page.result.SessionID = c.sessionID;
  page.result.FetchedAt = clock->Now();
  applyPrefetch(d, page);
  EXPECT_EQ(view.DatasetID, 7u);
  EXPECT_EQ(view.Rows.size(), 1u);
}

TEST_F(PrefetchServerTest, ResyncQueuesOpenViewsAndListsANewTableOrKeepsViewsOnFailure) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  int pushes = 0;
  auto reset = d.grid.screens.tablesReset;
  d.grid.screens.tablesReset = [&](int n) {
    ++pushes;
    if (reset) reset(n);
  };
  conn& c = tab(kStatusNew);
  file = url_;
  post(c, 1);
  settle(c);
  d.screens.tableIndex = [] { return 4; };
  d.screens.actionTab = [] { return 1; };
  post(c, 2);
  settle(c);
  std::string opened = c.tables[4];
  std::uint64_t dataset = c.snapshots[1][kViewData].DatasetID;
  ASSERT_NE(dataset, 0u);

  // The same list: no push, the open view is read again first, the rest warmed.
  pushes = 0;
  reads.clear();
  post(c, 106);
  gui_conn_use(c.slot);
  EXPECT_EQ(std::string(gui_message()), kResynced);
  settle(c);
  EXPECT_EQ(pushes, 0);
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.front(), read("browse", opened));
  EXPECT_NE(c.snapshots[1][kViewData].DatasetID, dataset) << "replaced by the fresh read";

  // A table made elsewhere is listed, with one push.
  exec(url_, "CREATE TABLE a00 (id int)");
  post(c, 106);
  settle(c);
  EXPECT_EQ(pushes, 1);
  EXPECT_EQ(c.tables.size(), 31u);
  EXPECT_NE(std::ranges::find(c.tables, "\"public\".\"a00\""), c.tables.end());

  // A failed resync changes nothing but the message.
  std::vector<std::string> tables = c.tables;
  completion failed;
  failed.c = d.slots[static_cast<size_t>(c.slot)];
  failed.run = c.runID;
  failed.action = GUI_ACTION_RESYNC_CATALOG;
  failed.result.Error = "server went away";
  applyCompletion(d, std::move(failed));
  gui_conn_use(c.slot);
  EXPECT_EQ(std::string(gui_message()), std::string(kResyncFailed) + "server went away");
  EXPECT_EQ(c.tables, tables);
  EXPECT_EQ(pushes, 1);
}

TEST_F(PrefetchServerTest, CountsReachTheirTabAndListsAndDiagramsOnlyTheShownTab) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  conn& c = tab(kStatusNew);
  file = url_;
  post(c, 1);
  settle(c);
  d.screens.tableIndex = [] { return 4; };
  d.screens.actionTab = [] { return 1; };
  d.screens.activeTab = [] { return 1; };
  post(c, 2);
  settle(c);
  gui_conn_use(c.slot);
  gui_result_tab_extra& extra = g_gui.target->tabs[1].extra;
  post(c, GUI_ACTION_COUNT_ROWS);
  EXPECT_EQ(extra.counted, 1);
  EXPECT_EQ(extra.counted_rows, 2);

  // A count that finishes after a newer request began still lands on its tab.
  completion late;
  late.c = d.slots[static_cast<size_t>(c.slot)];
  late.run = c.runID - 1;
  late.action = GUI_ACTION_COUNT_ROWS;
  late.tab = 1;
  late.rowCount = 77;
  applyCompletion(d, std::move(late));
  EXPECT_EQ(extra.counted_rows, 77);

  // The shown tab gets the database list and the diagram; another tab's answers are dropped.
  post(c, GUI_ACTION_LIST_DATABASES);
  int listed = gui_database_count();
  EXPECT_GE(listed, 2);  // this test's database and the server's own
  post(c, GUI_ACTION_LOAD_ER_DIAGRAM);
  EXPECT_EQ(gui_er_node_count(), static_cast<int>(c.tables.size()));
  connRef other = d.shown;
  d.shown = nullptr;
  completion list;
  list.c = d.slots[static_cast<size_t>(c.slot)];
  list.run = c.runID;
  list.action = GUI_ACTION_LIST_DATABASES;
  applyCompletion(d, std::move(list));
  EXPECT_EQ(gui_database_count(), listed);
  completion er;
  er.c = d.slots[static_cast<size_t>(c.slot)];
  er.run = c.runID;
  er.action = GUI_ACTION_LOAD_ER_DIAGRAM;
  applyCompletion(d, std::move(er));
  EXPECT_EQ(gui_er_node_count(), static_cast<int>(c.tables.size()));
  d.shown = other;
}

TEST_F(PrefetchServerTest, FilterRowsAndTheWhereTextConvertOnTheShownDataView) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  screenPort real = guiScreens();
  d.screens.activeTab = real.activeTab;
  d.screens.viewMode = real.viewMode;
  d.screens.actionTab = real.actionTab;
  d.screens.filter = real.filter;
  conn& c = tab(kStatusNew);
  file = url_;
  post(c, 1);
  settle(c);
  gui_conn_use(c.slot);
  gui_conn* g = g_gui.target;
  memset(g->modal, 0, sizeof(g->modal));
  int t = gui_table_tab_open(nullptr, 0);
  ASSERT_GE(t, 1);
  gui_result_tab(t, 0);
  gui_post_action(GUI_ACTION_BROWSE_TABLE);
  ASSERT_EQ(gui_take_action(), GUI_ACTION_BROWSE_TABLE);
  post(c, GUI_ACTION_BROWSE_TABLE);
  settle(c);
  gui_conn_use(c.slot);
  gui_tab_slot& slot = g->tabs[t];
  gui_filter_tab& f = slot.filter;
  auto row = [&](int i, const char* column, int op, const char* value) {
    gui_filter_row_record& r = f.rows[i];
    std::snprintf(r.column, sizeof r.column, "%s", column);
    std::snprintf(r.value, sizeof r.value, "%s", value);
    r.op = op;
    f.row_count = std::max(f.row_count, i + 1);
    f.rows_changed = 1;
  };

  // Rows joined by AND build one condition, which the next read applies on the server.
  row(0, "id", 0, "1");
  row(1, "v", 0, "a");
  f.apply_after_build = 1;
  syncFilter(d);
  EXPECT_STREQ(slot.where, "\"id\" = 1 AND \"v\" = 'a'");
  ASSERT_EQ(gui_take_action(), GUI_ACTION_BROWSE_TABLE);
  gui_conn_use(c.slot);
  EXPECT_EQ(d.screens.filter(), slot.where);
  post(c, GUI_ACTION_BROWSE_TABLE);
  EXPECT_EQ(c.snapshots[static_cast<size_t>(t)][kViewData].Rows.size(), 1u);
  gui_conn_use(c.slot);

  // OR and back rebuild the text each time.
  for (int orJoin : {1, 0}) {
    f.or_join = static_cast<uint8_t>(orJoin);
    f.rows_changed = 1;
    syncFilter(d);
    EXPECT_STREQ(slot.where, orJoin ? "\"id\" = 1 OR \"v\" = 'a'" : "\"id\" = 1 AND \"v\" = 'a'");
  }

  // A typed mix of AND and OR cannot be rows: they empty and are marked, the text stays.
  const char* mixed = "a = 1 AND b = 2 OR c = 3";
  std::snprintf(slot.where, sizeof slot.where, "%s", mixed);
  syncFilter(d);
  EXPECT_EQ(f.row_count, 0);
  EXPECT_EQ(f.not_representable, 1);
  EXPECT_STREQ(slot.where, mixed);

  // Rows that would build 2 KiB or more are refused with the limit's text.
  f.not_representable = 0;
  for (int i = 0; i < 5; ++i) row(i, "v", 0, std::string(500, 'x').c_str());
  syncFilter(d);
  EXPECT_STREQ(f.error, "The WHERE condition would exceed 2 KiB.");
  EXPECT_STREQ(slot.where, mixed);

  // A Columns view is never converted.
  g->results.view = kViewColumns;
  f.rows_changed = 1;
  row(0, "id", 0, "2");
  f.row_count = 1;
  syncFilter(d);
  EXPECT_EQ(f.rows_changed, 1);
  EXPECT_STREQ(slot.where, mixed);
}

TEST_F(PrefetchServerTest, ClosingATabMidPrefetchEndsItsTaskAndItsRecordsReachNothing) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  conn& c = tab(kStatusNew);
  file = url_;
  post(c, 1);
  ASSERT_TRUE(c.bgCancel);
  connRef closed = d.slots[static_cast<size_t>(c.slot)];
  closeSlot(d, closed);
  // The task ends on its own: cancelled, or failing on the closed client's sessions.
  for (int i = 0; i < 20000 && closed->bgCancel && d.q.prefetch->size() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(turn(d));
  d.closes->Wait();
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(turn(d));
  EXPECT_TRUE(closed->bgCancel) << "records of a closed tab are not applied";
  EXPECT_FALSE(closed->bgFailed);
}

// A table another session holds locked: its page read waits on the server until its deadline
// ends it (and the read after it goes on), and a read still waiting when the app quits is
// cancelled on the server, not left to its deadline.
TEST_F(PrefetchServerTest, AReadWaitingOnALockEndsByItsDeadlineAndQuittingCancelsIt) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  std::unique_ptr<PGconn, decltype(&PQfinish)> holder(PQconnectdb(url_.c_str()), PQfinish);
  ASSERT_EQ(PQstatus(holder.get()), CONNECTION_OK) << PQerrorMessage(holder.get());
  PQclear(PQexec(holder.get(), "BEGIN; LOCK TABLE t01, t02 IN ACCESS EXCLUSIVE MODE"));
  // Another connection watches: a transaction sees one snapshot of the activity view.
  std::unique_ptr<PGconn, decltype(&PQfinish)> watcher(PQconnectdb(url_.c_str()), PQfinish);
  const std::string waiting = "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + db_ +
                              "' AND application_name = 'vantel' AND wait_event_type = 'Lock'";
  auto count = [&] {
    PGresult* r = PQexec(watcher.get(), waiting.c_str());
    const std::string n = PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "?";
    PQclear(r);
    return n;
  };
  auto turnUntil = [&](const std::function<bool()>& done) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done() && std::chrono::steady_clock::now() < guard) {
      ASSERT_TRUE(turn(d));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  conn& c = tab(kStatusNew);
  file = url_;
  post(c, 1);
  ASSERT_TRUE(c.bgCancel);
  ASSERT_GE(c.tables.size(), 2u);
  auto browsed = [&](size_t table) {
    return std::ranges::find(reads, read("browse", c.tables[table])) != reads.end();
  };
  // The page of t01 waits on the lock, ends by its deadline, and the page of t02 waits next.
  turnUntil([&] { return count() == "1"; });
  ASSERT_EQ(count(), "1");
  turnUntil([&] { return browsed(0); });
  ASSERT_TRUE(browsed(0));
  EXPECT_FALSE(browsed(1));
  turnUntil([&] { return count() == "1"; });
  ASSERT_EQ(count(), "1");

  // Quitting cancels it on the server: no Vantel backend waits on the lock soon after.
  const auto quit = std::chrono::steady_clock::now();
  closeAllSlots(d);
  while (count() != "0" && std::chrono::steady_clock::now() - quit < std::chrono::seconds(2))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(count(), "0");
  EXPECT_FALSE(browsed(1));
  PQclear(PQexec(holder.get(), "ROLLBACK"));
}

}  // namespace
}  // namespace vantel::app
