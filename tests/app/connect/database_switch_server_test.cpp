// A tab moved between two databases of the PostgreSQL test server: from a URL and from a saved
// profile, over a running statement, and the refusals that keep the connection.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "app/connect/database_switch.h"
#include "app/results/grid_bridge.h"
#include "app/loop/requests.h"
#include "dbclient/drivers/config.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "profile_fixture.h"

namespace vantel::app {
namespace {

// Drives one tab through database switches on a live PostgreSQL server and compares the tab's
// record before and after. openURL connects the tab, switchTo asks for the switch, and reconnected
// applies completions until no request runs or waits; currentDatabase then asks the server itself
// where the session landed. scalar works beside the app on libpq connections of its own, so setup
// and polling leave the tab alone. The tests rely on SetUp having made databases a and b and a
// table that it creates in b only.
constexpr const char* kSleep = "SELECT pg_sleep(30)";

// Runs `sql` on the server of `url` and gives the first value ("" for none).
std::string scalar(const std::string& url, const std::string& sql) {
  // Failures are not reported: a failed connect or statement has a status other than
  // PGRES_TUPLES_OK and gives "", the same as an empty result. CREATE statements give "" too.
  PGconn* pg = PQconnectdb(url.c_str());
  PGresult* r = PQexec(pg, sql.c_str());
  // The value is copied into the string before PQclear, which frees the memory that PQgetvalue
  // points into.
  std::string out =
      PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
  PQclear(r);
  PQfinish(pg);
  return out;
}

class DatabaseSwitchTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    auto env = vantel::testing::ServerEnv("VANTEL_TEST_PG_URL");
    if (!env) {
      // Under CI a missing server fails the test, so a run without servers cannot pass by
      // skipping; elsewhere it is skipped. Either way SetUp returns here and the test body does
      // not run.
      if (vantel::testing::UnderCI()) FAIL() << "VANTEL_TEST_PG_URL is not set; run scripts/test";
      GTEST_SKIP() << "VANTEL_TEST_PG_URL is not set; run scripts/test to start the test servers";
    }
    auto parsed = db::parseConnectionURL(*env);
    ASSERT_TRUE(parsed) << parsed.error().message();
    server = *parsed;
    // PostgreSQL has no CREATE DATABASE IF NOT EXISTS, so each name is looked up first. Nothing
    // here drops the databases, and later runs find them again.
    for (const char* name : {"a", "b"})
      if (scalar(*env, std::string("SELECT 1 FROM pg_database WHERE datname = '") + name + "'")
              .empty())
        scalar(*env, std::string("CREATE DATABASE ") + name);
    scalar(url("b"), "CREATE TABLE IF NOT EXISTS only_in_b(id int)");
    enginesToC();
  }

  // `query` is appended as it stands and must bring its own question mark: url("b",
  // "?sslmode=require") ends in "/b?sslmode=require".
  std::string url(const std::string& database, const std::string& query = "") const {
    return "postgres://" + server.User + ":" + server.Password + "@127.0.0.1:" + server.Port + "/" +
           database + query;
  }

  void openURL(const std::string& path) {
    // With structured at 0 the open takes its target from the path hook instead of the form's
    // fields. The hook keeps its own copy of `path`, because it stays installed after this call
    // returns.
    g_connect.form.structured = 0;
    d.screens.path = [path] { return path; };
    post(*c, GUI_ACTION_OPEN_CONNECTION);
    completion opened = next();
    // The error is read before the completion is moved into applyCompletion. A failed ASSERT
    // leaves only this helper, not the test that called it.
    ASSERT_EQ(opened.result.Error, "");
    applyCompletion(d, std::move(opened));
    ASSERT_EQ(gui_conn_status(c->slot), kStatusOpen);
  }

  // The switch as the dialog confirms it, with the tab's busy state set.
  void switchTo(const std::string& name) {
    gui_conn_use(c->slot);
    // Raised by hand because the call below goes straight to switchDatabaseTo. The tests expect
    // busy(*c) to be false again after a finished switch and after a refusal alike.
    gui_slot(c->slot)->busy = 1;
    switchDatabaseTo(d, *c, name);
    gui_conn_use(-1);
  }

  // Applies completions until the tab's connect has been applied.
  void reconnected() {
    // Both fields must be empty: applying a cancelled run's completion empties `pending` but
    // starts the connect that waited there. The limit of four turns a switch that never settles
    // into a failed assert below.
    for (int i = 0; i < 4 && (c->cancel || c->pending); ++i) applyCompletion(d, next());
    ASSERT_FALSE(c->cancel);
    ASSERT_FALSE(c->pending);
  }

