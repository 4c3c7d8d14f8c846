// Character tables generated from the Unicode character database (gen_unicode_tables.py).
#pragma once

namespace vantel::db {

// The simple lower-case mapping (the rune itself when it has none).
[[nodiscard]] char32_t lowerRune(char32_t r);
// The simple case folding (the C and S entries of CaseFolding.txt; the rune itself when it has
// none), for matching names without regard to case.
[[nodiscard]] char32_t foldRune(char32_t r);

}  // namespace vantel::db
