/*
 * Turns arbitrary bytes into printable text and holds the small UTF-8 and ASCII helpers around
 * that. Display, message and error text all go through appendPrintable, which copies plain ASCII
 * in one step and otherwise has displayOne decode and escape one character at a time. They differ
 * in the size limit and in whether a backslash is doubled.
 */
#include "dbclient/sql/text.h"

#include "dbclient/sql/message_text.h"

#include <fmt/format.h>

namespace vantel::db {

namespace {

// Whether a backslash is doubled: in the display of a value, so that an escape and the text it
// stands for differ; not in a message, which is read and never decoded.
enum class backslash { doubled, kept };

bool plainByte(unsigned char c, backslash b) {
  return c >= 0x20 && c < 0x7F && (c != '\\' || b == backslash::kept);
}

bool allPlain(std::string_view s, backslash b = backslash::doubled) {
  for (char c : s) {
    if (!plainByte(static_cast<unsigned char>(c), b)) return false;
  }
  return true;
}

// One displayed character of `s` at `at` appended to `piece`; returns the bytes it consumed.
size_t displayOne(std::string& piece, std::string_view s, size_t at, backslash b) {
  const RuneAt d = runeAt(s, at);
  if (!d.valid) {
    piece += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[at]));
  } else if (d.rune == '\\' && b == backslash::doubled) {
    piece += '\\';
    piece += static_cast<char>(d.rune);
  } else if (IsPrint(d.rune)) {
    piece.append(s.substr(at, d.size));
  } else {
    AppendRuneEscape(piece, d.rune);
  }
  return d.size;
}

// `limit` counts what `out` already holds. Plain bytes display as themselves, so the fast path may
// cut at any byte and still end where the loop would.
bool appendPrintable(std::string& out, std::string_view bytes, size_t limit, backslash b) {
  if (allPlain(bytes, b)) {
    // An `out` already past the limit gets no room; the unsigned subtraction would otherwise wrap
    // to a huge one.
    const size_t room = limit > out.size() ? limit - out.size() : 0;
    out.append(bytes.substr(0, room));
    return bytes.size() <= room;
  }
  std::string piece;
  for (size_t i = 0; i < bytes.size();) {
    piece.clear();
    const size_t used = displayOne(piece, bytes, i, b);
    // A piece goes in whole or not at all: with limit 10 and 8 bytes in `out`, ESC shown as \x1b
    // needs 4, so `out` stays at 8.
    if (out.size() + piece.size() > limit) return false;
    out += piece;
    i += used;
  }
  return true;
}

}  // namespace

RuneAt runeAt(std::string_view s, size_t at) {
  const DecodedRune d = DecodeRune(s.substr(at));
  // A U+FFFD really written in the text has size 3, so the size of 1 is what marks a bad byte.
  return {d.rune, d.size, !(d.rune == kRuneError && d.size == 1)};
}

std::string ToValidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const RuneAt d = runeAt(s, i);
    if (d.valid) out.append(s.substr(i, d.size));
    i += d.size;
  }
  return out;
}

bool AppendDisplayText(std::string& out, std::string_view bytes, size_t limit) {
  return appendPrintable(out, bytes, limit, backslash::doubled);
}

std::string DisplayText(std::string_view bytes) {
  if (allPlain(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  AppendDisplayText(out, bytes);
  return out;
}

std::string MessageText(std::string_view bytes) {
  std::string out;
  appendPrintable(out, bytes, SIZE_MAX, backslash::kept);
  return out;
}

std::string ErrorText(const Error& error) {
  std::string out;
  appendPrintable(out, error.message(), kErrorTextBytes, backslash::kept);
  return out;
}

std::string ErrorText(const Status& status) {
  if (status) return {};
  return ErrorText(status.error());
}

// Bytes outside A-Z compare as they are, so accented letters that differ in case are unequal.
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
    const RuneAt d = runeAt(s, i);
    // Bytes C2 85 count as the control U+0085, while a lone 85 is invalid and passed over.
    if (d.valid && (d.rune < 0x20 || (d.rune >= 0x7F && d.rune <= 0x9F))) return true;
    i += d.size;
  }
  return false;
}

}  // namespace vantel::db
