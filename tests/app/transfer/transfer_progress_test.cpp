// The progress lines a frame turn pushes for a running import and a running export.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/transfer/csv_import.h"
#include "app/results/grid_bridge.h"
#include "app/transfer/import_restore.h"
#include "gui/conn_record.h"
#include "requests_fixture.h"

namespace vantel::app {
namespace {

// Gives one tab import and export counters, lets a minute pass, runs a frame turn and reads the
// counters back from the tab's gui_conn slot. Both kinds of progress are set for each action, so
// runningAction alone tells the cases apart: 64 is checked against the import fields, 23 and 25
// against the export ones.
TEST_F(RequestsTest, AFrameTurnShowsTheRunningImportsAndExportsCounters) {
  installGridBridge(d);
  installTransferProgress(d);
  conn& c = tab();
  gui_conn_use(c.slot);
  c.cancel = [] {};  // a request runs
  struct Case {
    int action;
  } cases[] = {{64}, {23}, {25}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.action);
    c.runningAction = k.action;
    c.csv.progress = std::make_shared<db::ImportProgress>();
    c.csv.progress->Rows = 700;
    c.csv.progress->Committed = 500;
    // Taken anew in each pass, so the elapsed time is 60 seconds every time and does not grow to
    // 120 in the second case.
    c.csv.started = d.now();
    c.exportProgress = std::make_shared<db::ExportProgress>();
    c.exportProgress->Rows = 42;
    c.exportStarted = d.now();
    later(std::chrono::minutes(1));
    ASSERT_TRUE(turn(d));
    gui_conn* g = gui_slot(c.slot);
    if (k.action == 64) {
      EXPECT_EQ(g->jobs.import.inserted, 700);
      EXPECT_EQ(g->jobs.import.committed, 500);
      EXPECT_EQ(g->jobs.import.seconds, 60.0);
    } else {
      EXPECT_EQ(g->jobs.export_.rows, 42);
      EXPECT_EQ(g->jobs.export_.seconds, 60.0);
    }
    // Without this reset, the 42 rows shown for action 23 would still be there for 25, and that
    // check could pass with nothing pushed.
    g->jobs.import.inserted = g->jobs.export_.rows = 0;
  }
  c.cancel = nullptr;
  c.exportProgress = nullptr;
}

}  // namespace
}  // namespace vantel::app
