// The Explorer's flattened tree (internal): rows valid until the next flatten.
#pragma once
#include "gui/conn_record.h"

typedef struct gui_explorer_counts {
  int tables, tables_matching;
  int64_t objects, objects_matching;
} gui_explorer_counts;

bool gui_explorer_filtering(const gui_conn* c);
// Rebuilds the schema nodes when the catalog changed, then the visible rows of c's tree.
int gui_explorer_flatten(gui_conn* c, const gui_explorer_row** out, gui_explorer_counts* counts);
int gui_explorer_schema_tables(int schema);  // all tables of a schema node, after a flatten
