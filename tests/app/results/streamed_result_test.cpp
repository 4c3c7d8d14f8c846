// A run's streamed rows become its result: the worker moves them into the tab's events, and the
// completion takes them from the tab's copy, the events still queued for the run included.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/background_release.h"
#include "gui/gui_results.h"
#include "query_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace vantel::app {
namespace {

constexpr int kRows = 900;  // under the run's row limit, in a few batches

class StreamedResultTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    runOnFile(
        "CREATE TABLE n (id INTEGER PRIMARY KEY, note TEXT);"
        "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 900)"
        " INSERT INTO n SELECT i, printf('%.*c', 40 + i % 50, 'x') FROM s;");
  }

  // Dispatches `code` and waits, without a turn, until its completion is queued: every event of
  // the request is queued by then, none taken.
  void dispatchAndWait(conn& c, int code) {
    gui_conn_use(c.slot);
    d.hooks.dispatch(d, code, c);
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (d.q.completions->size() == 0 && std::chrono::steady_clock::now() < guard)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(d.q.completions->size(), 0u);
  }

  // Opens tab c and reads all of n into it; *text is a text of the result long enough to live on
  // the heap, so its memory goes back with the rows.
  void openAndReadAll(conn& c, const char** text) {
    post(c, 1);
    ASSERT_EQ(gui_conn_status(c.slot), kStatusOpen);
    sql = "SELECT id, note FROM n ORDER BY id";
    post(c, 3);
    const db::Response& held = c.snapshots[0][kViewData];
    ASSERT_EQ(held.Rows.size(), static_cast<std::size_t>(kRows));
    const std::string& note = held.Rows[10][1].Data;
    ASSERT_GT(note.size(), 40u);
    *text = note.data();
  }

  // Turns the loop until the tab's request is applied.
  void finish(conn& c) {
    for (int i = 0; i < 2000 && (c.runsRequest() || d.q.completions->size() > 0); ++i)
      ASSERT_TRUE(turn(d));
    ASSERT_FALSE(c.runsRequest());
  }
};

TEST_F(StreamedResultTest, TheCompletionTakesQueuedRowsAndNeedsEveryStreamedOne) {
  struct {
    const char* name;
    bool lose;  // one batch of rows never reaches the tab's copy
  } cases[] = {{"every event queued", false}, {"a batch lost", true}};
  conn& c = tab(kStatusNew);
  post(c, 1);
  ASSERT_EQ(gui_conn_status(c.slot), kStatusOpen);
  sql = "SELECT id, note FROM n ORDER BY id";
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // No step takes events before the completion: it finds them all still queued.
    auto step = std::exchange(d.hooks.slotStep, nullptr);
    dispatchAndWait(c, 3);
    std::size_t rowEvents = 0, lost = 0;
    std::vector<envelope> kept;
    while (auto e = c.events->TryRecv()) {
      if (e->kind == "rows") ++rowEvents;
      if (k.lose && e->kind == "rows" && lost == 0) {
        lost = e->rows.size();
        continue;
      }
      kept.push_back(std::move(*e));
    }
    for (envelope& e : kept) ASSERT_TRUE(c.events->TrySend(std::move(e)));
    EXPECT_GT(rowEvents, 1u);
    d.hooks.slotStep = step;
    finish(c);

    const db::Response& held = c.snapshots[0][kViewData];
    if (k.lose) {
      EXPECT_GT(lost, 0u);
      EXPECT_EQ(held.Error, "the result's rows did not all arrive; run the statement again");
      EXPECT_TRUE(held.Rows.empty());
      continue;
    }
    EXPECT_EQ(held.Error, "");
    ASSERT_EQ(held.Rows.size(), static_cast<std::size_t>(kRows));
    for (int i = 0; i < kRows; ++i) {
      ASSERT_EQ(held.Rows[static_cast<std::size_t>(i)][0].Data, std::to_string(i + 1));
      ASSERT_EQ(held.Rows[static_cast<std::size_t>(i)][1].Data.size(),
                static_cast<std::size_t>(40 + (i + 1) % 50));
    }
    EXPECT_EQ(g_gui.target->results.loaded_rows, kRows);
  }
}

TEST_F(StreamedResultTest, TheNextRunFreesThePreviousRowsAndShowsItsOwn) {
  conn& c = tab(kStatusNew);
  [[maybe_unused]] const char* oldText = nullptr;
  ASSERT_NO_FATAL_FAILURE(openAndReadAll(c, &oldText));
  const db::Response& held = c.snapshots[0][kViewData];

  sql = "SELECT id, note FROM n WHERE id > 850 ORDER BY id";
  post(c, 3);
  ASSERT_TRUE(WaitForReleases(std::chrono::minutes(1)));
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_TRUE(__asan_address_is_poisoned(oldText)) << "the first run's rows were not freed";
#endif
  ASSERT_EQ(held.Error, "");
  ASSERT_EQ(held.Rows.size(), 50u);
  EXPECT_EQ(held.Rows[0][0].Data, "851");
  const gui_results& grid = g_gui.target->results;
  ASSERT_EQ(grid.loaded_rows, 50);
  auto text = [&](int row) {
    return std::string(grid.cells[size_t(row) * size_t(grid.cols)].text);
  };
  EXPECT_EQ(text(0), "851");
  EXPECT_EQ(text(49), "900");
}

// A tab closed while its next run streams sends no completion: the close frees the rows that run
// took the place of.
TEST_F(StreamedResultTest, ClosingATabMidRunFreesTheRowsItsRunReplaced) {
  conn& c = tab(kStatusNew);
  [[maybe_unused]] const char* oldText = nullptr;
  ASSERT_NO_FATAL_FAILURE(openAndReadAll(c, &oldText));
  const db::Response& held = c.snapshots[0][kViewData];

  // Its columns come at once, its one row only after a long count.
  sql =
      "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 2000000000)"
      " SELECT count(*) AS n FROM s";
  gui_conn_use(c.slot);
  d.hooks.dispatch(d, 3, c);
  const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!held.Rows.empty() && std::chrono::steady_clock::now() < guard) ASSERT_TRUE(turn(d));
  ASSERT_TRUE(held.Rows.empty()) << "the new run never started streaming";
  ASSERT_TRUE(c.runsRequest());
  ASSERT_EQ(d.q.completions->size(), 0u);

  closeSlot(d, d.slots[static_cast<std::size_t>(c.slot)]);
  ASSERT_TRUE(WaitForReleases(std::chrono::minutes(1)));
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_TRUE(__asan_address_is_poisoned(oldText)) << "the replaced rows were not freed";
#endif
}

}  // namespace
}  // namespace vantel::app
