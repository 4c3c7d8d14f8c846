// What the Explorer's rows lead to: browsing the selected table in its tab, opening a table on
// its Columns view, and the statements the table menu writes into a new draft.
#include <stdio.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/explorer/explorer.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "gui/gui_results.h"

// Index of a table the tree should show, or -1 for none. gui_explorer_panel takes the request and
// may hold it over a frame while it opens a collapsed schema, then sets it back to -1.
int gui_explorer_reveal = -1;

namespace {

// Indexed by a tab's table_view, so the order here must follow those numbers: 1 is the Columns
// view, as gui_explorer_open_table sets it.
constexpr int kViewAction[] = {GUI_ACTION_BROWSE_TABLE, GUI_ACTION_LOAD_COLUMNS,
                               GUI_ACTION_LOAD_INDEXES, GUI_ACTION_LOAD_CONSTRAINTS,
                               GUI_ACTION_LOAD_DDL};

}  // namespace

void gui_browse_selected_table(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  int table = c->explorer_cursor;
  // The cursor is -1 while the selected row belongs to no table, and then nothing is opened.
  if (table < 0 || table >= c->explorer_table_count) return;
  int tab = gui_table_tab_open(ctx, table);
  if (tab < 0) return;
  gui_tab_slot* t = &c->tabs[tab];
  const char* key = c->explorer.keys[table];
  // The title holds the table's key. gui_catalog_changed looks the table up by it again when a new
  // list moves the indexes.
  if (!t->title[0]) gui_copy_text(t->title, sizeof(t->title), key);
  c->explorer.selected_table = table;
  gui_copy_text(c->explorer.selected_key, sizeof(c->explorer.selected_key), key);
  gui_activate_tab(ctx, tab);
  c->results.catalog_table = table;
  gui_copy_text(c->results.table, sizeof(c->results.table), t->title);
  int view = t->table_view >= 0 && t->table_view <= 4 ? t->table_view : 0;
  // A view the tab has already loaded needs no new read, so no action is posted.
  if (t->extra.loaded[view]) return;
  gui_copy_text(c->action_text, sizeof(c->action_text), key);
  c->action_table = table;
  gui_post_action(kViewAction[view]);
}

void gui_explorer_open_table(hob_ctx* ctx, int table, int column) {
  gui_conn* c = g_gui.target;
  if (!c || c->busy || table < 0 || table >= c->explorer_table_count) return;
  c->explorer_cursor = table;
  gui_command_run(ctx, GUI_COMMAND_BROWSE_TABLE);
  int tab = c->active_tab;
  // The browse command may not have opened a tab, so the active tab must prove to be this table's
  // before its view is changed.
  if (tab >= 1 && tab <= GUI_TABLE_TABS && c->tabs[tab].index == table) {
    if (column >= 0 && column < c->explorer.tables[table].column_count)
      gui_copy_text(c->results.store.select_column, sizeof(c->results.store.select_column),
                    c->explorer.tables[table].columns[column]);
    c->tabs[tab].table_view = 1;
    c->results.view = 1;
    if (c->tabs[tab].extra.loaded[1]) {
      gui_activate_tab(ctx, tab);
    } else {
      gui_copy_text(c->action_text, sizeof(c->action_text), c->explorer.keys[table]);
      c->action_table = table;
      gui_post_action(GUI_ACTION_LOAD_COLUMNS);
    }
  }
  // Placeholder rows pass a negative column; the keyboard then stays with the Explorer.
  if (column < 0) gui_focus_panel(ctx, GUI_PANEL_EXPLORER);
}

// Takes 0 for a SELECT, 1 for emptying and any other value for dropping. The caller's buffer must
// hold GUI_TEMPLATE_BYTES. On failure it returns 0 and leaves the text empty.
int gui_table_template(int which, const char* schema, const char* name, char* out) {
  out[0] = 0;
  gui_conn* c = g_gui.target;
  char quoted[GUI_SQL_NAME_BYTES];
  if (!c || !gui_sql_quoted_name(schema, name, quoted)) return 0;
  if (which == 0)
    snprintf(out, GUI_TEMPLATE_BYTES,
             c->dialect == 3 ? "SELECT TOP (100) *\nFROM %s;" : "SELECT *\nFROM %s\nLIMIT 100;",
             quoted);
  else if (which == 1)
    snprintf(out, GUI_TEMPLATE_BYTES, c->dialect == 0 ? "DELETE FROM %s;" : "TRUNCATE TABLE %s;",
             quoted);
  else
    snprintf(out, GUI_TEMPLATE_BYTES, "DROP TABLE %s;", quoted);
  return 1;
}
