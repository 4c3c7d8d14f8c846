// Parses one reply frame of a plug-in in a single pass: the cells of a "rows" member straight
// into Cell records (rows are the bulk of what a plug-in sends, so they never become a JSON
// document), every other member into a small JSON document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "driverrpc/protocol.h"

namespace vantel::rpc {

struct Reply {
  std::int64_t id = -1;        // -1: the reply had no numeric "id"
  Json meta = Json::object();  // the members other than "rows"
  std::optional<std::vector<std::vector<Cell>>> rows;
  std::optional<Error> bad_rows;  // the rows were valid JSON but not valid rows
};

// Fails only when the body is not one JSON object (the connection has then lost its footing);
// rows that break the cell rules come back in bad_rows.
[[nodiscard]] Result<Reply> ParseReply(std::string_view body);

}  // namespace vantel::rpc
