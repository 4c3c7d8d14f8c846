/*
 * Rewrites text one decoded character at a time, holding back each space until more text follows.
 */
#include "stores/text_space.h"

#include <algorithm>

#include "base/text.h"
#include "base/text_space.h"

namespace vantel::store::detail {

namespace {

// The size of the white space character that starts `s`, or 0.
std::size_t SpaceAt(std::string_view s) {
  const DecodedRune d = DecodeRune(s);
  // An undecodable byte counts as text, so collapseSpace copies it through unchanged.
  if (d.size == 0 || (d.rune == kRuneError && d.size == 1)) return 0;
  return IsSpaceRune(d.rune) ? d.size : 0;
}

}  // namespace

std::string collapseSpace(std::string_view text) {
  text = TrimSpace(text);
  std::string out;
  out.reserve(text.size());
  bool inSpace = false;
  while (!text.empty()) {
    if (std::size_t n = SpaceAt(text)) {
      text.remove_prefix(n);
      inSpace = true;
      continue;
    }
    // One space stands for the whole run: "a \t b" becomes "a b".
    if (inSpace) out += ' ';
    inSpace = false;
    // At least one byte is consumed, so the loop ends.
    const std::size_t n = std::max<std::size_t>(1, DecodeRune(text).size);
    out.append(text.substr(0, n));
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace vantel::store::detail
