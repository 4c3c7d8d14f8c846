// The catalog model a connection record keeps for its Explorer: tables with their schema, name
// and column names, one node per schema, the schema objects in groups and lists, the detail of
// one selected object, and the panel's own state (internal).
#pragma once
#include <stdint.h>

#define GUI_CATALOG_COLUMNS 1000
#define GUI_OBJECT_KINDS 6
#define GUI_OBJECT_PROPERTIES 24
#define GUI_OBJECT_DEFINITION 65536

typedef struct gui_catalog_table {
  const char* schema;  // "" when none
  const char* name;
  const char** columns;  // column_count names in the column arena
  const char* note;      // "" when none
  int32_t column_count;
  uint8_t expanded, columns_loaded;
} gui_catalog_table;

typedef struct gui_explorer_schema {
  const char* name;
  uint8_t collapsed, tables_collapsed;
  int32_t groups[GUI_OBJECT_KINDS];  // the schema's group of each kind, -1 none
} gui_explorer_schema;

typedef struct gui_object_group_entry {
  char schema[256];
  int32_t kind, count, schema_node, first, listed;
  uint8_t expanded;
} gui_object_group_entry;

typedef struct gui_object_kind_list {
  uint8_t loaded, more;
  int32_t count;
  const char** schemas;
  const char** names;
  char status[256];  // set when reading the list failed
  gui_arena arena;
} gui_object_kind_list;

typedef struct gui_object_prop {
  char name[64];
  char value[2048];
} gui_object_prop;

typedef struct gui_object_detail_view {
  uint8_t open, requested;
  int32_t kind, index, loaded_kind, loaded_index;
  char title[512];
  char definition[GUI_OBJECT_DEFINITION];
  char note[512], error[512];
  int32_t property_count;
  gui_object_prop properties[GUI_OBJECT_PROPERTIES];
} gui_object_detail_view;

// One visible row of the flattened tree. Kinds: 0 schema, 1 table, 2 column, 3 group ("Tables &
// views" with b = -1), 4 object.
typedef struct gui_explorer_row {
  int32_t a, b;
  int32_t kind;
} gui_explorer_row;

typedef struct gui_explorer {
  // Catalog tables: keys and tables live in the connection's explorer arena.
  const char** keys;
  gui_catalog_table* tables;
  gui_arena column_arena;
  int32_t column_target;  // -1 none
  uint8_t changed, waiting, request_out;
  // Schema nodes, rebuilt from the tables and groups.
  gui_arena schema_arena;
  gui_explorer_schema* schemas;
  int32_t schema_count;
  int32_t* table_schema;  // per catalog table
  // Object side.
  uint8_t objects_started;
  int32_t group_count;
  int64_t group_total;
  char status[256];
  gui_arena group_arena;
  gui_object_group_entry* groups;
  gui_object_kind_list lists[GUI_OBJECT_KINDS];
  gui_object_detail_view detail;
  // Selections.
  int32_t selected_table;  // Explorer-selected, read by gui_table_index
  char selected_key[512];
  int32_t explore_mode;
  // Panel.
  char filter[128];
  int32_t cursor;  // visible row
  float split_ratio;
  uint64_t focus_filter_frame;
  uint32_t filter_id, list_id;
  float reveal_y;        // a scroll offset the list takes in this frame, -1 none
  uint8_t keep_in_view;  // the cursor moved: scroll the least that shows its row
  uint8_t filter_took_enter;
} gui_explorer;

// The referenced row read for one grid cell (reference_preview.cpp).
typedef struct gui_reference_lookup {
  uint8_t active, reading, guessed, open_request;
  int32_t view;  // Results view of the lookup
  int64_t dataset;
  int32_t row, column, matches, fields, catalog_index;
  char title[512], note[768], table[512], sql[2048], error[1024];
  const char** names;
  const char** values;
  int32_t* not_null;
  gui_arena arena;
} gui_reference_lookup;

// The referenced table and column of one Keys-view row, for Open referenced table.
typedef struct gui_key_target {
  int32_t table;  // catalog index, -1 none
  char column[256];
} gui_key_target;
#define GUI_KEY_TARGETS 1000

struct gui_conn;
void gui_explorer_init(struct gui_conn* c);  // a new record's defaults
void gui_explorer_free(struct gui_conn* c);  // every arena of the model
void gui_explorer_rebuild_schemas(struct gui_conn* c);
