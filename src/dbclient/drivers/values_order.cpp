// The order of a result's rows by one column: NULL lowest, numbers by value (exact for plain
// decimal texts), other cells by their bytes. Apart from values.cpp as the one cell comparison.

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdlib>
#include <numeric>

#include "dbclient/drivers/values.h"

namespace vantel::db {

namespace {

bool isNumber(Kind k) {
  return k == Kind::Int || k == Kind::Uint || k == Kind::Float || k == Kind::Decimal;
}

// A plain decimal text ("-12.50"): sign, integer digits without leading zeros, fraction digits
// without trailing zeros. Empty when the text is not of that form (floats such as "1e+21").
struct Decimal {
  bool ok = false;
  bool negative = false;
  std::string_view whole;
  std::string_view fraction;
};

Decimal parseDecimal(std::string_view s) {
  Decimal d;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    d.negative = s[0] == '-';
    s.remove_prefix(1);
  }
  const size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  std::string_view fraction =
      dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  auto digits = [](std::string_view v) {
    return std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction)) return d;
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  d.ok = true;
  d.whole = whole;
  d.fraction = fraction;
  if (whole.empty() && fraction.empty()) d.negative = false;  // -0 is 0
  return d;
}

int compareMagnitude(const Decimal& a, const Decimal& b) {
  if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size() ? -1 : 1;
  if (int c = a.whole.compare(b.whole); c != 0) return c < 0 ? -1 : 1;
  if (int c = a.fraction.compare(b.fraction); c != 0) return c < 0 ? -1 : 1;
  return 0;
}

long double toFloat(const std::string& s) {
  const char* begin = s.c_str();
  char* end = nullptr;
  const long double v = std::strtold(begin, &end);
  return end == begin ? NAN : v;
}

// Exact for plain decimal texts, by long double otherwise; NaN after every other number.
int compareNumbers(const std::string& a, const std::string& b) {
  const Decimal da = parseDecimal(a);
  const Decimal db = parseDecimal(b);
  if (da.ok && db.ok) {
    if (da.negative != db.negative) return da.negative ? -1 : 1;
    const int m = compareMagnitude(da, db);
    return da.negative ? -m : m;
  }
  const long double fa = toFloat(a);
  const long double fb = toFloat(b);
  const bool na = std::isnan(fa);
  const bool nb = std::isnan(fb);
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  return fa < fb ? -1 : (fa > fb ? 1 : 0);
}

int compareCells(const Cell* a, const Cell* b) {
  const bool an = a == nullptr || a->Kind == Kind::Null;
  const bool bn = b == nullptr || b->Kind == Kind::Null;
  if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
  if (isNumber(a->Kind) && isNumber(b->Kind)) return compareNumbers(a->Data, b->Data);
  const int c = a->Data.compare(b->Data);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::vector<size_t> ResultSet::Order(long column, bool descending) const {
  std::vector<size_t> order(Rows.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (column < 0 || static_cast<size_t>(column) >= Columns.size()) return order;
  const auto col = static_cast<size_t>(column);
  auto cell = [&](size_t row) -> const Cell* {
    return col < Rows[row].size() ? &Rows[row][col] : nullptr;
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    const int c = compareCells(cell(x), cell(y));
    return descending ? c > 0 : c < 0;
  });
  return order;
}

}  // namespace vantel::db
