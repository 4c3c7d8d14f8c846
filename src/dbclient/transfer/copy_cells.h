// Copy of grid cells: a selection of the loaded rows of a result as one clipboard text in CSV,
// JSON, a Markdown table or SQL INSERT statements. Pure; runs no SQL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "dbclient/core/request.h"

namespace vantel::db {

// The largest text a copy returns (8 MiB).
inline constexpr size_t kClipboardMaxBytes = 8'388'608;

// The cells of `rows` × `columns` (indices into the response, each list in its own order) in
// `format` ("csv", "json", "markdown", "insert").
[[nodiscard]] Result<std::string> CopyCells(const std::vector<long>& rows,
                                            const std::vector<long>& columns,
                                            std::string_view format, const Response& response,
                                            std::string_view dialect);

}  // namespace vantel::db
