#include "app/loop/grid_page.h"

#include <cstring>
#include <string>
#include <utility>

#include "app/loop/cell_batch.h"
#include "dbclient/drivers/cell_display.h"
#include "gui/gui_result_texts.h"
#include "gui/gui_results.h"

namespace vantel::app {
namespace {

constexpr const char* kNullText = "NULL";

// Where each cell's display text goes: the row's own data, the NULL constant, or a copy in the
// page's block (offset for now), which the thread's spill buffer gathers first.
struct spill {
  std::string texts;
  std::vector<std::pair<std::size_t, std::size_t>> at;  // cell index, offset in texts

  void clear() {
    texts.clear();
    at.clear();
  }
};

}  // namespace

void gridPage::freeBlock::operator()(char* block) const { gui_text_block_free(block); }

std::unique_ptr<gridPage> packPage(std::span<const db::Row> rows) {
  // The packing thread's spill buffer keeps its capacity from page to page.
  thread_local spill copied;
  copied.clear();
  std::size_t cells = 0;
  for (const db::Row& row : rows) cells += row.size();
  auto page = std::make_unique<gridPage>();
  page->rows = static_cast<int>(rows.size());
  page->cellTexts.reserve(cells);
  page->kinds.reserve(cells);
  page->truncated.reserve(cells);
  page->sizes.reserve(cells);
  for (const db::Row& row : rows) {
    for (const db::Cell& cell : row) {
      page->kinds.push_back(gridKindOf(cell.Kind));
      page->truncated.push_back(cell.Truncated ? 1 : 0);
      page->sizes.push_back(cell.Bytes);
      if (cell.Kind == db::Kind::Null) {
        page->cellTexts.push_back(kNullText);
      } else if (db::ShowsData(cell)) {
        page->cellTexts.push_back(cell.Data.c_str());
      } else {
        copied.at.emplace_back(page->cellTexts.size(), copied.texts.size());
        page->cellTexts.push_back(nullptr);
        cell.AppendDisplay(copied.texts);
        copied.texts.push_back('\0');
      }
    }
  }
  if (!copied.texts.empty()) {
    page->texts.reset(gui_text_block_new(copied.texts.size()));
    std::memcpy(page->texts.get(), copied.texts.data(), copied.texts.size());
    for (const auto& [cell, offset] : copied.at) page->cellTexts[cell] = page->texts.get() + offset;
  }
  // A page of unusually long texts does not keep its spill buffer at that size.
  if (copied.texts.capacity() > kTextReleaseAbove) copied = spill{};
  return page;
}

void pageToC(int startRow, gridPage& page) {
  gui_rows_append(page.rows);
  if (page.cellTexts.empty()) return;
  gui_cells_take_texts(startRow, static_cast<int>(page.cellTexts.size()), page.texts.release(),
                       page.cellTexts.data(), page.kinds.data(), page.truncated.data(),
                       page.sizes.data());
}

}  // namespace vantel::app
