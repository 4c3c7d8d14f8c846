/*
 * Copies the form into a draft field by field, and returns the planned SQL and its error to the
 * preview in one call.
 */
#include "app/explorer/create_table.h"

#include "app/loop/with_string.h"
#include "dbclient/sql/text.h"
#include "gui/gui_structure.h"

namespace vantel::app {

createTableDraft readCreateTableDraft() {
  createTableDraft d;
  d.schema = gui_create_table_schema();
  d.table = gui_create_table_name();
  int count = gui_create_table_column_count();
  for (int i = 0; i < count; ++i) {
    db::CreateColumnDraft col;
    // The last argument picks the field: texts 0, 1 and 2 are name, type and default; flags 0, 1
    // and 2 are not null, primary key and auto-increment.
    col.Name = gui_create_table_column_text(i, 0);
    col.Type = gui_create_table_column_text(i, 1);
    col.Default = gui_create_table_column_text(i, 2);
    col.NotNull = gui_create_table_column_flag(i, 0) != 0;
    col.PrimaryKey = gui_create_table_column_flag(i, 1) != 0;
    col.AutoIncrement = gui_create_table_column_flag(i, 2) != 0;
    d.columns.push_back(std::move(col));
  }
  return d;
}

void createTableSQLToC(std::string_view sql, const Status& error) {
  withString(sql, [&](const char* s) {
    withString(db::ErrorText(error), [&](const char* e) { gui_create_table_sql(s, e); });
  });
}

}  // namespace vantel::app
