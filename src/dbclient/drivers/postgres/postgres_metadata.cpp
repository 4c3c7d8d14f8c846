/*
 * Turns what a PostgreSQL row description says about a result column into readable metadata, in
 * two independent steps. describeColumn works from the type OID and modifier alone, without a
 * query. postgresOriginSQL only builds the text of a catalog query for columns whose source table
 * is known by number but not by name; running it and filling in the names is left to the caller.
 */
#include "dbclient/drivers/postgres/postgres_metadata.h"

#include <fmt/format.h>

#include <string>

namespace vantel::db {

namespace {

const char* typeName(unsigned oid) {
  switch (oid) {
    case 16:
      return "bool";
    case 17:
      return "bytea";
    case 18:
      return "char";
    case 19:
      return "name";
    case 20:
      return "int8";
    case 21:
      return "int2";
    case 23:
      return "int4";
    case 25:
      return "text";
    case 26:
      return "oid";
    case 114:
      return "json";
    case 700:
      return "float4";
    case 701:
      return "float8";
    case 790:
      return "money";
    case 1042:
      return "bpchar";
    case 1043:
      return "varchar";
    case 1082:
      return "date";
    case 1083:
      return "time";
    case 1114:
      return "timestamp";
    case 1184:
      return "timestamptz";
    case 1186:
      return "interval";
    case 1266:
      return "timetz";
    case 1700:
      return "numeric";
    case 2950:
      return "uuid";
    case 3802:
      return "jsonb";
    default:
      return nullptr;
  }
}

}  // namespace

void describeColumn(unsigned oid, int typmod, Column& column) {
  const char* name = typeName(oid);
  column.DatabaseType = name ? name : "oid " + std::to_string(oid);
  // A modifier carries an offset of 4, and -1 means none was declared, so smaller values leave the
  // length, precision and scale untouched.
  if (typmod < 4) return;
  if (oid == 1043 || oid == 1042) {
    // varchar(20) arrives as 24 and gives 20.
    column.Length = typmod - 4;
  } else if (oid == 1700) {
    // The precision sits in the high 16 bits, the scale in the low ones: numeric(10,2) arrives as
    // 655366, less 4 is 655362, which splits into 10 and 2.
    column.Precision = ((typmod - 4) >> 16) & 0xffff;
    column.Scale = (typmod - 4) & 0xffff;
  }
}

std::string postgresOriginSQL(const std::vector<Column>& columns) {
  std::string pairs;
  for (const Column& c : columns) {
    // Computed columns have no table, system columns have negative numbers, and columns already
    // named need no lookup.
    if (c.Origin.TableID == 0 || c.Origin.ColumnNumber <= 0 || !c.Origin.Table.empty()) continue;
    if (!pairs.empty()) pairs += ", ";
    pairs += fmt::format("({}, {})", c.Origin.TableID, c.Origin.ColumnNumber);
  }
  // PostgreSQL rejects an empty IN () list, so no pairs means no statement.
  if (pairs.empty()) return {};
  return "SELECT a.attrelid::int8, a.attnum::int4, n.nspname::text, c.relname::text, "
         "a.attname::text, c.relkind::text FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class "
         "c ON c.oid = "
         "a.attrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE "
         "(a.attrelid::int8, a.attnum::int4) IN (" +
         pairs + ")";
}

}  // namespace vantel::db
