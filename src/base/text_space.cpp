/*
 * Decides what counts as Unicode white space and trims it from both ends of a view, decoding
 * forwards at the front and probing backwards at the end.
 */
#include "base/text_space.h"

#include <cstddef>

#include "base/text.h"

namespace vantel {
namespace {

// The size of the white space character that ends `s`, or 0.
std::size_t SpaceEnding(std::string_view s) {
  for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    const DecodedRune d = DecodeRune(s.substr(s.size() - back));
    // A lone continuation byte decodes to kRuneError, so the loop tries one byte more: U+3000 (E3
    // 80 80) matches at three, the longest a white space character takes.
    if (d.size == back && d.rune != kRuneError) return IsSpaceRune(d.rune) ? back : 0;
  }
  return 0;
}

}  // namespace

bool IsSpaceRune(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    const DecodedRune d = DecodeRune(s);
    if (d.size == 0 || !IsSpaceRune(d.rune)) break;
    s.remove_prefix(d.size);
  }
  while (std::size_t n = SpaceEnding(s)) s.remove_suffix(n);
  return s;
}

}  // namespace vantel
