// White space as the stores fold it: runs of the Unicode white space characters of base's
// IsSpaceRune made one space (trimming is base's TrimSpace). Internal to the stores.
#pragma once

#include <string>
#include <string_view>

namespace vantel::store::detail {

// `text` with every run of white space made one space and none at either end.
[[nodiscard]] std::string collapseSpace(std::string_view text);

}  // namespace vantel::store::detail
