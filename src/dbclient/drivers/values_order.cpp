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

// `s` ends in a NUL, as the texts of a cell and of a copied column do.
long double toFloat(std::string_view s) {
  const char* begin = s.data();
  char* end = nullptr;
  const long double v = std::strtold(begin, &end);
  return end == begin ? NAN : v;
}

// Exact for plain decimal texts, by long double otherwise; NaN after every other number.
int compareNumbers(std::string_view a, std::string_view b) {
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

bool nullKind(uint8_t k) {
  return k == CellColumn::kAbsent || k == static_cast<uint8_t>(Kind::Null);
}

int compareRows(const CellColumn& cells, size_t x, size_t y) {
  const bool an = nullKind(cells.kind[x]);
  const bool bn = nullKind(cells.kind[y]);
  if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
  const std::string_view a = cells.data(x), b = cells.data(y);
  if (isNumber(static_cast<Kind>(cells.kind[x])) && isNumber(static_cast<Kind>(cells.kind[y])))
    return compareNumbers(a, b);
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

CellColumn CopyColumn(const ResultSet& result, size_t column) {
  CellColumn out;
  const size_t n = result.Rows.size();
  // One pass over the rows: each row's cells are a block of their own, reached once.
  out.bytes.reserve(n * 16);
  out.start.resize(n + 1);
  out.kind.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Row& row = result.Rows[i];
    out.start[i] = out.bytes.size();
    if (column < row.size()) {
      const Cell& cell = row[column];
      out.bytes.append(cell.Data).push_back('\0');
      out.kind[i] = static_cast<uint8_t>(cell.Kind);
      out.clipped = out.clipped || cell.Truncated;
    } else {
      out.kind[i] = CellColumn::kAbsent;
      out.bytes.push_back('\0');
    }
  }
  out.start[n] = out.bytes.size();
  return out;
}

std::vector<size_t> OrderByColumn(const CellColumn& cells, std::vector<size_t> rows,
                                  bool descending) {
  std::stable_sort(rows.begin(), rows.end(), [&](size_t x, size_t y) {
    const int c = compareRows(cells, x, y);
    return descending ? c > 0 : c < 0;
  });
  return rows;
}

std::vector<size_t> ResultSet::Order(long column, bool descending) const {
  std::vector<size_t> order(Rows.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (column < 0 || static_cast<size_t>(column) >= Columns.size()) return order;
  return OrderByColumn(CopyColumn(*this, static_cast<size_t>(column)), std::move(order),
                       descending);
}

}  // namespace vantel::db
