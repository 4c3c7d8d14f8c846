// PostgreSQL catalog reads and result-column metadata.
#pragma once

#include "dbclient/drivers/records.h"

namespace vantel::db {

// Fills DatabaseType, Length, Precision and Scale of a result column from its type OID and
// type modifier (what the row description carries).
void describeColumn(unsigned oid, int typmod, Column& column);

// The catalog's tables and views outside the system schemas: one row each with the quoted
// schema "." quoted name, ordered by schema and name.
inline constexpr const char* kPostgresTablesSQL =
    "SELECT '\"' || replace(table_schema, '\"', '\"\"') || '\".\"' || "
    "replace(table_name, '\"', '\"\"') || '\"' FROM information_schema.tables WHERE "
    "table_schema NOT IN ('pg_catalog', 'information_schema') AND table_schema NOT LIKE "
    "'pg\\_toast%' ORDER BY table_schema, table_name";

}  // namespace vantel::db
