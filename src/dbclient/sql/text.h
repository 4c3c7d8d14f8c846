// Display text of values and errors on the database side. The UTF-8 and quoting primitives
// they rest on are base's (base/text.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/text.h"

namespace vantel::db {

using vantel::GroupDigits;  // thousands separated by commas: 1234567 -> "1,234,567"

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

// Whether the byte at `at` starts a valid UTF-8 character, and its rune and size (size 1 and
// U+FFFD for a byte that does not).
struct RuneAt {
  char32_t rune;
  size_t size;
  bool valid;
};
[[nodiscard]] RuneAt runeAt(std::string_view s, size_t at);

// The text with every byte that does not start valid UTF-8 removed.
[[nodiscard]] std::string ToValidUTF8(std::string_view s);
[[nodiscard]] bool EqualFoldASCII(std::string_view a, std::string_view b);
// Whether the text holds a control character (U+0000..U+001F, U+007F..U+009F).
[[nodiscard]] bool HasControl(std::string_view s);

}  // namespace vantel::db
