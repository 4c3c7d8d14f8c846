// PostgreSQL catalog reads and result-column metadata.
#pragma once

#include <string>
#include <vector>

#include "dbclient/drivers/records.h"

namespace vantel::db {

// Fills DatabaseType, Length, Precision and Scale of a result column from its type OID and
// type modifier (what the row description carries).
void describeColumn(unsigned oid, int typmod, Column& column);

// The read that names the table columns the result columns come from, for the columns whose
// origin has only numbers: one row of (table OID, column number, schema, table, column) each;
// empty when no column needs it. The numbers are the server's own, written as integers.
[[nodiscard]] std::string postgresOriginSQL(const std::vector<Column>& columns);

// The catalog's tables and views outside the system schemas: one row each with the quoted
// schema "." quoted name, ordered by schema and name.
inline constexpr const char* kPostgresTablesSQL =
    "SELECT '\"' || replace(table_schema, '\"', '\"\"') || '\".\"' || "
    "replace(table_name, '\"', '\"\"') || '\"' FROM information_schema.tables WHERE "
    "table_schema NOT IN ('pg_catalog', 'information_schema') AND table_schema NOT LIKE "
    "'pg\\_toast%' ORDER BY table_schema, table_name";

}  // namespace vantel::db
