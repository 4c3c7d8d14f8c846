// The Create table form seen from the driver: reading its draft for the planner and handing the
// planned CREATE TABLE text, or why planning failed, back to its preview. UI thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "dbclient/writes/structure.h"

namespace vantel::app {

struct createTableDraft {
  std::string schema;
  std::string table;
  std::vector<db::CreateColumnDraft> columns;  // one per form row, in row order
};

// The form's schema, table name and rows, each text copied as the form holds it.
[[nodiscard]] createTableDraft readCreateTableDraft();

// Shows `sql` (empty when planning failed) and the error's text (empty for success) in the
// form's preview.
void createTableSQLToC(std::string_view sql, const Status& error);

}  // namespace vantel::app
