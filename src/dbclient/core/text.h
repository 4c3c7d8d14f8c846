// Text helpers of the database side: display text of values and errors, and the UTF-8 and
// quoting primitives they rest on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantel::db {

// Printable text of arbitrary bytes: unchanged when every byte is printable ASCII other than the
// backslash; otherwise a backslash doubled, a byte that does not start valid UTF-8 as \xhh, a
// printable character as it is, and any other character as its escape (\a \b \f \n \r \t \v,
// \xhh below U+0020 and for U+007F, \uhhhh up to U+FFFF, \Uhhhhhhhh above). Never holds NUL.
[[nodiscard]] std::string DisplayText(std::string_view bytes);
// Appends DisplayText(bytes) to `out`, stopping before the first displayed character that would
// take `out` past `limit` bytes; returns whether everything fitted.
bool AppendDisplayText(std::string& out, std::string_view bytes, size_t limit = SIZE_MAX);

// Longest text ErrorText gives (bytes).
inline constexpr size_t kErrorTextBytes = 1024;
// The user-facing text of an error: its message made printable and cut to 1,024 bytes at a
// character boundary (never inside a character or an escape).
[[nodiscard]] std::string ErrorText(const Error& error);
// Empty for success.
[[nodiscard]] std::string ErrorText(const Status& status);

// One decoded character: the rune, or U+FFFD with size 1 for a byte that does not start valid
// UTF-8 (as Go's utf8.DecodeRune).
struct DecodedRune {
  char32_t rune;
  size_t size;
  bool valid;
};
[[nodiscard]] DecodedRune decodeRune(std::string_view s, size_t at);
[[nodiscard]] bool ValidUTF8(std::string_view s);
// The text with every byte that does not start valid UTF-8 removed.
[[nodiscard]] std::string ToValidUTF8(std::string_view s);
// Go's %q: the text in double quotes with backslash escapes.
[[nodiscard]] std::string QuoteGo(std::string_view s);
[[nodiscard]] bool EqualFoldASCII(std::string_view a, std::string_view b);
// Whether the text holds a control character (U+0000..U+001F, U+007F..U+009F).
[[nodiscard]] bool HasControl(std::string_view s);
// Thousands separated by commas: 1234567 -> "1,234,567".
[[nodiscard]] std::string GroupDigits(int64_t n);

}  // namespace vantel::db
