// Statements the core builds itself from catalog names: quoted identifiers, placeholders and
// the statement that reads a table or its columns. Pure functions of the dialect.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "dbclient/drivers/records.h"

namespace vantel::db {

// Longest table name or identity accepted (bytes).
inline constexpr size_t kMaxTableName = 32'768;

// The name quoted for the dialect: backquotes on "mysql", square brackets on "sqlserver",
// double quotes elsewhere; the closing quote doubled inside.
[[nodiscard]] std::string quoteIdentifier(std::string_view dialect, std::string_view name);
// "$n" on "postgres", "@pn" on "sqlserver", "?" elsewhere.
[[nodiscard]] std::string placeholder(std::string_view dialect, int n);

// The statement that reads a table ("SELECT * FROM ..." with an optional filter) or, with
// `metadata`, its columns. On "sqlite" the table is the bare name; elsewhere the quoted schema
// "." quoted table as the catalog lists it.
[[nodiscard]] Result<Statement> tableStatement(std::string_view dialect, std::string_view table,
                                               bool metadata, std::string_view filter);

// The unquoted schema and table of a quoted identity (non-SQLite dialects).
[[nodiscard]] Result<TableIdentity> parseTableIdentity(std::string_view dialect,
                                                       std::string_view identity);

}  // namespace vantel::db
