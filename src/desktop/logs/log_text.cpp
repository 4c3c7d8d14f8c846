#include "desktop/logs/log_text.h"

#include "base/text.h"

namespace vantel::desktop::logs {

bool isSpace(char32_t r) {
  if (r <= 0xFF) return (r >= 0x09 && r <= 0x0D) || r == 0x20 || r == 0x85 || r == 0xA0;
  return r == 0x1680 || (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F ||
         r == 0x205F || r == 0x3000;
}

bool isControl(char32_t r) { return r <= 0x1F || (r >= 0x7F && r <= 0x9F); }

std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    bool invalid = d.rune == kRuneError && d.size == 1;
    if (invalid || !isSpace(d.rune)) break;
    s.remove_prefix(d.size);
  }
  // From the end: step back over continuation bytes to the start of the last character.
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    DecodedRune d = DecodeRune(s.substr(start));
    if (d.size != s.size() - start) break;  // not one whole character: not white space
    bool invalid = d.rune == kRuneError && d.size == 1;
    if (invalid || !isSpace(d.rune)) break;
    s.remove_suffix(d.size);
  }
  return s;
}

std::string dropInvalidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    if (!(d.rune == kRuneError && d.size == 1)) out.append(s.substr(0, d.size));
    s.remove_prefix(d.size);
  }
  return out;
}

std::string replaceInvalidUTF8(std::string_view s) {
  if (ValidUTF8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    if (d.rune == kRuneError && d.size == 1) {
      AppendRune(out, kRuneError);
    } else {
      out.append(s.substr(0, d.size));
    }
    s.remove_prefix(d.size);
  }
  return out;
}

}  // namespace vantel::desktop::logs
