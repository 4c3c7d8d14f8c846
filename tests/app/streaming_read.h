// A table of 100,000 rows by 10 mixed columns read through the app's whole read path (dispatch,
// worker, stream, frame loop, grid) and held against the engine's own aggregates over the same
// table, so a faster path cannot drop, cut or alter a cell.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "app/loop/cell_batch.h"
#include "gui/conn_record.h"
#include "query_fixture.h"

namespace vantel::app::testing {

inline constexpr int kStreamRows = 100'000;
inline constexpr int kStreamColumns = 10;

// The columns of the table `wide` as SQL expressions over `i` (1 to 100,000) that both engines
// read alike: integers, reals with an exact short text, short, long and empty text, and NULLs.
// `pad` makes a text of `n` bytes, in the engine's own dialect.
inline std::string wideColumns(std::string (*pad)(const std::string& n)) {
  return "i AS id, i * 3 - 150000 AS neg, CAST(i * 0.5 + 0.25 AS DOUBLE PRECISION) AS half, 'row ' "
         "|| i AS label, " +
         pad("20 + i % 300") +
         " AS body, CASE WHEN i % 3 = 0 THEN NULL ELSE i END AS third, "
         "CASE WHEN i % 5 = 0 THEN NULL ELSE 'na\xc3\xafve ' || i END AS word, "
         "CASE WHEN i % 7 = 0 THEN NULL ELSE i * 0.125 + 0.0625 END AS eighth, "
         "CASE WHEN i % 11 = 0 THEN '' ELSE 'k' END AS flag, i % 7 AS seven";
}

// What a read must show: the row count, and per column the NULL count and the sum of the
// text's bytes over the cells that are not NULL; the id column's sum as a check of its values.
struct streamTotals {
  std::int64_t rows = 0, idSum = 0;
  std::array<std::int64_t, kStreamColumns> nulls{}, bytes{};
  friend bool operator==(const streamTotals&, const streamTotals&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const streamTotals& t) {
  out << "rows " << t.rows << " id sum " << t.idSum;
  for (int i = 0; i < kStreamColumns; ++i) out << " | " << t.nulls[i] << " nulls " << t.bytes[i];
  return out;
}

// The aggregate query that gives streamTotals in one row: count(*), sum(id), then a NULL count
// and a byte sum a column. `bytes` is the engine's byte length of a value's text.
inline std::string totalsQuery(std::string (*bytes)(const std::string& column)) {
  const char* names[] = {"id",    "neg",  "half",   "label", "body",
                         "third", "word", "eighth", "flag",  "seven"};
  std::string q = "SELECT count(*), sum(id)";
  for (const char* n : names) {
    q += ", sum(CASE WHEN " + std::string(n) + " IS NULL THEN 1 ELSE 0 END)";
    q += ", coalesce(sum(" + bytes(n) + "), 0)";
  }
  return q + " FROM wide";
}

// The totals of the grid's cells as the app shows them.
inline streamTotals gridTotals() {
  const gui_results& r = g_gui.target->results;
  streamTotals t;
  t.rows = r.loaded_rows;
  if (r.cols != kStreamColumns) return t;
  for (std::int64_t row = 0; row < r.loaded_rows; ++row) {
    for (int col = 0; col < kStreamColumns; ++col) {
      const gui_cell& cell = r.cells[row * kStreamColumns + col];
      if (cell.kind == kGridNull) {
        ++t.nulls[static_cast<size_t>(col)];
        continue;
      }
      t.bytes[static_cast<size_t>(col)] += static_cast<std::int64_t>(std::strlen(cell.text));
      if (col == 0) t.idSum += std::strtoll(cell.text, nullptr, 10);
    }
  }
  return t;
}

// The same totals over the rows the tab holds as its result.
inline streamTotals heldTotals(const std::vector<db::Row>& rows) {
  streamTotals t;
  t.rows = static_cast<std::int64_t>(rows.size());
  for (const db::Row& row : rows) {
    if (row.size() != static_cast<size_t>(kStreamColumns)) return streamTotals{};
    for (size_t col = 0; col < row.size(); ++col) {
      if (row[col].Kind == db::Kind::Null) {
        ++t.nulls[col];
        continue;
      }
      t.bytes[col] += static_cast<std::int64_t>(row[col].Data.size());
      if (col == 0) t.idSum += std::strtoll(row[col].Data.c_str(), nullptr, 10);
    }
  }
  return t;
}

// Reads every row of `wide` on the tab: a run, then the fetch of every row.
class StreamingReadTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    d.screens.fetchAll = [] { return 1; };
  }

  // Posts `code` and turns until it is applied; the guard is against a hang, not a figure.
  void postAndWait(conn& c, int code) {
    gui_conn_use(c.slot);
    d.hooks.dispatch(d, code, c);
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while ((c.runsRequest() || d.q.completions->size() > 0) &&
           std::chrono::steady_clock::now() < guard) {
      ASSERT_TRUE(turn(d));
      if (c.runsRequest()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(c.runsRequest());
  }

  streamTotals readAll(const std::string& where) {
    conn& c = tab(kStatusNew);
    file = where;
    postAndWait(c, 1);
    EXPECT_EQ(gui_conn_status(c.slot), kStatusOpen);
    sql = "SELECT * FROM wide ORDER BY id";
    postAndWait(c, 3);
    postAndWait(c, 44);
    const db::Response& shown = c.snapshots[0][kViewData];
    EXPECT_EQ(shown.Error, "");
    EXPECT_EQ(shown.Rows.size(), static_cast<size_t>(kStreamRows));
    gui_conn_use(c.slot);
    // The streamed rows the grid shows are the ones the tab keeps as the result.
    streamTotals grid = gridTotals();
    EXPECT_EQ(heldTotals(shown.Rows), grid);
    return grid;
  }
};

}  // namespace vantel::app::testing