  // Asks the server rather than reading c->database, so a tab that only changed its label would be
  // caught. No rows give "", which matches neither database name.
  std::string currentDatabase() {
    d.screens.query = [] { return std::string("SELECT current_database()"); };
    post(*c, GUI_ACTION_RUN_STATEMENT);
    completion done = next();
    // Copied out first, since `done` is moved from on the next line and these two pick the
    // snapshot to read.
    const int tab = done.tab, mode = done.mode;
    applyCompletion(d, std::move(done));
    // The streamed rows reach the tab's result when the completion is applied.
    if (tab < 0 || tab >= kResultTabs || mode < 0 || mode >= kResultViews) return "";
    const db::Response& shown = c->snapshots[static_cast<size_t>(tab)][static_cast<size_t>(mode)];
    return shown.Rows.empty() ? "" : shown.Rows[0][0].Data;
  }

  // Parts of the test server's URL, filled in SetUp; url() builds on them and gives nothing usable
  // earlier.
  db::connectionURL server;
};

TEST_F(DatabaseSwitchTest, AURLTabMovesToTheOtherDatabaseKeepingEverythingElse) {
  openURL(url("a", "?sslmode=require"));
  std::uint64_t session = c->gwSession;
  // The blanks around the name must be dropped: the expected path below ends in
  // "/b?sslmode=require", with the query of the first URL kept.
  switchTo("  b ");
  reconnected();
  ASSERT_EQ(gui_conn_status(c->slot), kStatusOpen);
  ASSERT_TRUE(c->open);
  EXPECT_EQ(c->open->req.Path, url("b", "?sslmode=require"));
  // A higher number shows that the tab got a new session instead of keeping the one to "a".
  EXPECT_GT(c->gwSession, session);
  EXPECT_FALSE(busy(*c));
  EXPECT_EQ(currentDatabase(), "b");
  // The table list must come from "b". This also requires that "b" holds no other table, so a test
  // that adds one there breaks this line.
  EXPECT_EQ(c->tables, std::vector<std::string>{"\"public\".\"only_in_b\""});
}

// Switches one after another as the running app takes them, through the frame loop: each
// reaches the database it names. More switches than the tab's event queue holds of their
// connects' progress notes, so none may leave the next waiting on a queue.
TEST_F(DatabaseSwitchTest, SwitchesInARowEachReachTheNamedDatabase) {
  installGridBridge(d);
  openURL(url("a"));
  // The tab starts on "a"; even rounds go to "b" and odd ones to "a", so each round really changes
  // the database. The last, i = 29, ends on "a", as checked after the loop.
  for (int i = 0; i < 30; ++i) {
    const std::string target = i % 2 == 0 ? "b" : "a";
    const std::uint64_t session = c->gwSession;
    switchTo(target);
    // A guard against a hang, not a timing.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while ((c->cancel || c->pending) && std::chrono::steady_clock::now() < give_up) {
      // Completions are applied inside turn() here, not by the test through next() and
      // applyCompletion as in reconnected().
      ASSERT_TRUE(turn(d));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(c->cancel) << "switch " << i << " to " << target << " never ended";
    ASSERT_EQ(gui_conn_status(c->slot), kStatusOpen) << i;
    EXPECT_EQ(c->database, target) << i;
    EXPECT_GT(c->gwSession, session) << i;
    EXPECT_FALSE(busy(*c)) << i;
  }
  EXPECT_EQ(currentDatabase(), "a");
}

