// A grid page: the cells of a batch of rows in the form the grid takes them, packed on the
// thread that produced the rows so that the UI thread's intake only hands the page over.
//
// A cell whose display text is its data (a whole value of printable ASCII, most cells) shows the
// row's own bytes: the page points at them and copies nothing, so the rows must stay where they
// are (moved only as whole rows, never copied over, changed or freed) while the grid shows them.
// NULL shows a constant; only the other cells' display texts sit in the page's block, which the
// result store takes whole. A page that is never handed over frees its block.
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
  std::unique_ptr<char, freeBlock> texts;  // the display texts that are not the data, each + NUL
  int rows = 0;
  std::vector<const char*> cellTexts;                 // one per cell, row after row
  std::vector<std::int32_t> kinds, truncated, sizes;  // one entry per cell
};

// The page of `rows`, whose cells show what packCellsInto gives for them; any thread.
[[nodiscard]] std::unique_ptr<gridPage> packPage(std::span<const db::Row> rows);
// Appends the page's rows to the grid of the addressed result tab from `startRow` on and hands
// it the page's texts; `startRow` must be the grid's loaded row count, and the rows the page was
// packed from must stay in place while the grid shows them. UI thread only.
void pageToC(int startRow, gridPage& page);

}  // namespace vantel::app
