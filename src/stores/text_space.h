// White space as the stores trim it: the Unicode white space characters (tab, line feed,
// vertical tab, form feed, carriage return, space, U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000). Internal to the stores.
#pragma once

#include <string>
#include <string_view>

namespace vantel::store::detail {

[[nodiscard]] bool isSpaceRune(char32_t r);

// `text` without white space at either end; a view into `text`.
[[nodiscard]] std::string_view trimSpace(std::string_view text);

// `text` with every run of white space made one space and none at either end.
[[nodiscard]] std::string collapseSpace(std::string_view text);

}  // namespace vantel::store::detail
