// The structure editor, the create-table dialog and the ER diagram dialog: the entry points the
// driver calls on TARGET, and the getters it reads back.
#pragma once
#include <stdint.h>

#include "gui/gui.h"

// ---- Structure draft ---------------------------------------------------------------------------
void gui_structure_reset(int tab, int columns, int indexes, const char* title, const char* note,
                         const char* error);
void gui_structure_column_set(int row, const char* name, const char* type, const char* def,
                              int not_null, int primary_key, const char* note);
void gui_structure_index_set(int row, const char* name, const char* columns, int unique,
                             const char* note);
void gui_structure_loaded(void);
int gui_structure_count(int indexes);
// Columns: 0 name, 1 type, 2 default; indexes: 0 name, else columns. "" past the count.
const char* gui_structure_text(int indexes, int row, int which);
// 0 source row (-1 new), 1 drop, 2 NOT NULL or unique. 0 past the count.
int gui_structure_flag(int indexes, int row, int which);
int gui_structure_take_plan(void);  // the draft tab once per edit, 0 while loading or unchanged
void gui_structure_sql(const char* sql, const char* error);
void gui_structure_review(const char* sql, const char* message, const char* warning,
                          const char* phrase, const char* error);
void gui_structure_done(int ok, const char* message);
void gui_structure_open(void);
void gui_structure_discard(void);
int gui_structure_change_count(void);
int gui_structure_draft_tab(void);  // 0 none
const char* gui_structure_error(void);
const char* gui_structure_generated_sql(void);
// Editing the draft as the editor's controls do.
void gui_structure_add_column(void);
void gui_structure_add_index(void);
void gui_structure_edit_column(int row, int which, const char* text);  // 0 name, 1 type, 2 default
void gui_structure_toggle(int indexes, int row, int which);  // 1 drop, 2 NOT NULL / unique
void gui_structure_remove(int indexes, int row);             // a new row only
// The id before the given one, the next when it is first; -1 below two ids or when absent.
int gui_pick_neighbour(const int* ids, int count, int id);
int gui_plan_shown(void);  // the active result holds an explain plan
void gui_structure_bar(hob_ctx* ctx);
void gui_structure_editor(hob_ctx* ctx);

// ---- Create table ------------------------------------------------------------------------------
const char* gui_create_table_schema(void);
const char* gui_create_table_name(void);
int gui_create_table_column_count(void);
const char* gui_create_table_column_text(int column, int which);  // 0 name, 1 type, 2 default
int gui_create_table_column_flag(int column, int which);  // 0 NOT NULL, 1 primary key, 2 auto
void gui_create_table_sql(const char* sql, const char* error);
int gui_create_table_open(void);
const char* gui_create_table_error(void);
void gui_create_table_clear(void);  // empties the whole form (a fresh process)

// ---- ER diagram --------------------------------------------------------------------------------
void gui_er_reset(int truncated, const char* error);
void gui_er_node(const char* key, const char* label);
void gui_er_edge(int from, int to, const char* from_column, const char* to_column);
const char* gui_er_selected_table(void);
int gui_er_open_index(int table);
int gui_er_node_count(void);
uint32_t gui_er_graph_id(void);  // the diagram widget's id, 0 before it was drawn
int gui_er_edge_count(void);
int gui_er_selected(void);  // selected node, -1 none
void gui_er_select(int node);
// Filter order: node indices that match the text, best first; returns how many (room for 128).
int gui_er_filtered(const char* filter, int* out);
// The table list's click on node at time t (seconds): 1 when it opens the node.
int gui_er_list_click(int node, double t);
