/*
 * Compares names without regard to case and changes the case of ASCII letters without using the
 * locale. equalFold steps through both texts one character at a time, each by its own width, as
 * two cases of a letter can differ in byte length.
 */
#include "dbclient/catalog/fold.h"

#include "dbclient/sql/text.h"
#include "dbclient/sql/unicode_tables.h"

namespace vantel::db {

bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const RuneAt x = runeAt(a, i);
    const RuneAt y = runeAt(b, j);
    if (!x.valid || !y.valid) {
      if (x.valid != y.valid || a[i] != b[j]) return false;
    } else if (x.rune != y.rune && lowerRune(x.rune) != lowerRune(y.rune)) {
      return false;
    }
    i += x.size;
    j += y.size;
  }
  // Both texts must be used up, so "id" does not equal "idx".
  return i == a.size() && j == b.size();
}

std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string upperASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace vantel::db
