// The grid pages the request worker packs, against what the UI thread's own packing of the rows
// the tab holds gives: through dispatch, the worker, the frame loop and the result store, with
// NULLs, blobs, a value clipped for display, UTF-8 and escaped bytes, a cancelled stream and a
// result replaced while its pages are still queued.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/loop/cell_batch.h"
#include "app/loop/grid_page.h"
#include "gui/conn_record.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

constexpr int kCancel = 5;
constexpr int kFetchAll = 44;
constexpr int kRun = 3;

class GridPageTest : public QueryCompletionTest {
 protected:
  // Every cell of the grid is the one the UI thread would have packed from the tab's rows.
  void expectGridShowsHeldRows(conn& c) {
    gui_conn_use(c.slot);
    const std::vector<db::Row>& rows = c.snapshots[0][kViewData].Rows;
    const gui_results& grid = g_gui.target->results;
    ASSERT_EQ(grid.loaded_rows, static_cast<int>(rows.size()));
    cellBatch batch;
    packCellsInto(batch, rows);
    ASSERT_EQ(static_cast<std::int64_t>(batch.cells()),
              static_cast<std::int64_t>(grid.loaded_rows) * grid.cols);
    for (std::size_t i = 0; i < batch.cells(); ++i) {
      const gui_cell& cell = grid.cells[i];
      ASSERT_STREQ(cell.text, batch.texts.data() + batch.offsets[i]) << "cell " << i;
      ASSERT_EQ(cell.kind, batch.kinds[i]) << "cell " << i;
      ASSERT_EQ(cell.truncated, batch.truncated[i]) << "cell " << i;
      ASSERT_EQ(cell.value_size, batch.sizes[i]) << "cell " << i;
    }
  }

  // Turns until the tab's grid shows rows of the running request, then waits, without turning,
  // until pages of it are queued behind them.
  void turnUntilPagesWait(conn& c) {
    for (int i = 0; i < 20000 && c.runsRequest(); ++i) {
      gui_conn_use(c.slot);
      if (g_gui.target->results.loaded_rows > 0 && !c.snapshots[0][kViewData].Rows.empty()) break;
      ASSERT_TRUE(turn(d));
    }
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (c.events->size() == 0 && d.q.completions->size() == 0 &&
           std::chrono::steady_clock::now() < guard)
      std::this_thread::yield();
    ASSERT_GT(c.events->size(), 0u) << "the run ended before pages of it waited on the queue";
  }
};

TEST_F(GridPageTest, PackedCellsAreTheOnesTheUIThreadWouldPack) {
  ASSERT_NO_FATAL_FAILURE(runOnFile(
      "CREATE TABLE m(id INTEGER, nada, blob BLOB, long TEXT, utf TEXT, odd TEXT, real REAL);"
      "INSERT INTO m VALUES (1, NULL, x'00ff10', 'short', 'na\xc3\xafve \xe2\x98\x83', "
      "'tab\there\\back', 0.25);"
      "INSERT INTO m VALUES (2, NULL, x'', substr(replace(hex(zeroblob(40000)), '00', "
      "'\xc3\xa9t\xc3\xa9 '), 1, 70000), '', char(7) || 'bell', NULL);"
      "INSERT INTO m SELECT id + 2, NULL, NULL, 'row ' || id, utf, odd, real FROM m;"));
  conn& c = tab(kStatusNew);
  post(c, 1);
  sql = "SELECT * FROM m ORDER BY id";
  post(c, kRun);
  const db::Response& held = c.snapshots[0][kViewData];
  ASSERT_EQ(held.Error, "");
  ASSERT_EQ(held.Rows.size(), 4u);
  // The long value is clipped for display and stays marked so; the tab keeps its own copy.
  ASSERT_TRUE(held.Rows[1][3].Truncated);
  EXPECT_EQ(held.Rows[1][3].Bytes, 105000);  // 70,000 characters of which 35,000 take two bytes
  expectGridShowsHeldRows(c);
  gui_conn_use(c.slot);
  const gui_results& grid = g_gui.target->results;
  EXPECT_EQ(grid.cells[1 * 7 + 3].truncated, 1);
  EXPECT_EQ(grid.store.infos[3].complete, 0) << "a clipped cell leaves its column incomplete";
  EXPECT_EQ(grid.store.infos[4].complete, 1);
  EXPECT_STREQ(grid.cells[2].text, "0x00ff10");
  EXPECT_EQ(grid.cells[1].kind, kGridNull);
}

TEST_F(GridPageTest, ACancelledStreamAndAReplacedResultShowOnlyTheirOwnRows) {
  ASSERT_NO_FATAL_FAILURE(runOnFile(
      "CREATE TABLE big AS WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s "
      "WHERE i < 200000) SELECT i AS id, 'note ' || i || ' ' || hex(randomblob(20)) AS note "
      "FROM s;"));
  d.screens.fetchAll = [] { return 1; };
  conn& c = tab(kStatusNew);
  post(c, 1);

  struct {
    const char* name;
    int next;  // what replaces the stream while pages of it wait on the queue
  } cases[] = {{"cancelled", kCancel}, {"replaced by a new run", kRun}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    sql = "SELECT id, note FROM big ORDER BY id";
    post(c, kRun);
    gui_conn_use(c.slot);
    d.hooks.dispatch(d, kFetchAll, c);
    ASSERT_NO_FATAL_FAILURE(turnUntilPagesWait(c));
    if (k.next == kRun) sql = "SELECT id, upper(note) AS note FROM big WHERE id <= 3 ORDER BY id";
    post(c, k.next);
    ASSERT_NO_FATAL_FAILURE(expectGridShowsHeldRows(c));
    if (k.next == kRun) {
      ASSERT_EQ(c.snapshots[0][kViewData].Rows.size(), 3u);
      EXPECT_EQ(c.snapshots[0][kViewData].Rows[2][1].Data.rfind("NOTE 3 ", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace vantel::app
