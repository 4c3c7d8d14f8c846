/*
 * Tests length, then NUL bytes, then UTF-8, stopping at the first failure.
 */
#include "stores/text_checks.h"

#include "base/text.h"

namespace vantel::store::detail {

bool cleanText(std::string_view text, std::size_t bound) {
  return text.size() < bound && text.find('\0') == std::string_view::npos && ValidUTF8(text);
}

}  // namespace vantel::store::detail
