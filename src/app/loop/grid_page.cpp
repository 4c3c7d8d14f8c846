#include "app/loop/grid_page.h"

#include <cstring>
#include <utility>

#include "app/loop/cell_batch.h"
#include "gui/gui_results.h"

namespace vantel::app {

void gridPage::freeBlock::operator()(char* block) const { gui_text_block_free(block); }

std::unique_ptr<gridPage> packPage(std::span<const db::Row> rows) {
  // The packing thread's own batch keeps its text buffer from page to page; the page gets the
  // texts in a block of their exact size and takes the cell arrays as packed.
  thread_local cellBatch batch;
  packCellsInto(batch, rows);
  auto page = std::make_unique<gridPage>();
  page->rows = static_cast<int>(rows.size());
  page->textBytes = static_cast<std::int64_t>(batch.texts.size());
  if (!batch.texts.empty()) {
    page->texts.reset(gui_text_block_new(batch.texts.size()));
    std::memcpy(page->texts.get(), batch.texts.data(), batch.texts.size());
  }
  page->offsets = std::move(batch.offsets);
  page->kinds = std::move(batch.kinds);
  page->truncated = std::move(batch.truncated);
  page->sizes = std::move(batch.sizes);
  return page;
}

void pageToC(int startRow, gridPage& page) {
  gui_rows_append(page.rows);
  if (page.offsets.empty()) return;
  gui_cells_take(startRow, static_cast<int>(page.offsets.size()), page.texts.release(),
                 page.textBytes, page.offsets.data(), page.kinds.data(), page.truncated.data(),
                 page.sizes.data());
}

}  // namespace vantel::app
