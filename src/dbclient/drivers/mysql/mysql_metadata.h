// MySQL and MariaDB catalog reads, result-column kinds and value texts.
#pragma once

#include <mysql.h>

#include <string>
#include <string_view>

#include "dbclient/drivers/records.h"

namespace vantel::db {

// The cell kind of a result field (UNSIGNED integers are uint, the binary character set and
// BIT are binary, JSON by type or by the server's format name).
[[nodiscard]] Kind mysqlKind(const MYSQL_FIELD& field);
// The value text of a field's kind: DATETIME and TIMESTAMP with "T", floats as FloatText.
void mysqlCellText(Kind kind, const MYSQL_FIELD& field, std::string_view raw, std::string& out);
// DatabaseType, Length, Precision, Scale and Nullable of a result field.
void describeField(const MYSQL_FIELD& field, Column& column);

// The current database's tables and views, quoted schema "." quoted name, ordered by name.
inline constexpr const char* kMySQLTablesSQL =
    "SELECT CONCAT('`', REPLACE(table_schema, '`', '``'), '`.`', REPLACE(table_name, '`', '``'), "
    "'`') FROM information_schema.tables WHERE table_schema = DATABASE() ORDER BY table_name";

}  // namespace vantel::db
