// Text steps shared by the logs (internal to src/desktop/logs): control characters and the
// repair of text that is not valid UTF-8 (white space is base's IsSpaceRune and TrimSpace).
#pragma once

#include <string>
#include <string_view>

namespace vantel::desktop::logs {

// U+0000 to U+001F and U+007F to U+009F.
[[nodiscard]] bool isControl(char32_t r);

// `s` without the bytes that are not part of a valid UTF-8 sequence.
[[nodiscard]] std::string dropInvalidUTF8(std::string_view s);
// `s` with each byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
[[nodiscard]] std::string replaceInvalidUTF8(std::string_view s);

}  // namespace vantel::desktop::logs
