// The demo database: a new SQLite file holding a small shop (customers, products, orders, two
// indexes and a view) filled with synthetic data that is the same on every run.
#pragma once

#include <string_view>

#include "base/error.h"

namespace vantel::db {

// Creates the demo database at `path` (made absolute first). The file must not exist yet: it is
// created exclusively with mode 0600, so an existing file fails and is left untouched. Any later
// failure removes the new file and returns the error of the step that failed.
[[nodiscard]] Status CreateDemo(std::string_view path);

}  // namespace vantel::db
