// A read whose stream is cut (its backend terminated from another session on PostgreSQL, its
// connection killed on MariaDB) keeps the rows that came, says how many and that the result is
// incomplete, and the status bar reports the failure; a read that ends normally is complete.
// Through the app's whole read path: dispatch, worker, stream, frame loop and grid.
#include <chrono>
#include <string>
#include <thread>

#include "gui/conn_record.h"
#include "query_fixture.h"
#include "server_sql.h"

namespace vantel::app {
namespace {

// The rows of `sql`'s first column on a read-only session of `url`.
std::string scalarOn(const std::string& url, const std::string& sql) {
  db::Config cfg;
  cfg.Path = url;
  auto client = db::Client::Open(Context::Background(), cfg);
  if (!client) return "<" + client.error().message() + ">";
  auto s = (*client)->openSession(Context::Background(), false);
  std::string out = "<no session>";
  if (s) {
    db::Statement st;
    st.SQL = sql;
    std::string got = "<no row>";
    auto r = (*s)->query(
        Context::Background(), false, Duration::zero(),
        [&](const Context&, db::Event& e) -> Status {
          if (e.Kind == "rows" && !e.Rows.empty() && !e.Rows[0].empty()) got = e.Rows[0][0].Data;
          return Ok();
        },
        st);
    out = r ? got : "<" + r.error().message() + ">";
    (void)(*s)->Close();
  }
  (void)(*client)->Close();
  return out;
}

// Each engine's way to make a read wait half-way (a user's function that sleeps at row 600
// once the flag table holds a row) and to end the connection of the read that waits.
struct engineCase {
  const char* env;
  std::vector<std::string> setUp;
  std::string read;
  std::string waiting;  // counts the reads that wait in the function
  std::string cut;      // ends their connection, run on a writer
  std::vector<std::string> tearDown;
};

engineCase postgresCase() {
  return {"VANTEL_TEST_PG_URL",
          {"DROP TABLE IF EXISTS vantel_cut_flag", "CREATE TABLE vantel_cut_flag (x int)",
           "CREATE OR REPLACE FUNCTION vantel_cut_wait(i int) RETURNS int LANGUAGE plpgsql AS $$ "
           "BEGIN IF i = 600 AND EXISTS (SELECT 1 FROM vantel_cut_flag) THEN PERFORM "
           "pg_sleep(60); END IF; RETURN i; END $$"},
          "SELECT vantel_cut_wait(i) AS i, repeat('x', 2000) AS pad FROM generate_series(1, 3000) "
          "AS i",
          "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND query LIKE "
          "'%vantel_cut_wait(i)%'",
          "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE wait_event = 'PgSleep' "
          "AND query LIKE '%vantel_cut_wait(i)%'",
          {"DROP FUNCTION IF EXISTS vantel_cut_wait(int)", "DROP TABLE IF EXISTS vantel_cut_flag"}};
}

engineCase mariadbCase() {
  return {"VANTEL_TEST_MARIADB_URL",
          {"DROP TABLE IF EXISTS vantel_cut_flag", "CREATE TABLE vantel_cut_flag (x int)",
           "DROP FUNCTION IF EXISTS vantel_cut_wait",
           "CREATE FUNCTION vantel_cut_wait(i INT) RETURNS INT NOT DETERMINISTIC READS SQL DATA "
           "RETURN IF(i = 600 AND (SELECT count(*) FROM vantel_cut_flag) > 0, SLEEP(60) + i, i)",
           "DROP PROCEDURE IF EXISTS vantel_cut_kill",
           "CREATE PROCEDURE vantel_cut_kill(id BIGINT) KILL CONNECTION id"},
          "SELECT vantel_cut_wait(seq) AS i, REPEAT('x', 2000) AS pad FROM seq_1_to_3000",
          "SELECT count(*) FROM information_schema.processlist WHERE state = 'User sleep' AND "
          "info LIKE '%vantel_cut_wait(seq)%'",
          "",
          {"DROP FUNCTION IF EXISTS vantel_cut_wait", "DROP PROCEDURE IF EXISTS vantel_cut_kill",
           "DROP TABLE IF EXISTS vantel_cut_flag"}};
}

class CutResult : public QueryCompletionTest, public ::testing::WithParamInterface<int> {
 protected:
  // Dispatches `code` and turns the loop; once a read waits in the function, its connection
  // is ended from another session. Returns when the run has been applied.
  void runAndCut(conn& c, int code, const std::string& url, const engineCase& e) {
    gui_conn_use(c.slot);
    d.hooks.dispatch(d, code, c);
    bool cut = false;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while ((c.runsRequest() || d.q.completions->size() > 0) &&
           std::chrono::steady_clock::now() < guard) {
      ASSERT_TRUE(turn(d));
      if (!cut && scalarOn(url, e.waiting) == "1") {
        if (e.cut.empty()) {
          const std::string id =
              scalarOn(url,
                       "SELECT id FROM information_schema.processlist WHERE state = 'User sleep' "
                       "AND info LIKE '%vantel_cut_wait(seq)%'");
          execOnServer(url, {"CALL vantel_cut_kill(" + id + ")"});
        } else {
          execOnServer(url, {e.cut});
        }
        cut = true;
      }
      if (c.runsRequest()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(c.runsRequest());
    ASSERT_TRUE(cut);
  }
};

TEST_P(CutResult, ACutStreamKeepsItsRowsAndSaysItIsIncomplete) {
  const engineCase e = GetParam() == 0 ? postgresCase() : mariadbCase();
  VANTEL_REQUIRE_SERVER(url, e.env);
  execOnServer(url, e.setUp);
  conn& c = tab(kStatusNew);
  file = url;
  post(c, 1);
  ASSERT_EQ(gui_conn_status(c.slot), kStatusOpen);
  sql = e.read;

  // The flag is empty: the first page ends normally and is complete as far as it goes.
  post(c, 3);
  const db::Response& first = c.snapshots[0][kViewData];
  EXPECT_EQ(first.Error, "");
  EXPECT_EQ(first.Rows.size(), 1000u);
  gui_conn_use(c.slot);
  EXPECT_EQ(gui_slot(c.slot)->failed, 0);

  // "Load all" reads again, and waits at row 600 until its connection is ended.
  execOnServer(url, {"INSERT INTO vantel_cut_flag VALUES (1)"});
  d.screens.fetchAll = [] { return 1; };
  runAndCut(c, 44, url, e);
  const db::Response& cut = c.snapshots[0][kViewData];
  const size_t kept = cut.Rows.size();
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 600u);
  EXPECT_EQ(cut.Error, "the connection was lost after " + std::to_string(kept) +
                           " rows; this result is incomplete");
  gui_conn_use(c.slot);
  const gui_conn* shown = gui_slot(c.slot);
  EXPECT_EQ(shown->failed, 1);              // the status bar says "Request failed", not "Ready"
  EXPECT_EQ(shown->results.incomplete, 1);  // an export of it warns that it is incomplete
  EXPECT_EQ(std::string(shown->results.store.message), cut.Error);
  EXPECT_EQ(shown->results.loaded_rows, static_cast<int32_t>(kept));

  // The tab reconnects for the next run, which ends normally and is complete.
  execOnServer(url, {"DELETE FROM vantel_cut_flag"});
  sql = "SELECT 1 AS one";
  post(c, 3);
  EXPECT_EQ(c.snapshots[0][kViewData].Error, "");
  EXPECT_TRUE(c.snapshots[0][kViewData].Summary.Complete);
  gui_conn_use(c.slot);
  EXPECT_EQ(gui_slot(c.slot)->failed, 0);
  EXPECT_EQ(gui_slot(c.slot)->results.incomplete, 0);
  execOnServer(url, e.tearDown);
}

INSTANTIATE_TEST_SUITE_P(Engines, CutResult, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Postgres" : "MariaDB"; });

}  // namespace
}  // namespace vantel::app
