// Names compared the way a user expects when letter case should not matter.
#pragma once

#include <string>
#include <string_view>

namespace vantel::db {

// Whether `a` and `b` are equal under simple Unicode case folding, character by character;
// bytes that are not valid UTF-8 must match exactly.
[[nodiscard]] bool equalFold(std::string_view a, std::string_view b);
// `s` with the ASCII letters A-Z in lower case (SQLite's own case rule for names).
[[nodiscard]] std::string lowerASCII(std::string_view s);
// `s` with the ASCII letters a-z in upper case.
[[nodiscard]] std::string upperASCII(std::string_view s);

}  // namespace vantel::db
