// Checks of texts read from configuration files. Internal to the stores.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantel::store::detail {

// True when `text` is shorter than `bound` bytes, holds no NUL byte and is valid UTF-8.
[[nodiscard]] bool cleanText(std::string_view text, std::size_t bound);

}  // namespace vantel::store::detail
