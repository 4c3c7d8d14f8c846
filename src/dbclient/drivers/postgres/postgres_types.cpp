// PostgreSQL type OIDs (pg_type.dat), the cell kinds they map to and their text forms.
#include <charconv>
#include <cstdlib>
#include <string>

#include "base/hex_digit.h"
#include "dbclient/drivers/postgres/postgres_driver.h"

namespace vantel::db {

namespace {

// "2024-01-02 03:04:05.5+05:30" → "2024-01-02T03:04:05.5+05:30"; a bare "+05" offset gains
// its minutes. Special values ("infinity") and BC dates stay as PostgreSQL writes them.
void timestampText(std::string_view v, bool zoned, std::string& out) {
  out.assign(v);
  if (v.size() < 19 || v[10] != ' ' || v.ends_with(" BC")) return;
  out[10] = 'T';
  if (!zoned) return;
  const size_t sign = out.find_last_of("+-");
  if (sign == std::string::npos || sign < 19) return;
  const size_t digits = out.size() - sign - 1;
  if (digits == 2) out += ":00";
}

// Whether the server's float text is already what FloatText writes for its value, so that it
// need not be read and written again: plain decimal notation, "-" the only sign, no leading or
// trailing zero digit beyond the one "0" before the point, at least 1e-6 (FloatText's exponent
// threshold), and digits that read back to themselves. At most 15 significant digits always
// do; more do only when the server writes shortest round-trip digits (version 12 and later:
// more than 15 digits there are the shortest, fewer than 15 are read back exactly either way).
bool shortestFloatText(std::string_view v, bool shortestServer) {
  size_t at = v.starts_with('-') ? 1 : 0;
  const size_t intStart = at;
  while (at < v.size() && v[at] >= '0' && v[at] <= '9') ++at;
  const size_t intDigits = at - intStart;
  if (intDigits == 0 || intDigits > 15 || (intDigits > 1 && v[intStart] == '0')) return false;
  const bool zeroInt = v[intStart] == '0';
  size_t significant = zeroInt ? 0 : intDigits, leadingZeros = 0;
  if (at < v.size()) {
    if (v[at] != '.') return false;
    const size_t fracStart = ++at;
    while (at < v.size() && v[at] >= '0' && v[at] <= '9') ++at;
    if (at != v.size() || at == fracStart || v[at - 1] == '0') return false;
    if (zeroInt) {
      while (v[fracStart + leadingZeros] == '0') ++leadingZeros;
      if (leadingZeros > 5) return false;  // below 1e-6
    }
    significant += at - fracStart - leadingZeros;
  }
  return significant <= 15 || (shortestServer && significant <= 17);
}

}  // namespace

Kind postgresKind(unsigned oid) {
  switch (oid) {
    case 16:
      return Kind::Bool;
    case 20:
    case 21:
    case 23:
    case 26:
      return Kind::Int;
    case 700:
    case 701:
      return Kind::Float;
    case 1700:
    case 790:
      return Kind::Decimal;
    case 17:
      return Kind::Binary;
    case 114:
    case 3802:
      return Kind::JSON;
    case 1082:
    case 1083:
    case 1266:
    case 1114:
    case 1184:
    case 1186:
      return Kind::Temporal;
    case 25:
    case 1043:
    case 1042:
    case 19:
    case 18:
    case 2950:
    case 705:
      return Kind::Text;
    default:
      return Kind::Opaque;
  }
}

void postgresCellText(unsigned oid, std::string_view v, std::string& out, bool shortestServer) {
  switch (oid) {
    case 16:
      out = v == "t" ? "true" : "false";
      return;
    case 700:
    case 701: {
      if (shortestFloatText(v, shortestServer)) {
        out.assign(v);
        return;
      }
      std::string z(v);
      char* end = nullptr;
      const double d = std::strtod(z.c_str(), &end);
      out = end == z.c_str() ? z : FloatText(d);
      return;
    }
    case 17:
      // The hex output format: "\x" then two digits a byte.
      if (v.starts_with("\\x")) {
        out.clear();
        out.reserve((v.size() - 2) / 2);
        for (size_t i = 2; i + 1 < v.size(); i += 2) {
          out += static_cast<char>(hexDigitValue(v[i]) * 16 + hexDigitValue(v[i + 1]));
        }
        return;
      }
      out.assign(v);
      return;
    case 1114:
      timestampText(v, false, out);
      return;
    case 1184:
      timestampText(v, true, out);
      return;
    default:
      out.assign(v);
  }
}

}  // namespace vantel::db
