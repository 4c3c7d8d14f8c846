/*
 * Turns a Connector/C field description and raw server text into a cell kind, a value text and
 * column details. The kind mysqlKind picks is what mysqlCellText expects to be handed along with
 * the same field, and describeField asks for it again to decide whether a length applies. JSON
 * detection is shared, so the kind and the type name agree. No state is kept between calls.
 */
#include "dbclient/drivers/mysql/mysql_metadata.h"

#include <cstdlib>

#include "dbclient/drivers/driver.h"

namespace vantel::db {

namespace {

constexpr unsigned kBinaryCharset = 63;

// MariaDB sends JSON columns under a text or blob type code and marks them only by this format
// attribute. An absent attribute means not JSON. The attribute text carries its own length, hence
// the view.
bool jsonFormat(const MYSQL_FIELD& field) {
  MARIADB_CONST_STRING attr{};
  if (mariadb_field_attr(&attr, &field, MARIADB_FIELD_ATTR_FORMAT_NAME) != 0) return false;
  return std::string_view(attr.str, attr.length) == "json";
}

const char* typeName(enum_field_types t) {
  switch (t) {
    case MYSQL_TYPE_TINY:
      return "TINYINT";
    case MYSQL_TYPE_SHORT:
      return "SMALLINT";
    case MYSQL_TYPE_INT24:
      return "MEDIUMINT";
    case MYSQL_TYPE_LONG:
      return "INT";
    case MYSQL_TYPE_LONGLONG:
      return "BIGINT";
    case MYSQL_TYPE_YEAR:
      return "YEAR";
    case MYSQL_TYPE_FLOAT:
      return "FLOAT";
    case MYSQL_TYPE_DOUBLE:
      return "DOUBLE";
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      return "DECIMAL";
    case MYSQL_TYPE_BIT:
      return "BIT";
    case MYSQL_TYPE_DATE:
      return "DATE";
    case MYSQL_TYPE_TIME:
      return "TIME";
    case MYSQL_TYPE_DATETIME:
      return "DATETIME";
    case MYSQL_TYPE_TIMESTAMP:
      return "TIMESTAMP";
    case MYSQL_TYPE_JSON:
      return "JSON";
    case MYSQL_TYPE_ENUM:
      return "ENUM";
    case MYSQL_TYPE_SET:
      return "SET";
    case MYSQL_TYPE_GEOMETRY:
      return "GEOMETRY";
    case MYSQL_TYPE_NULL:
      return "NULL";
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
      return "BLOB";
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
      return "VARCHAR";
    case MYSQL_TYPE_STRING:
      return "CHAR";
    default:
      return "UNKNOWN";
  }
}

}  // namespace

Kind mysqlKind(const MYSQL_FIELD& f) {
  switch (f.type) {
    case MYSQL_TYPE_NULL:
      return Kind::Null;
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      return (f.flags & UNSIGNED_FLAG) ? Kind::Uint : Kind::Int;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      return Kind::Float;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      return Kind::Decimal;
    case MYSQL_TYPE_BIT:
    case MYSQL_TYPE_GEOMETRY:
      return Kind::Binary;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_NEWDATE:
      return Kind::Temporal;
    case MYSQL_TYPE_JSON:
      return Kind::JSON;
    // BLOB and TEXT share type codes, so the character set decides between them. The JSON test
    // must come first, or such a column would end up as plain Text or Binary.
    default:
      if (jsonFormat(f)) return Kind::JSON;
      return f.charsetnr == kBinaryCharset ? Kind::Binary : Kind::Text;
  }
}

void mysqlCellText(Kind kind, const MYSQL_FIELD& f, std::string_view raw, std::string& out) {
  out.assign(raw);
  if (kind == Kind::Float) {
    char* end = nullptr;
    const double d = std::strtod(out.c_str(), &end);
    // When strtod consumes nothing, the raw text stays as it is.
    if (end != out.c_str()) out = FloatText(d);
    return;
  }
  // The size test keeps index 10 in range: "2024-01-02 03:04:05" has 19 characters with the space
  // at 10.
  if ((f.type == MYSQL_TYPE_DATETIME || f.type == MYSQL_TYPE_TIMESTAMP) && out.size() >= 19 &&
      out[10] == ' ') {
    out[10] = 'T';
  }
  if (kind == Kind::Temporal) {
    // Fractional seconds lose their trailing zeros ("05.120000" → "05.12", ".000" → none).
    const size_t dot = out.rfind('.');
    // Text without a fraction, or with a non-digit after its last dot, is left alone.
    if (dot == std::string::npos ||
        out.find_first_not_of("0123456789", dot + 1) != std::string::npos) {
      return;
    }
    size_t end = out.size();
    while (end > dot + 1 && out[end - 1] == '0') --end;
    // If only zeros followed the dot, end stops just after it and the dot goes too.
    out.resize(end == dot + 1 ? dot : end);
  }
}

void describeField(const MYSQL_FIELD& f, Column& c) {
  c.DatabaseType = typeName(f.type);
  // Expressions have no source table, so Origin and Nullable keep the values the caller passed in.
  if (f.org_table != nullptr && *f.org_table != '\0' && f.org_name != nullptr &&
      *f.org_name != '\0') {
    c.Origin.Schema = f.db != nullptr ? f.db : "";
    c.Origin.Table = f.org_table;
    c.Origin.Column = f.org_name;
  }
  if (jsonFormat(f)) c.DatabaseType = "JSON";
  if (f.flags & UNSIGNED_FLAG) c.DatabaseType += " UNSIGNED";
  if (f.org_table != nullptr && *f.org_table != '\0') c.Nullable = (f.flags & NOT_NULL_FLAG) == 0;
  if (f.type == MYSQL_TYPE_NEWDECIMAL || f.type == MYSQL_TYPE_DECIMAL) {
    // The field length counts the decimal point and a sign position: a signed DECIMAL(10,2)
    // reports 12, and 12 - 1 - 1 gives 10.
    c.Precision = static_cast<int64_t>(f.length) - (f.decimals > 0 ? 1 : 0) -
                  ((f.flags & UNSIGNED_FLAG) ? 0 : 1);
    c.Scale = f.decimals;
  } else if (mysqlKind(f) == Kind::Text || mysqlKind(f) == Kind::Binary) {
    c.Length = static_cast<int64_t>(f.length);
  }
}

}  // namespace vantel::db
