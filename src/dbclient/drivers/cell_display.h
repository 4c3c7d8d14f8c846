// Whether a cell's display text is its data, for readers that show the data in place (the grid
// points at it) rather than copy a display text.
#pragma once

#include "dbclient/drivers/values.h"

namespace vantel::db {

// True when Cell::Display is `cell.Data` itself: a whole text-like value of printable ASCII.
[[nodiscard]] bool ShowsData(const Cell& cell);

}  // namespace vantel::db
