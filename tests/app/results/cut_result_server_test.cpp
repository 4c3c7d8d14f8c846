// A read whose stream is cut (its backend terminated from another session on PostgreSQL, its
// connection killed on MariaDB) keeps the rows that came, says how many and that the result is
// incomplete, and the status bar reports the failure; an export of those rows says its source
// is incomplete, an export whose own read is cut publishes nothing; a read that ends normally
// is complete.
// Through the app's whole read path: dispatch, worker, stream, frame loop and grid.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "cut_reads.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/transfer/job_state.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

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
      if (!cut) cut = cutWaitingRead(url, e);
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

  // Its loaded rows exported: the outcome says the source is incomplete, and so does the JSON
  // file; a CSV file has no place to say it.
  gui_export_state& x = gui_slot(c.slot)->jobs.export_;
  const std::string saved = "Saved " + std::to_string(kept) +
                            " visible loaded rows with headers. No SQL executed; not a "
                            "full-query export. Incomplete source: " +
                            cut.Error + ".";
  for (int format : {0, 1}) {
    const std::filesystem::path out = tmp / (format == 0 ? "cut.csv" : "cut.json");
    std::snprintf(x.path, sizeof x.path, "%s", out.c_str());
    x.format = format;
    post(c, GUI_ACTION_EXPORT_LOADED);
    EXPECT_EQ(std::string(x.outcome), saved);
    const std::string written = vantel::testing::ReadFile(out);
    if (format == 0) {
      EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), static_cast<long>(kept) + 1);
    } else {
      const Json file = Json::parse(written);
      EXPECT_EQ(file["source_complete"], false);
      EXPECT_EQ(file["rows"].size(), kept);
    }
  }

  // A new read exported while its connection is ended publishes nothing, and says why.
  const std::filesystem::path fresh = tmp / "fresh.csv";
  std::snprintf(x.path, sizeof x.path, "%s", fresh.c_str());
  x.format = 0;
  std::free(x.query);
  x.query = strdup(e.read.c_str());
  runAndCut(c, GUI_ACTION_EXPORT_QUERY, url, e);
  const std::string outcome = x.outcome;
  EXPECT_TRUE(outcome.starts_with("the connection was lost after ")) << outcome;
  EXPECT_TRUE(outcome.ends_with(" rows; this result is incomplete. No output was saved."))
      << outcome;
  EXPECT_EQ(x.failed, 1);
  EXPECT_FALSE(std::filesystem::exists(fresh));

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
