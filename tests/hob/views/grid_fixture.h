// A widget context with one data grid built per frame from a small description: the columns,
// the row count, the options and a fixed box size. Records the rows the grid asked for.
#pragma once

#include <string>
#include <vector>

#include "../widgets/widget_fixture.h"
#include "hob/core/hob_int_id.h"
#include "hob/views/hob_grid.h"

namespace hob_test {

class GridTest : public WidgetTest {
 protected:
  GridTest() { hob_set_display(ctx, 1600.0f, 1000.0f, 1.0f); }

  struct Result {
    int32_t first = -1, end = -1, row_calls = 0, nodes = 0;
    std::vector<int32_t> clicked;
  };

  // Columns named "A", "B", ... of the given widths.
  void Columns(std::vector<float> widths) {
    names.clear();
    cols.clear();
    for (size_t i = 0; i < widths.size(); i++) names.push_back(std::string(1, char('A' + i)));
    for (size_t i = 0; i < widths.size(); i++) {
      hob_grid_column c{};
      c.title = names[i].c_str();
      c.width = widths[i];
      cols.push_back(c);
    }
  }

  // One frame holding the grid in a w x h box; every row gets a text cell per window column.
  Result Grid(int32_t rows, float dt = 1.0f / 60.0f) {
    Result b;
    Frame(
        [&] {
          hob_grid_opts o = opts;
          o.width = {HOB_SIZE_FIXED, width};
          o.height = {HOB_SIZE_FIXED, height};
          int32_t before = hob_node_count(ctx);
          hob_grid_begin(ctx, "grid", cols.data(), static_cast<int32_t>(cols.size()), rows,
                         &b.first, &b.end, &o);
          int32_t c0 = o.first_column ? *o.first_column : 0;
          int32_t c1 = o.end_column ? *o.end_column : static_cast<int32_t>(cols.size());
          for (int32_t r = b.first; r < b.end; r++) {
            b.row_calls++;
            if (hob_grid_row(ctx, r)) b.clicked.push_back(r);
            for (int32_t c = c0; c < c1; c++) hob_grid_text_cell(ctx, "x");
          }
          hob_grid_end(ctx);
          b.nodes = hob_node_count(ctx) - before;
        },
        dt);
    return b;
  }

  uint32_t GridId() { return hob_id(ctx, "grid"); }
  uint32_t RowId(int32_t r) { return hob_id_int(GridId() ^ HOB_GRID_ROW_SALT, r); }
  uint32_t HeaderCellId(int32_t c) { return hob_id_int(GridId() ^ HOB_GRID_HEADER_CELL_SALT, c); }
  uint32_t HandleId(int32_t c) { return hob_id_int(GridId() ^ HOB_GRID_HANDLE_SALT, c); }
  hob_scroll_state* Scroll() {
    hob_state_entry* e = hob_state_find(ctx, GridId() ^ HOB_GRID_SCROLL_SALT);
    return e ? static_cast<hob_scroll_state*>(e->storage) : nullptr;
  }
  // Whether this frame's tree holds a node with the id.
  bool Built(uint32_t id) {
    for (int32_t i = 0; i < hob_node_count(ctx); i++) {
      if (hob_node_at(ctx, i)->id == id) return true;
    }
    return false;
  }
  // The fractions {checked, mixed} of the n-th check box painted this frame, or null.
  const float* CheckBox(int32_t n) {
    for (int32_t i = 0; i < hob_node_count(ctx); i++) {
      hob_node* node = hob_node_at(ctx, i);
      if (node->render_fn == hob_check_box_paint && n-- == 0) {
        return static_cast<const float*>(node->render_data);
      }
    }
    return nullptr;
  }
  // Left of the handle's centre: the last column's handle reaches past the grid's edge.
  void MoveToHandle(int32_t c) {
    hob_rect h = Rect(HandleId(c));
    Move(h.x + 4.0f, h.y + h.h * 0.5f);
  }
  // The centre of cell (r, c) from the previous frame's row and header rectangles.
  void MoveToCell(int32_t r, int32_t c) {
    hob_rect row = Rect(RowId(r)), head = Rect(HeaderCellId(c));
    Move(head.x + head.w * 0.5f, row.y + row.h * 0.5f);
  }

  std::vector<std::string> names;
  std::vector<hob_grid_column> cols;
  hob_grid_opts opts{};
  float width = 800.0f, height = 600.0f;
};

}  // namespace hob_test
