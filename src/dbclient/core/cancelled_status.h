// The status word of an answer whose request was cancelled: Response.Status of a read, or of a
// statement of a run, that was stopped rather than failed. Its error text says what stopped it.
#pragma once

#include <string_view>

namespace vantel::db {

inline constexpr std::string_view kCancelledStatus = "cancelled";

}  // namespace vantel::db
