/*
 * Turns arbitrary bytes into text that can be shown, on top of one UTF-8 decoder. The loops over
 * characters advance by the size decodeRune gives, which is at least 1 even for a bad byte, so
 * they always end. displayOne renders a single character for both AppendDisplayText, which adds a
 * byte limit, and QuoteGo, which also escapes the quote mark. Both ErrorText forms end in
 * AppendDisplayText with a fixed limit. The functions hold no state.
 */
#include "dbclient/core/text.h"

#include <fmt/format.h>

#include "dbclient/core/unicode_tables.h"

namespace vantel::db {

namespace {

// Such a byte is a whole character that displays as itself, which is why text made only of them
// can be copied and cut at any byte.
bool plainByte(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '\\'; }

bool allPlain(std::string_view s) {
  for (char c : s) {
    if (!plainByte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The escape of a non-printable character, as a quoted Go character literal writes it.
void appendEscape(std::string& out, char32_t r) {
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (r < 0x20 || r == 0x7F) {
    out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
  } else if (r <= 0xFFFF) {
    out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
  } else {
    out += fmt::format("\\U{:08x}", static_cast<unsigned>(r));
  }
}

// One displayed character of `s` at `at` appended to `piece`; returns the bytes it consumed.
size_t displayOne(std::string& piece, std::string_view s, size_t at, bool quoteMark) {
  const DecodedRune d = decodeRune(s, at);
  if (!d.valid) {
    // Only this one byte is consumed, and decoding resumes at the next: the bytes E2 82 41 display
    // as \xe2\x82A.
    piece += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[at]));
  } else if (d.rune == '\\' || (quoteMark && d.rune == '"')) {
    piece += '\\';
    piece += static_cast<char>(d.rune);
  } else if (isPrintableRune(d.rune)) {
    piece.append(s.substr(at, d.size));
  } else {
    appendEscape(piece, d.rune);
  }
  return d.size;
}

}  // namespace

// `at` must lie inside `s`, since the first byte is read unchecked.
DecodedRune decodeRune(std::string_view s, size_t at) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) return {b0, 1, true};
  const size_t left = s.size() - at;
  // Also false past the end, so a sequence cut short counts as bad. It has to be asked before
  // `bits`, which reads without a bounds check.
  auto cont = [&](size_t k) {
    return k < left && (static_cast<unsigned char>(s[at + k]) & 0xC0) == 0x80;
  };
  auto bits = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[at + k]) & 0x3F); };
  constexpr DecodedRune bad{0xFFFD, 1, false};
  // C0 and C1 could only start overlong forms, so they fall through to `bad`, as do lone
  // continuation bytes. Example: C3 A9 gives (3 << 6) | 0x29 = U+00E9.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (!cont(1)) return bad;
    return {(static_cast<char32_t>(b0 & 0x1F) << 6) | bits(1), 2, true};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return bad;
    const char32_t r = (static_cast<char32_t>(b0 & 0x0F) << 12) | (bits(1) << 6) | bits(2);
    // Refuses overlong forms such as E0 80 80, and the surrogates, which are not characters in
    // UTF-8.
    if (r < 0x800 || (r >= 0xD800 && r <= 0xDFFF)) return bad;
    return {r, 3, true};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return bad;
    const char32_t r = (static_cast<char32_t>(b0 & 0x07) << 18) | (bits(1) << 12) |
                       (bits(2) << 6) | bits(3);
    // F0 80 80 80 is overlong, and F4 90 80 80 would be U+110000, past the last code point.
    if (r < 0x10000 || r > 0x10FFFF) return bad;
    return {r, 4, true};
  }
  return bad;
}

bool ValidUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const DecodedRune d = decodeRune(s, i);
    if (!d.valid) return false;
    i += d.size;
  }
  return true;
}

std::string ToValidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const DecodedRune d = decodeRune(s, i);
    // Goes by `valid`, not by the rune: a genuine U+FFFD in the text is three valid bytes and is
    // kept.
    if (d.valid) out.append(s.substr(i, d.size));
    i += d.size;
  }
  return out;
}

bool AppendDisplayText(std::string& out, std::string_view bytes, size_t limit) {
  if (allPlain(bytes)) {
    // The limit counts what `out` already holds; the comparison keeps the unsigned subtraction
    // from wrapping when `out` is already past it.
    const size_t room = limit > out.size() ? limit - out.size() : 0;
    out.append(bytes.substr(0, room));
    return bytes.size() <= room;
  }
  std::string piece;
  for (size_t i = 0; i < bytes.size();) {
    piece.clear();
    const size_t used = displayOne(piece, bytes, i, false);
    // A piece goes in whole or not at all, so no escape is split; what fitted before it stays in
    // `out`.
    if (out.size() + piece.size() > limit) return false;
    out += piece;
    i += used;
  }
  return true;
}

std::string DisplayText(std::string_view bytes) {
  if (allPlain(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  AppendDisplayText(out, bytes);
  return out;
}

std::string ErrorText(const Error& error) {
  std::string out;
  AppendDisplayText(out, error.message(), kErrorTextBytes);
  return out;
}

std::string ErrorText(const Status& status) {
  if (status) return {};
  return ErrorText(status.error());
}

std::string QuoteGo(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) i += displayOne(out, s, i, true);
  out += '"';
  return out;
}

// Only A to Z are folded; other bytes must match exactly, so accented letters that differ in case
// are unequal.
bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool HasControl(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const DecodedRune d = decodeRune(s, i);
    // A stray byte 85 is not a control character here, but the valid pair C2 85 (U+0085) is.
    if (d.valid && (d.rune < 0x20 || (d.rune >= 0x7F && d.rune <= 0x9F))) return true;
    i += d.size;
  }
  return false;
}

std::string GroupDigits(int64_t n) {
  // Working on the printed digits avoids negating the number, which would overflow for the
  // smallest int64_t.
  const std::string digits = fmt::format("{}", n);
  const size_t sign = digits[0] == '-' ? 1 : 0;
  std::string out(digits.substr(0, sign));
  const size_t count = digits.size() - sign;
  for (size_t i = 0; i < count; ++i) {
    // A comma goes in where a multiple of three digits remains: for -1234567 before the digits 2
    // and 5, giving -1,234,567. The test on `i` prevents a leading comma for 123456.
    if (i > 0 && (count - i) % 3 == 0) out += ',';
    out += digits[sign + i];
  }
  return out;
}

}  // namespace vantel::db
