// Header, resize handles and check boxes of the grid (grid_header.cpp).
#pragma once

#include "hob/views/grid_internal.h"

namespace hob_grid_parts {

// Before fitting: follows the pointer while a resize handle is dragged, ends on release.
void ResizeDrag(hob_ctx* ctx, hob_grid* g);
// The pinned header: check-box cell, left spacer, header cells; closes its parents again.
void Header(hob_ctx* ctx, hob_grid* g);
// The check-box cell of row r.
void RowCheckBox(hob_ctx* ctx, hob_grid* g, int32_t r, uint32_t id);

}  // namespace hob_grid_parts
