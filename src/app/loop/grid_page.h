// A grid page: the cells of a batch of streamed rows in the form the grid takes them, packed on
// the thread that produced the rows so that the UI thread's intake only hands the page over.
//
// The page's texts sit in one block the result store takes whole, so the UI thread copies no
// cell text; a page that is never handed over frees its block.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dbclient/drivers/values.h"

namespace vantel::app {

struct gridPage {
  struct freeBlock {
    void operator()(char* block) const;
  };
  std::unique_ptr<char, freeBlock> texts;  // every cell's display text and a NUL, row after row
  std::int64_t textBytes = 0;
  int rows = 0;
  std::vector<std::int32_t> offsets, kinds, truncated, sizes;  // one entry per cell
};

// The page of `rows`, as packCellsInto packs them; any thread.
[[nodiscard]] std::unique_ptr<gridPage> packPage(std::span<const db::Row> rows);
// Appends the page's rows to the grid of the addressed result tab from `startRow` on and hands
// it the page's texts; `startRow` must be the grid's loaded row count. UI thread only.
void pageToC(int startRow, gridPage& page);

}  // namespace vantel::app
