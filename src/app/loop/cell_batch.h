// The cell batch: one reusable page of grid cells in the form the grid takes them, and the three
// helpers that move columns and cells into the grid of the addressed result tab.
//
// One batch serves every push of the program; it belongs to the UI thread and is not locked.
// Its arrays keep their capacity between pages, so a steady stream allocates nothing once they
// have grown; an unusually large page is let go after a small one follows it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dbclient/drivers/values.h"

namespace vantel::app {

// Grid kind codes of a cell's Kind.
enum gridKind : std::int32_t {
  kGridNull = 0,
  kGridBool = 1,
  kGridNumber = 2,
  kGridDecimal = 3,
  kGridText = 4,
  kGridBinary = 5,
  kGridTemporal = 6,
  kGridOpaque = 7,
};
[[nodiscard]] std::int32_t gridKindOf(db::Kind kind);

// Release thresholds of the batch's buffers.
inline constexpr std::size_t kTextReleaseAbove = 8'388'608;
inline constexpr std::size_t kTextReleaseBelow = 1'048'576;
inline constexpr std::size_t kCellsReleaseAbove = 1'048'576;
inline constexpr std::size_t kCellsReleaseBelow = 131'072;

struct cellBatch {
  std::string texts;  // every cell's display text and a NUL, row after row
  std::vector<std::int32_t> offsets, kinds, truncated, sizes;  // one entry per cell

  [[nodiscard]] std::size_t cells() const { return offsets.size(); }
};

// Starts a new grid in the addressed result tab and names its columns.
void columnsToC(const std::vector<db::Column>& columns);
// Fills `batch` with the cells of `rows`, row after row, and returns it.
cellBatch& packCellsInto(cellBatch& batch, std::span<const db::Row> rows);
// Appends `count` rows to the grid and sets the batch's cells from `startRow` on; the batch must
// hold exactly the cells of those rows.
void rowsToC(int count, int startRow, const cellBatch& batch);

}  // namespace vantel::app
