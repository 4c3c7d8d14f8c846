// Reading the JSON documents of AWS answers: one command run into a document, and the fields
// of its entries, where a missing or mistyped key reads as empty.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/json.h"

namespace vantel::db {

// Runs one command line through runAWS with a decode target and returns its document.
[[nodiscard]] Result<Json> askAWS(const Context& ctx, std::string_view phase,
                                  std::string_view profile, std::string_view region,
                                  std::vector<std::string> args, std::string_view denied = {},
                                  std::string_view failed = {});

// The value at `key` of an object, or null.
[[nodiscard]] const Json& jsonMember(const Json& object, const char* key);
// The text at `key`, or empty.
[[nodiscard]] std::string jsonText(const Json& object, const char* key);
// The array at `key`, or an empty one.
[[nodiscard]] const Json& jsonList(const Json& object, const char* key);
// True only for a boolean true at `key`.
[[nodiscard]] bool jsonFlag(const Json& object, const char* key);

}  // namespace vantel::db
