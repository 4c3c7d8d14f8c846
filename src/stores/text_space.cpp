#include "stores/text_space.h"

#include <algorithm>

#include "base/text.h"

namespace vantel::store::detail {

namespace {

// The size of the white space character that starts `s`, or 0.
std::size_t SpaceAt(std::string_view s) {
  const DecodedRune d = DecodeRune(s);
  if (d.size == 0 || (d.rune == kRuneError && d.size == 1)) return 0;
  return isSpaceRune(d.rune) ? d.size : 0;
}

// The size of the white space character that ends `s`, or 0.
std::size_t SpaceBefore(std::string_view s) {
  for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    std::string_view tail = s.substr(s.size() - back);
    const DecodedRune d = DecodeRune(tail);
    if (d.size == back && d.rune != kRuneError) return isSpaceRune(d.rune) ? back : 0;
  }
  return 0;
}

}  // namespace

bool isSpaceRune(char32_t r) {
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

std::string_view trimSpace(std::string_view text) {
  while (std::size_t n = SpaceAt(text)) text.remove_prefix(n);
  while (std::size_t n = SpaceBefore(text)) text.remove_suffix(n);
  return text;
}

std::string collapseSpace(std::string_view text) {
  text = trimSpace(text);
  std::string out;
  out.reserve(text.size());
  bool inSpace = false;
  while (!text.empty()) {
    if (std::size_t n = SpaceAt(text)) {
      text.remove_prefix(n);
      inSpace = true;
      continue;
    }
    if (inSpace) out += ' ';
    inSpace = false;
    const std::size_t n = std::max<std::size_t>(1, DecodeRune(text).size);
    out.append(text.substr(0, n));
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace vantel::store::detail