TEST_F(DatabaseSwitchTest, ARunningStatementIsCancelledThenTheTabReconnects) {
  openURL(url("a"));
  d.screens.query = [] { return std::string(kSleep); };
  post(*c, GUI_ACTION_RUN_STATEMENT);
  ASSERT_TRUE(c->runsRequest());
  // Waits until the server reports the sleep as active, so that the switch meets a statement that
  // has really started. The pauses add up to 600 * 50 ms = 30 s. The count must be exactly 1: a
  // sleep left by another run would make it 2 and keep the loop waiting.
  for (int i = 0;
       i < 600 && scalar(url("a"), "SELECT count(*) FROM pg_stat_activity WHERE query = '" +
                                       std::string(kSleep) + "' AND state = 'active'") != "1";
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  // Typing meanwhile leaves the popup empty and the statement running.
  gui_completion_state& s = gui_slot(c->slot)->completion;
  // The state owns `source` as malloc memory, so the old text is freed and the new one comes from
  // strdup.
  std::free(s.source);
  s.source = strdup("SELECT * FROM on");
  s.window_start = 0;
  // The text is 16 bytes long, so the window covers all of it and the caret stands at its end,
  // after "on".
  s.window_end = s.source_length = 16;
  s.caret = s.anchor = 16;
  s.automatic = 1;
  s.open = 1;
  s.kind = GUI_ACTION_COMPLETE_SQL;
  s.received = 0;
  gui_conn_use(c->slot);
  d.hooks.dispatch(d, GUI_ACTION_COMPLETE_SQL, *c);
  // `received` was set to 0 above, so 1 means dispatch answered within the call, without waiting
  // for the busy connection. The replace start of 16 is the caret, not 14 where "on" begins.
  EXPECT_EQ(s.received, 1);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.replace_start, 16);
  EXPECT_EQ(c->runningAction, GUI_ACTION_RUN_STATEMENT);
  EXPECT_TRUE(c->runsRequest());

  switchTo("b");
  // The connect cannot start while the statement's completion is still to come, so it is held in
  // `pending`.
  ASSERT_TRUE(c->pending);
  completion cancelled = next();
  EXPECT_EQ(cancelled.action, GUI_ACTION_RUN_STATEMENT);
  EXPECT_NE(cancelled.result.Error, "");
  // Applying the cancelled run is what releases the waiting connect, hence the change of
  // runningAction checked next.
  applyCompletion(d, std::move(cancelled));
  EXPECT_EQ(c->runningAction, GUI_ACTION_OPEN_CONNECTION);
  reconnected();
  EXPECT_EQ(currentDatabase(), "b");
}

// A confirmed script, import or restore is not cut off: the reconnect waits behind it and
// starts from its completion. The running write is a stand-in on the real tab.
TEST_F(DatabaseSwitchTest, ASwitchDuringAConfirmedWriteWaitsForIt) {
  openURL(url("a"));
  std::string target = "a";
  for (int code : {GUI_ACTION_RUN_SCRIPT, GUI_ACTION_IMPORT_CSV, GUI_ACTION_RESTORE_DATABASE}) {
    // Flipped before use, so the three rounds go to b, a and b, each away from where the tab
    // stands.
    target = target == "a" ? "b" : "a";
    int cancels = 0;
    // Counts cancel calls instead of stopping anything. It refers to this round's counter, so it
    // must be gone before the round ends; reconnected() asserts that `cancel` is empty.
    c->cancel = [&cancels] { ++cancels; };
    c->runningAction = code;
    completion write;
    write.c = d.slots[static_cast<size_t>(c->slot)];
    write.run = c->runID;
    write.action = code;

    switchTo(target);
    EXPECT_EQ(cancels, 0) << code;
    ASSERT_NE(c->pending, nullptr) << code;
    EXPECT_EQ(c->pending->action, GUI_ACTION_OPEN_CONNECTION);
    // No worker runs this write, so its completion is handed in directly, with the tab's slot,
    // current run and action filled in above.
    finishRequest(d, write);
    EXPECT_EQ(c->pending, nullptr) << code;
    EXPECT_EQ(c->runningAction, GUI_ACTION_OPEN_CONNECTION) << code;
    reconnected();
    EXPECT_EQ(currentDatabase(), target) << code;
  }
}

TEST_F(DatabaseSwitchTest, RefusalsKeepTheConnection) {
  openURL(url("a"));
  struct Case {
    std::string name;
    // `arrange` puts one obstacle in place and `undo` removes it right after the switch is tried,
    // so no case is refused for the reason of an earlier one.
    std::function<void()> arrange, undo;
    const char* message;
  } cases[] = {
      {"   ", [] {}, [] {}, "Cannot switch database on this connection."},
      {"b", [this] { gui_slot(c->slot)->edits.deletions = 2; },
       [this] { gui_slot(c->slot)->edits.deletions = 0; },
       "Commit or discard pending edits and finish any open transaction before switching "
       "databases."},
      {"b", [this] { gui_slot(c->slot)->tx_open = 1; }, [this] { gui_slot(c->slot)->tx_open = 0; },
       "Commit or discard pending edits and finish any open transaction before switching "
       "databases."},
      {"b",
       [this] {
         d.backupRunning = true;
         d.backupSlot = d.slots[static_cast<size_t>(c->slot)];
       },
       [this] {
         d.backupRunning = false;
         d.backupSlot = nullptr;
       },
       "Wait for the backup to finish, or cancel it, before switching databases."},
      {std::string(300, 'x'), [] {}, [] {}, "invalid or oversized database name"},
  };
  // Holding the pointer keeps the old request alive, so the comparison below cannot match a new
  // request placed at the same address.
  std::shared_ptr<request> open = c->open;
  std::uint64_t session = c->gwSession, run = c->runID;
  for (const Case& k : cases) {
    k.arrange();
    switchTo(k.name);
    k.undo();
    EXPECT_EQ(message(*c), k.message) << k.name.substr(0, 8);
    EXPECT_FALSE(busy(*c));
    EXPECT_FALSE(c->runsRequest());
    EXPECT_EQ(c->open, open);
    EXPECT_EQ(c->gwSession, session);
    // An unchanged run ID shows that the refusal came before any request was started.
    EXPECT_EQ(c->runID, run);
  }
  // A transaction the server really holds refuses the same way.
  d.screens.writeEnabled = [] { return 0; };
  post(*c, GUI_ACTION_TOGGLE_WRITE_MODE);
  applyCompletion(d, next());
  post(*c, GUI_ACTION_BEGIN_TRANSACTION);
  applyCompletion(d, next());
  // Here the flag comes from applied completions, where the case above set tx_open by hand.
  ASSERT_EQ(gui_conn_tx(c->slot), 1) << message(*c);
  switchTo("b");
  EXPECT_EQ(message(*c),
            "Commit or discard pending edits and finish any open transaction before switching "
            "databases.");
  EXPECT_FALSE(c->runsRequest());

  // Through dispatch, with nothing picked in the dialog.
  post(*c, GUI_ACTION_SWITCH_DATABASE);
  EXPECT_EQ(message(*c), "Cannot switch database on this connection.");
  EXPECT_EQ(c->open, open);
}

