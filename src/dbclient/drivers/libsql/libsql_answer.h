// Reading libSQL pipeline answers (Hrana over HTTP): an answer cut at its size cap made whole
// again, the typed values of a row as cells, and a statement result's columns.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "dbclient/drivers/values.h"

namespace vantel::db {

// The JSON text `cut` (a prefix of a longer document) closed after its last complete array
// element or object member, so that it parses; none when no such point exists.
[[nodiscard]] std::optional<std::string> closeCutJSON(std::string_view cut);

// One Hrana value ({"type": "null" | "integer" | "float" | "text" | "blob", ...}) as a cell:
// kinds null, int, float, text and binary. Outside a full read, text and blobs longer than
// kPreviewBytes keep a preview and count in `clipped`; a full read fails with errFullReadLimit
// past kFullReadCellBytes a cell or kFullReadRowBytes the row (`rowBytes` so far).
[[nodiscard]] Status libsqlCell(const nlohmann::json& value, bool full, Cell& cell,
                                int64_t& rowBytes, int64_t& clipped);

// The columns of an execute result's "cols" ({"name", "decltype"}).
[[nodiscard]] std::vector<Column> libsqlColumns(const nlohmann::json& cols);

}  // namespace vantel::db
