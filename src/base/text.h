// Text helpers shared by every layer: UTF-8 decoding, encoding and cutting, Go-style quoting,
// grouped counts, decimal byte sizes, elapsed times and RFC 3339 times. Text is std::string /
// std::string_view holding UTF-8 that may be invalid; nothing here fails on bad bytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"

namespace vantel {

inline constexpr char32_t kRuneError = 0xFFFD;  // stands for a byte that is not valid UTF-8
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct DecodedRune {
  char32_t rune;
  std::size_t size;  // bytes taken from the input
};

// The first character of `s`. A byte that does not start a valid sequence (overlong forms,
// surrogates, values above U+10FFFF, cut-off sequences, stray continuation bytes) gives
// {kRuneError, 1}; an empty input gives {kRuneError, 0}.
[[nodiscard]] DecodedRune DecodeRune(std::string_view s);

// True for a code point that UTF-8 may carry (not a surrogate, not above U+10FFFF).
[[nodiscard]] bool ValidRune(char32_t r);

// Appends the UTF-8 bytes of `r`; an invalid code point is written as U+FFFD.
void AppendRune(std::string& out, char32_t r);
[[nodiscard]] std::string EncodeRune(char32_t r);

[[nodiscard]] bool ValidUTF8(std::string_view s);

// The longest prefix of `s` of at most `max_bytes` bytes that does not split a character (each
// invalid byte counts as a character of its own). Returns a view into `s`.
[[nodiscard]] std::string_view CutUTF8(std::string_view s, std::size_t max_bytes);

// Whether Go's unicode.IsPrint accepts `r`: letters, marks, numbers, punctuation, symbols and
// the ASCII space (Unicode 15.0 tables).
[[nodiscard]] bool IsPrint(char32_t r);

// `s` in double quotes with the escapes of Go's strconv.Quote (the %q verb): \a \b \f \n \r \t
// \v \\ \", \xNN for each byte that is not valid UTF-8 and for other control characters below
// U+0080, \uNNNN or \UNNNNNNNN for other characters that are not printable.
[[nodiscard]] std::string Quote(std::string_view s);

// Appends the backslash escape Go's strconv.Quote writes for a character it does not print as
// is: \a \b \f \n \r \t \v, \xNN below U+0020 and for U+007F, \uNNNN, else \UNNNNNNNN.
void AppendRuneEscape(std::string& out, char32_t r);

// The decimal digits of `n` with a comma between groups of three: -1234567 -> "-1,234,567".
[[nodiscard]] std::string GroupDigits(std::int64_t n);

// A file or transfer size in decimal units: "%.1f KB" of bytes/1000 below 1,000,000 bytes,
// "%.1f MB" of bytes/10^6 below 1,000,000,000, "%.2f GB" of bytes/10^9 from there.
[[nodiscard]] std::string ByteSize(std::int64_t bytes);

// How long something took, rounded to a tenth of a second (halves away from zero) and written
// with unit letters: "0s", "800ms", "4.2s", "1m3.5s", "2h0m1s", "-1.5s".
[[nodiscard]] std::string ElapsedText(Duration d);

// `t` as RFC 3339 at the given offset from UTC ("Z" for none): "2006-01-02T15:04:05Z",
// "2006-01-02T15:04:05+07:00" (Go's time.RFC3339; the offset's seconds are not shown).
[[nodiscard]] std::string FormatRFC3339(SystemTime t,
                                        std::chrono::seconds utc_offset = std::chrono::seconds(0));
// As FormatRFC3339 with the fraction of the second, trailing zeros removed and no dot when it
// is zero: "2006-01-02T15:04:05.1234Z" (Go's time.RFC3339Nano).
[[nodiscard]] std::string FormatRFC3339Nano(
    SystemTime t, std::chrono::seconds utc_offset = std::chrono::seconds(0));

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" as Go's time.Parse(time.RFC3339, s)
// does: an optional fraction of any length (digits past nanoseconds are dropped), fields in
// range, an upper-case "T" and "Z". Stores the offset in `utc_offset` when it is given.
[[nodiscard]] Result<SystemTime> ParseRFC3339(std::string_view s,
                                              std::chrono::seconds* utc_offset = nullptr);

}  // namespace vantel
