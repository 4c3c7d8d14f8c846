#include "dbclient/drivers/sqlserver/sqlserver_cells.h"

#include <fmt/format.h>

#include <cstring>

#include "dbclient/drivers/driver.h"

namespace vantel::db {

namespace {

bool temporalType(int type) {
  switch (type) {
    case SYBDATETIME:
    case SYBDATETIME4:
    case SYBDATETIMN:
    case SYBMSDATE:
    case SYBMSTIME:
    case SYBMSDATETIME2:
    case SYBMSDATETIMEOFFSET:
      return true;
    default:
      return false;
  }
}

// "2024-02-29T13:14:15.1234567": the date, the time or both, the fraction without trailing
// zeros. Offsets (datetimeoffset) are left to db-lib's own text.
bool temporalText(DBPROCESS* db, int type, const BYTE* data, std::string& out) {
  DBDATEREC2 d{};
  if (dbanydatecrack(db, &d, type, data) != SUCCEED) return false;
  out.clear();
  if (type != SYBMSTIME) out += fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
  if (type == SYBMSDATE) return true;
  if (!out.empty()) out += 'T';
  out += fmt::format("{:02}:{:02}:{:02}", d.hour, d.minute, d.second);
  if (d.nanosecond > 0) {
    std::string fraction = fmt::format("{:09}", d.nanosecond);
    while (fraction.back() == '0') fraction.pop_back();
    out += '.' + fraction;
  }
  return true;
}

bool convertToText(DBPROCESS* db, int type, const BYTE* data, DBINT len, std::string& out) {
  out.resize(static_cast<size_t>(len) * 4 + 64);
  const DBINT n = dbconvert(db, type, data, len, SYBCHAR, reinterpret_cast<BYTE*>(out.data()),
                            static_cast<DBINT>(out.size()));
  if (n < 0) return false;
  out.resize(static_cast<size_t>(n));
  return true;
}

}  // namespace

Kind sqlserverKind(int type) {
  switch (type) {
    case SYBBIT:
    case SYBBITN:
      return Kind::Bool;
    case SYBINT1:
    case SYBINT2:
    case SYBINT4:
    case SYBINT8:
    case SYBINTN:
      return Kind::Int;
    case SYBREAL:
    case SYBFLT8:
    case SYBFLTN:
      return Kind::Float;
    case SYBDECIMAL:
    case SYBNUMERIC:
    case SYBMONEY:
    case SYBMONEY4:
    case SYBMONEYN:
      return Kind::Decimal;
    case SYBBINARY:
    case SYBVARBINARY:
    case SYBIMAGE:
      return Kind::Binary;
    case SYBCHAR:
    case SYBVARCHAR:
    case SYBTEXT:
    case SYBNTEXT:
    case SYBNVARCHAR:
    case kSybUniqueIdentifier:
      return Kind::Text;
    default:
      return temporalType(type) ? Kind::Temporal : Kind::Opaque;
  }
}

Column sqlserverColumn(DBPROCESS* db, int c) {
  Column col;
  const char* name = dbcolname(db, c);
  col.Name = name ? name : "";
  DBCOL2 info{};
  info.SizeOfStruct = sizeof info;
  if (dbcolinfo(db, CI_REGULAR, c, 0, reinterpret_cast<DBCOL*>(&info)) == SUCCEED) {
    col.DatabaseType = info.ServerTypeDeclaration;
    col.Nullable = info.Null != 0;
    if (sqlserverKind(info.Type) == Kind::Decimal) {
      col.Precision = info.Precision;
      col.Scale = info.Scale;
    } else if (info.VarLength) {
      col.Length = info.ServerMaxLength;
    }
  }
  if (col.DatabaseType.empty()) {
    const char* type = dbprtype(dbcoltype(db, c));
    col.DatabaseType = type ? type : "";
  }
  return col;
}

bool sqlserverValueText(DBPROCESS* db, int c, int type, const BYTE* data, DBINT len,
                        std::string& out) {
  (void)c;
  switch (sqlserverKind(type)) {
    case Kind::Bool:
      out = (len > 0 && data[0] != 0) ? "true" : "false";
      return true;
    case Kind::Float: {
      double v = 0;
      if (type == SYBREAL || (type == SYBFLTN && len == 4)) {
        float f = 0;
        std::memcpy(&f, data, sizeof f);
        v = f;
      } else {
        std::memcpy(&v, data, sizeof v);
      }
      out = FloatText(v);
      return true;
    }
    case Kind::Binary:
      out.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
      return true;
    case Kind::Temporal:
      if (type != SYBMSDATETIMEOFFSET && temporalText(db, type, data, out)) return true;
      return convertToText(db, type, data, len, out);
    default:
      return convertToText(db, type, data, len, out);
  }
}

}  // namespace vantel::db
