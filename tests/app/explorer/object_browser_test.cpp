// The Explorer's object tree through the driver against real SQLite files: the tree filling by
// itself, replies for the tab they belong to, stale replies after a catalog change or a reused
// slot, the reset of a task stuck on a full reply queue, the error texts, and an agent's
// catalog change held back while a request runs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "app/explorer/object_browser.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "query_fixture.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

// The test file gives the tree a single group, its triggers, so the list tests here work with this
// kind.
constexpr int kTriggers = db::kKindTriggers;

// Changes the file through a handle of its own, so an open tab sees the change only when it reads
// the catalog again.
void exec(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);  // the tab's reads ahead may hold a read lock
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

class ObjectBrowserTest : public QueryCompletionTest {
 protected:
  // The base SetUp has to run first, as it provides the file. The two triggers differ in timing
  // and event, which lets a test tell their definitions apart.
  void SetUp() override {
    QueryCompletionTest::SetUp();
    exec(file,
         "CREATE TABLE orders (id INTEGER PRIMARY KEY, qty INT);"
         "CREATE TRIGGER orders_a AFTER INSERT ON orders BEGIN SELECT 1; END;"
         "CREATE TRIGGER orders_b BEFORE DELETE ON orders BEGIN SELECT 2; END;");
  }
  // A connected tab; `automatic` installs the request after the frame as the real run does.
  conn& connected(bool automatic = false) {
    // Installed before the connection opens. Without it the tab sends no object request by itself,
    // and the test starts each one by hand.
    if (automatic) installObjectBrowser(d);
    conn& c = tab();
    post(c, GUI_ACTION_OPEN_CONNECTION);
    // EXPECT and not ASSERT, because ASSERT's bare return does not compile in a function that
    // returns a value.
    EXPECT_TRUE(c.objects.client);
    return c;
  }
  connRef ref(const conn& c) { return d.slots[static_cast<size_t>(c.slot)]; }
  // The next reply, waited for as the frame loop would (a guard against hangs, not a timing).
  objectReply next() {
    for (int i = 0; i < 5000; ++i) {
      if (auto r = d.q.objectReplies->TryRecv()) return std::move(*r);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "no object reply";
    return {};
  }
  // Runs one request of tab c to its reply and applies it.
  void ask(conn& c, int code, int a = 0, int b = 0) {
    // Takes whatever reply is first in the queue, so no other request may be out when this is
    // called.
    startObjectRequest(d, ref(c), code, a, b);
    applyObjectReply(d, next());
  }
  gui_explorer& explorer(const conn& c) { return gui_slot(c.slot)->explorer; }
  // Polls until no background task is counted, for about ten seconds at least, and then gives up
  // without a failure. A caller that depends on the end checks the count itself.
  void waitTasks() {
    for (int i = 0; i < 5000 && d.closes->Count() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
};

TEST_F(ObjectBrowserTest, FillsByItselfOneRequestAtATimeAndDescribesTheSelectedObject) {
  conn& c = connected(true);
  gui_explorer& e = explorer(c);
  // The limit of 2000 turns only stops a hang. If the list never loads, the checks after the loop
  // fail.
  for (int i = 0; i < 2000 && !e.lists[kTriggers].loaded; ++i) {
    ASSERT_TRUE(turn(d));
    EXPECT_LE(d.q.objectReplies->size(), 1u);  // never more than the one outstanding
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(e.group_count, 1);
  EXPECT_EQ(e.groups[0].kind, kTriggers);
  EXPECT_EQ(e.groups[0].count, 2);
  ASSERT_EQ(e.lists[kTriggers].count, 2);
  // A trigger's label is its name followed by its table in parentheses.
  EXPECT_STREQ(e.lists[kTriggers].names[0], "orders_a (orders)");
  EXPECT_STREQ(e.lists[kTriggers].names[1], "orders_b (orders)");
  gui_conn_use(c.slot);
  // Group 0, entry 1 is orders_b, the trigger whose SQL says BEFORE DELETE, so that text shows the
  // right object was described.
  gui_object_open_detail(0, 1);
  for (int i = 0; i < 2000 && e.detail.loaded_index != 1; ++i) {
    ASSERT_TRUE(turn(d));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_NE(std::string(e.detail.definition).find("BEFORE DELETE"), std::string::npos);
  EXPECT_STREQ(e.detail.error, "");
}

TEST_F(ObjectBrowserTest, AResetWhileARequestIsOutMakesTheExplorerAskAgain) {
  conn& c = connected(true);
  gui_explorer& e = explorer(c);
  // There is no sleep here, so the loop stops right after the turn in which the request went out,
  // before another turn can take its reply.
  for (int i = 0; i < 2000 && !e.request_out; ++i) ASSERT_TRUE(turn(d));
  ASSERT_TRUE(e.request_out);
  exec(file, "CREATE TRIGGER orders_c AFTER UPDATE ON orders BEGIN SELECT 3; END;");
  // The reply on its way is now stale and can't fill the list. The Explorer has to ask again by
  // itself; otherwise the loop below runs out and the third trigger is missing.
  applyCatalogChange(d, c);
  for (int i = 0; i < 2000 && !e.lists[kTriggers].loaded; ++i) {
    ASSERT_TRUE(turn(d));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(e.lists[kTriggers].count, 3);
}

TEST_F(ObjectBrowserTest, TheFrameLoopAppliesOneReplyATurn) {
  conn& c = connected();
  // Only the applying hook is set, so a turn takes replies but starts no requests that would
  // disturb the counts.
  d.hooks.applyObjectReply = [](driver& dr, const objectReply& r) { applyObjectReply(dr, r); };
  // Starting both requests directly sidesteps the Explorer's rule of one at a time, so that two
  // replies can wait in the queue together.
  startObjectRequest(d, ref(c), kObjectGroups, 0, 0);
  startObjectRequest(d, ref(c), kObjectList, kTriggers, 0);
  for (int i = 0; i < 5000 && d.q.objectReplies->size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(d.q.objectReplies->size(), 2u);
  gui_explorer& e = explorer(c);
  ASSERT_TRUE(turn(d));
  EXPECT_EQ(d.q.objectReplies->size(), 1u);
  // Either reply may come first, so the two flags are added: one is set after the first turn and
  // both after the second, whichever order they arrived in.
  EXPECT_EQ(e.objects_started + e.lists[kTriggers].loaded, 1);
  ASSERT_TRUE(turn(d));
  EXPECT_EQ(d.q.objectReplies->size(), 0u);
  EXPECT_EQ(e.objects_started + e.lists[kTriggers].loaded, 2);
}

TEST_F(ObjectBrowserTest, ErrorsTakeThePlaceOfTheAnswerAndNeverTheMessageLine) {
  conn& c = connected();
  // Fills the list with two triggers, indexes 0 and 1, so that index 2 in the cases below lies
  // just past its end.
  ask(c, kObjectList, kTriggers);
  ASSERT_EQ(c.objects.lists[kTriggers].size(), 2u);
  struct Case {
    const char* name;
    bool client;
    int code, a, b;
  };
  // The cases share one tab and run in order. The failed list request empties the trigger list, so
  // the detail cases after it find no entry at their index either way.
  const Case cases[] = {
      {"groups without a client", false, kObjectGroups, 0, 0},
      {"list without a client", false, kObjectList, kTriggers, 0},
      {"detail past its list", true, kObjectDetail, kTriggers, 2},
      {"detail of a kind without a list", true, kObjectDetail, 0, 0},
      {"an unnamed code runs as a detail", true, 7, kTriggers, -1},
      {"table past the list", true, kObjectColumns, 0, 99},
  };
  // Kept aside because some cases take the client away from the tab; it is put back before the
  // columns are read.
  auto client = c.objects.client;
  gui_conn_use(c.slot);
  const std::string message = gui_message();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    c.objects.client = k.client ? client : nullptr;
    ask(c, k.code, k.a, k.b);
    gui_explorer& e = explorer(c);
    switch (k.code) {
      case kObjectGroups:
        EXPECT_STREQ(e.status, "Other schema objects unavailable: open a connection first");
        EXPECT_EQ(e.group_count, 0);
        break;
      case kObjectList:
        EXPECT_STREQ(e.lists[kTriggers].status, "open a connection first");
        EXPECT_EQ(e.lists[kTriggers].count, 0);
        EXPECT_TRUE(c.objects.lists[kTriggers].empty());  // replaced, also by an error
        break;
      // Index 99 has no table whose note could show an error, so this case checks only that the
      // message line stays the same.
      case kObjectColumns:
        break;
      default:
        EXPECT_STREQ(e.detail.error, "the object list changed; select the object again");
        break;
    }
    gui_conn_use(c.slot);
    EXPECT_EQ(gui_message(), message);
  }
  c.objects.client = client;
  // The columns of a listed table, then of an index the list no longer has.
  int orders = -1;
  for (size_t i = 0; i < c.tables.size(); ++i)
    if (c.tables[i] == "orders") orders = static_cast<int>(i);
  ASSERT_GE(orders, 0);
  ask(c, kObjectColumns, 0, orders);
  gui_catalog_table& t = explorer(c).tables[orders];
  ASSERT_EQ(t.column_count, 2);
  EXPECT_STREQ(t.columns[1], "qty");
  auto shrunk = c.tables;
  // Cuts the tab's list just before orders, which makes that index one past the end. The
  // Explorer's record still has the table, and the note lands there.
  c.tables.resize(static_cast<size_t>(orders));
  ask(c, kObjectColumns, 0, orders);
  EXPECT_STREQ(t.note, "the table list changed; expand the table again");
  c.tables = shrunk;
}

TEST_F(ObjectBrowserTest, AReplyFillsTheRecordOfItsOwnTabWhileAnotherIsShown) {
  conn& a = connected();
  conn& b = connected();
  // The other tab is the shown one when the reply is applied, so a reply written to the shown
  // record instead of its own would fill b.
  showSlot(d, ref(b));
  startObjectRequest(d, ref(a), kObjectList, kTriggers, 0);
  applyObjectReply(d, next());
  EXPECT_EQ(explorer(a).lists[kTriggers].count, 2);
  EXPECT_EQ(explorer(b).lists[kTriggers].count, 0);
  EXPECT_EQ(a.objects.lists[kTriggers].size(), 2u);
  EXPECT_TRUE(b.objects.lists[kTriggers].empty());
}

TEST_F(ObjectBrowserTest, AStaleReplyIsDroppedAfterACatalogChangeAndTheNewObjectListed) {
  conn& c = connected();
  ask(c, kObjectGroups);
  startObjectRequest(d, ref(c), kObjectList, kTriggers, 0);
  objectReply stale = next();  // computed before the change
  exec(file, "CREATE TRIGGER orders_c AFTER UPDATE ON orders BEGIN SELECT 3; END;");
  const auto session = c.objects.session;
  applyCatalogChange(d, c);
  // Each catalog change raises the session by one. The waiting reply carries the old number, which
  // is how it is known to be stale.
  EXPECT_EQ(c.objects.session, session + 1);
  applyObjectReply(d, stale);
  gui_explorer& e = explorer(c);
  EXPECT_EQ(e.lists[kTriggers].loaded, 0);
  EXPECT_TRUE(c.objects.lists[kTriggers].empty());
  // The Explorer asks for the groups again, and then the list holds the new trigger.
  gui_conn_use(c.slot);
  int ka = -1, kb = -1;
  EXPECT_EQ(gui_take_object_request(&ka, &kb), kObjectGroups);
  // The comma operator starts the request first and then passes on the reply that next() waited
  // for.
  applyObjectReply(d, (startObjectRequest(d, ref(c), kObjectGroups, 0, 0), next()));
  ask(c, kObjectList, kTriggers);
  ASSERT_EQ(e.lists[kTriggers].count, 3);
  EXPECT_STREQ(e.lists[kTriggers].names[2], "orders_c (orders)");
}

TEST_F(ObjectBrowserTest, ATabClosedAndReopenedInTheSameSlotGetsNothing) {
  conn& c = connected();
  // The number is copied before the close, since c must not be used once its slot is closed.
  const int slot = c.slot;
  startObjectRequest(d, ref(c), kObjectGroups, 0, 0);
  objectReply late = next();
  closeSlot(d, ref(c));
  conn& again = makeSlot(d, slot);
  // With equal session numbers a check of the session alone would accept the reply, so it has to
  // be refused because its reference names the closed tab.
  again.objects.session = late.session;  // even the same generation does not let it through
  applyObjectReply(d, late);
  EXPECT_EQ(gui_slot(slot)->explorer.objects_started, 0);
  EXPECT_EQ(gui_slot(slot)->explorer.group_count, 0);
}

TEST_F(ObjectBrowserTest, AResetOrQuitEndsATaskWaitingOnAFullReplyQueue) {
  conn& c = connected();
  waitTasks();  // the connect's own background work ends first, so only the task below counts
  for (const bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "quit" : "reset");
    // Sends empty replies until the queue refuses one, which happens at four. The task started
    // next then has no room for its answer and must wait.
    while (d.q.objectReplies->TrySend(objectReply{})) {
    }
    ASSERT_EQ(d.q.objectReplies->size(), 4u);
    startObjectRequest(d, ref(c), kObjectGroups, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // lets it reach the wait
    EXPECT_EQ(d.closes->Count(), 1);
    if (quit) {
      // The quit pass comes last because it closes the tab that the reset pass still needs.
      closeAllSlots(d);  // returns once every task has ended
    } else {
      resetObjectBrowser(c, c.objects.client);
      waitTasks();
    }
    EXPECT_EQ(d.closes->Count(), 0);
    // Still the four fillers: the waiting task ended without putting its own reply in the queue.
    EXPECT_EQ(d.q.objectReplies->size(), 4u);
    // Emptied so that the next pass fills the queue from the start.
    while (d.q.objectReplies->TryRecv()) {
    }
  }
}

TEST_F(ObjectBrowserTest, AnAgentCatalogChangeWaitsForTheRunningRequestThenStalesTableTabs) {
  conn& c = connected();
  gui_conn* g = gui_slot(c.slot);
  for (int tab = 1; tab <= 8; ++tab)
    memset(g->tabs[tab].extra.loaded, 1, sizeof(g->tabs[tab].extra.loaded));
  const int before = g->explorer_table_count;
  // The names and the identities are two lists for the same tables, so both get the new entry.
  c.tables.push_back("added");
  c.catalog.push_back(db::TableIdentity{"", "added"});
  c.agentCommitted = true;
  // A cancel function that is set marks a request as running. While it is there, the pending
  // change must leave the flag, the table count and the session as they were.
  c.cancel = [] {};  // a request runs
  const auto session = c.objects.session;
  applyPendingCatalogChange(d, c);
  EXPECT_TRUE(c.agentCommitted);
  EXPECT_EQ(g->explorer_table_count, before);
  EXPECT_EQ(c.objects.session, session);
  c.cancel = nullptr;
  // The clock moves on before the second try, so a syncedAt equal to the new time must come from
  // this call.
  later(std::chrono::minutes(1));
  applyPendingCatalogChange(d, c);
  EXPECT_FALSE(c.agentCommitted);
  EXPECT_EQ(g->explorer_table_count, before + 1);
  EXPECT_EQ(c.objects.session, session + 1);
  EXPECT_EQ(c.syncedAt, clock->Now());
  // With the marks cleared in tabs 1 to 8, what those table tabs had loaded no longer counts as
  // current.
  for (int tab = 1; tab <= 8; ++tab) EXPECT_EQ(g->tabs[tab].extra.loaded[0], 0) << tab;
}

TEST(CatalogSeam, NoStandInSourceRemains) {
  // This test looks at the source tree itself, so the sources must be present where it runs.
  const std::filesystem::path root = vantel::testing::SourcePath("");
  EXPECT_TRUE(std::filesystem::exists(root / "src/dbclient/core/catalog_seam.h"));
  EXPECT_FALSE(std::filesystem::exists(root / "src/dbclient/core/catalog_seam_default.cpp"));
}

}  // namespace
}  // namespace vantel::app