TEST_F(DatabaseSwitchTest, AProfileTabSwitchesWithoutWritingItsProfileAgain) {
  db::Profile p;
  p.Name = "Shop";
  p.Environment = "development";
  p.Engine = "postgres";
  p.Host = "127.0.0.1";
  p.Port = server.Port;
  p.Database = "a";
  p.Username = server.User;
  p.TLS = "disable";
  p.ID = save(p);
  ASSERT_FALSE(p.ID.empty());

  // The form is left with an unsaved edit of the profile, then the profile opens.
  connectionToC(server.Password, "", false, p);
  // The baseline is taken before the name changes, so the form differs from it and leaving counts
  // as an edit to save.
  d.formBaseline = readConnectionForm();
  gui_connection_form f{};
  gui_connection_get(&f);
  std::snprintf(f.name, sizeof f.name, "%s", "Shop edited");
  gui_connection_set(&f);
  g_connect.store_available = 1;
  gui_connection_note_leaving();
  post(*c, GUI_ACTION_OPEN_CONNECTION);
  auto wait = WithTimeout(Context::Background(), std::chrono::minutes(1));
  // The save of the left form arrives on the profile queue, apart from the connect's completion,
  // and is applied first.
  auto saved = d.q.profileCompletions->Recv(wait.ctx);
  ASSERT_TRUE(saved.has_value());
  applyCompletion(d, std::move(*saved));
  completion opened = next();
  ASSERT_EQ(opened.result.Error, "");
  applyCompletion(d, std::move(opened));
  ASSERT_EQ(c->profileID, p.ID);
  ASSERT_EQ(d.profiles.Profiles[0].Name, "Shop edited");

  // Renamed in the dialog and saved.
  run(GUI_ACTION_LOAD_PROFILE, 0);
  gui_connection_get(&f);
  std::snprintf(f.name, sizeof f.name, "%s", "Shop renamed");
  gui_connection_set(&f);
  g_connect.store_available = 1;
  gui_connection_note_leaving();
  run(GUI_ACTION_NEW_PROFILE);
  ASSERT_EQ(d.profiles.Profiles[0].Name, "Shop renamed");
  // Taken after the rename, while the connection was opened under "Shop edited". A switch that
  // wrote the connection's own profile back would undo the rename and change these bytes.
  const std::string before = vantel::testing::ReadFile(d.configDir / "profiles.json");

  switchTo("b");
  reconnected();
  while (d.q.profileCompletions->size() > 0) applyCompletion(d, next());
  EXPECT_EQ(gui_conn_status(c->slot), kStatusOpen);
  // The switch changes only the connection's copy of the profile; the saved one must still name
  // "a", as the reread from disk checks below.
  EXPECT_EQ(c->open->profile.Database, "b");
  EXPECT_EQ(currentDatabase(), "b");
  EXPECT_EQ(vantel::testing::ReadFile(d.configDir / "profiles.json"), before);
  store::profileStoreOptions o;
  o.file = d.configDir / "profiles.json";
  o.secrets = {nullptr, nullptr};
  auto reread = store::profileStore::open(o);
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->Profiles[0].Name, "Shop renamed");
  EXPECT_EQ(reread->Profiles[0].Database, "a");
}

}  // namespace
}  // namespace vantel::app
