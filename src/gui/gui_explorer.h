// The Explorer's catalog setters and getters, the database list of "Switch database" and the
// reference lookup's answer. All address TARGET; texts are copied and cut at their buffer sizes.
#pragma once
#include "hob/core/hob.h"

// ---- Catalog tables --------------------------------------------------------------------------
void gui_tables_reset(int count);
void gui_table_set(int index, const char* key);
void gui_table_identity(int index, const char* schema, const char* name);
void gui_catalog_changed(void);
int gui_table_index(void);  // the Explorer-selected catalog table, -1 none
void gui_schema_columns(int index, int count);
void gui_schema_column(int column, const char* name);
void gui_schema_columns_done(int index, const char* note);
int gui_table_find(const char* key);  // first table whose list key equals key, else -1

// ---- Schema objects (kinds 0 function .. 5 type) ---------------------------------------------
void gui_objects_reset(void);
void gui_object_groups(int count, const char* status);
void gui_object_group(int index, const char* schema, int kind, int count);
void gui_object_list(int kind, int count, int more, const char* status);
void gui_object_set(int kind, int index, const char* schema, const char* name);
void gui_object_detail(int kind, int index, const char* definition, const char* note,
                       const char* error);
void gui_object_property(const char* name, const char* value);

// ---- Which result tab each Results view shows ------------------------------------------------
int gui_explore_mode(void);
int gui_side_tab(int view, int split);
int gui_side_mode(int view, int split);
int gui_side_use(int tab);

// ---- Explorer panel --------------------------------------------------------------------------
extern int gui_explorer_reveal;  // catalog table the next panel frame reveals, -1 none
void gui_explorer_open_table(hob_ctx* ctx, int table, int column);
void gui_table_set_expanded(int table, int on);
void gui_object_open_detail(int group, int index);
// The statement a table menu writes for TARGET's dialect into out (GUI_TEMPLATE_BYTES): 0 the
// first 100 rows, 1 emptying the table (DELETE on dialect 0, TRUNCATE elsewhere), 2 DROP.
// Returns 0 (out emptied) when the quoted name does not fit.
#define GUI_TEMPLATE_BYTES 1200
int gui_table_template(int which, const char* schema, const char* name, char* out);

// ---- Switch database -------------------------------------------------------------------------
void gui_databases_reset(const char* current, const char* error);
void gui_database_add(const char* name);
const char* gui_database_selected(void);
int gui_database_count(void);
int gui_database_loading(void);

// ---- Reference lookup ------------------------------------------------------------------------
void gui_reference_set(int row, int table, const char* column);  // a Keys-view row's target
void gui_reference_preview(const char* title, const char* note, const char* table, const char* sql,
                           const char* error, int guessed, int matches, int fields);
void gui_reference_field(int i, const char* name, const char* value, int not_null);
