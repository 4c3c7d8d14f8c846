// Unicode white space and the trim by it, one definition for the stores, the logs and the edit
// plans, which each trimmed by a copy of their own.
#pragma once

#include <string_view>

namespace vantel {

// Unicode white space: tab, line feed, vertical tab, form feed, carriage return, space, U+0085,
// U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
[[nodiscard]] bool IsSpaceRune(char32_t r);

// `s` without white space at either end; bytes that are not valid UTF-8 are not white space. A
// view into `s`.
[[nodiscard]] std::string_view TrimSpace(std::string_view s);

}  // namespace vantel
