/*
 * Flattens database rows into the arrays the grid takes and hands columns and cells over through
 * the gui calls. packCellsInto first counts cells and text, lets sizeArrays and sizeTexts prepare
 * the buffers, then fills them for rowsToC to pass on. Entry i of offsets, kinds, truncated and
 * sizes describes one cell, whose text starts at offsets[i] in texts.
 */
#include "app/loop/cell_batch.h"

#include <string>

#include "app/loop/with_string.h"
#include "dbclient/sql/text.h"
#include "gui/gui_results.h"

namespace vantel::app {
namespace {

// "allocate anew with capacity exactly n": a fresh vector, so that the old block goes.
template <typename V>
void renew(V& v, std::size_t n) {
  V fresh;
  fresh.reserve(n);
  v.swap(fresh);
}

// Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
template <typename V>
void release(V& v) {
  V().swap(v);
}

void sizeArrays(cellBatch& b, std::size_t cells) {
  // The thresholds lie apart so that pages near one size do not free and allocate in turn. With
  // room for 2,000,000 cells, a page of 500,000 keeps it, while one of 100,000 frees it and the
  // next test allocates anew. The capacity of offsets stands for all four arrays, which are sized
  // together.
  if (b.offsets.capacity() > kCellsReleaseAbove && cells < kCellsReleaseBelow) {
    release(b.offsets), release(b.kinds), release(b.truncated), release(b.sizes);
  }
  if (b.offsets.capacity() < cells) {
    renew(b.offsets, cells), renew(b.kinds, cells), renew(b.truncated, cells),
        renew(b.sizes, cells);
  } else {
    b.offsets.clear(), b.kinds.clear(), b.truncated.clear(), b.sizes.clear();
  }
}

void sizeTexts(cellBatch& b, std::size_t estimate) {
  if (b.texts.capacity() > kTextReleaseAbove && estimate < kTextReleaseBelow) release(b.texts);
  if (b.texts.capacity() < estimate) {
    renew(b.texts, estimate);
  } else {
    b.texts.clear();
  }
}

const char* nullability(const db::Column& c) {
  if (!c.Nullable) return "unknown";
  return *c.Nullable ? "true" : "false";
}

}  // namespace

// A kind without a case of its own becomes kGridOpaque, so a new one still gets a valid code.
std::int32_t gridKindOf(db::Kind kind) {
  switch (kind) {
    case db::Kind::Null:
      return kGridNull;
    case db::Kind::Bool:
      return kGridBool;
    case db::Kind::Int:
    case db::Kind::Uint:
      return kGridNumber;
    case db::Kind::Float:
    case db::Kind::Decimal:
      return kGridDecimal;
    case db::Kind::Text:
    case db::Kind::JSON:
      return kGridText;
    case db::Kind::Binary:
      return kGridBinary;
    case db::Kind::Temporal:
      return kGridTemporal;
    default:
      return kGridOpaque;
  }
}

void columnsToC(const std::vector<db::Column>& columns) {
  gui_data_reset(static_cast<int>(columns.size()), 0);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const db::Column& c = columns[i];
    std::string type = c.DatabaseType.empty() ? "unknown" : db::DisplayText(c.DatabaseType);
    withString(db::DisplayText(c.Name), [&](const char* name) {
      withString(type, [&](const char* t) {
        gui_column_set(static_cast<int>(i), name, t, nullability(c));
      });
    });
  }
}

cellBatch& packCellsInto(cellBatch& batch, std::span<const db::Row> rows) {
  std::size_t cells = 0, estimate = 0;
  for (const db::Row& row : rows) {
    cells += row.size();
    // Counts raw bytes plus the NUL. A longer display text only makes texts grow while it is
    // filled.
    for (const db::Cell& cell : row) estimate += cell.Data.size() + 1;
  }
  sizeArrays(batch, cells);
  sizeTexts(batch, estimate);
  for (const db::Row& row : rows) {
    for (const db::Cell& cell : row) {
      // Taken before the text is appended: cells shown as "ab" and "7" fill five bytes, with
      // offsets 0 and 3.
      batch.offsets.push_back(static_cast<std::int32_t>(batch.texts.size()));
      batch.kinds.push_back(gridKindOf(cell.Kind));
      batch.truncated.push_back(cell.Truncated ? 1 : 0);
      batch.sizes.push_back(cell.Bytes);
      cell.AppendDisplay(batch.texts);
      batch.texts.push_back('\0');
    }
  }
  return batch;
}

void rowsToC(int count, int startRow, const cellBatch& batch) {
  gui_rows_append(count);
  // Rows without cells still count as rows, so this test follows the append.
  if (batch.cells() == 0) return;
  gui_cells_set(startRow, static_cast<int>(batch.cells()), batch.texts.data(),
                static_cast<std::int64_t>(batch.texts.size()), batch.offsets.data(),
                batch.kinds.data(), batch.truncated.data(), batch.sizes.data());
}

}  // namespace vantel::app
