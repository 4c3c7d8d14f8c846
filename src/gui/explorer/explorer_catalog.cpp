// The Explorer's catalog model: the driver's setters for tables, columns, object groups, lists
// and details, the schema nodes built from them, and the order in which what is missing is asked
// for through gui_take_object_request.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "gui/gui_results.h"

namespace {

// The tables that were expanded when a new list began, by key: each is expanded again when the
// new list names it, wherever it now stands.
struct KeptExpansion {
  // Compared by WasExpanded, so that keys kept for one connection do not expand rows of another.
  const gui_conn* conn = nullptr;
  // Copies rather than pointers, because the original keys live in the arena that gui_tables_reset
  // clears right after they are collected.
  std::vector<std::string> keys;
};
KeptExpansion g_kept;

void KeepExpansion(const gui_conn* c) {
  g_kept.conn = c;
  g_kept.keys.clear();
  for (int i = 0; i < c->explorer_table_count; ++i) {
    const char* key = c->explorer.keys ? c->explorer.keys[i] : nullptr;
    if (c->explorer.tables[i].expanded && key && *key) g_kept.keys.emplace_back(key);
  }
}

bool WasExpanded(const gui_conn* c, const char* key) {
  return g_kept.conn == c && key &&
         std::find(g_kept.keys.begin(), g_kept.keys.end(), key) != g_kept.keys.end();
}

gui_explorer* Model() { return g_gui.target ? &g_gui.target->explorer : nullptr; }

bool ValidTable(const gui_conn* c, int index) {
  return c && index >= 0 && index < c->explorer_table_count && c->explorer.tables;
}

// Column arrays, names and notes share one arena, so all tables lose them together and every
// pointer is reset here. The expanded flag is left alone: an expanded table with columns_loaded 0
// is what makes gui_take_object_request ask for its columns again.
void ClearColumns(gui_conn* c) {
  gui_explorer* e = &c->explorer;
  gui_arena_free(&e->column_arena);
  e->column_target = -1;
  for (int i = 0; i < c->explorer_table_count; ++i) {
    gui_catalog_table* t = &e->tables[i];
    t->columns = nullptr;
    t->note = "";
    t->column_count = 0;
    t->columns_loaded = 0;
  }
}

// Searches from the newest node backwards, so a list sorted by schema finds its match at the first
// comparison. A new node starts with no groups and takes its collapse flags from the old node of
// the same name. Returns -1 when cap nodes are in use.
int FindOrAddSchema(gui_explorer* e, const char* name, const gui_explorer_schema* old,
                    int old_count, int cap) {
  for (int i = e->schema_count - 1; i >= 0; --i)
    if (strcmp(e->schemas[i].name, name) == 0) return i;
  if (e->schema_count >= cap) return -1;
  gui_explorer_schema* s = &e->schemas[e->schema_count];
  s->name = gui_arena_copy(&e->schema_arena, name);
  for (int k = 0; k < GUI_OBJECT_KINDS; ++k) s->groups[k] = -1;
  for (int i = 0; i < old_count; ++i)
    if (strcmp(old[i].name, name) == 0) {
      s->collapsed = old[i].collapsed;
      s->tables_collapsed = old[i].tables_collapsed;
      break;
    }
  return e->schema_count++;
}

// Brings the object side back to its state before the first request. With objects_started at 0 the
// next request is the group list again, and the -1 values in the detail mean that no object is
// chosen or loaded. Each list is zeroed after its arena is freed, since its name pointers led into
// that arena.
void ObjectsClear(gui_explorer* e) {
  for (gui_object_kind_list& l : e->lists) {
    gui_arena_free(&l.arena);
    memset(&l, 0, sizeof(l));
  }
  gui_arena_free(&e->group_arena);
  e->groups = nullptr;
  e->group_count = 0;
  e->group_total = 0;
  e->objects_started = 0;
  e->status[0] = 0;
  memset(&e->detail, 0, sizeof(e->detail));
  e->detail.kind = e->detail.loaded_kind = -1;
  e->detail.index = e->detail.loaded_index = -1;
}

}  // namespace

// Rebuilds the schema nodes: tables first in catalog order, then object groups, each new name
// appended; collapse flags carry over by name.
void gui_explorer_rebuild_schemas(gui_conn* c) {
  gui_explorer* e = &c->explorer;
  gui_arena fresh = {};
  // The old nodes stay alive in their own arena until the new ones have copied the collapse flags;
  // freeing it any earlier would leave old pointing at released memory.
  gui_arena old_arena = e->schema_arena;
  const gui_explorer_schema* old = e->schemas;
  int old_count = e->schema_count;
  e->schema_arena = fresh;
  // Room for the worst case, where each table and each group names a schema of its own: 40 tables
  // and 6 groups give 47 nodes.
  int cap = c->explorer_table_count + e->group_count + 1;
  e->schemas = static_cast<gui_explorer_schema*>(
      gui_arena_array(&e->schema_arena, static_cast<size_t>(cap), sizeof(gui_explorer_schema)));
  e->schema_count = 0;
  e->table_schema = static_cast<int32_t*>(gui_arena_array(
      &e->schema_arena, static_cast<size_t>(c->explorer_table_count), sizeof(int32_t)));
  for (int i = 0; i < c->explorer_table_count; ++i) {
    const char* schema = e->tables[i].schema ? e->tables[i].schema : "";
    e->table_schema[i] = FindOrAddSchema(e, schema, old, old_count, cap);
  }
  for (int g = 0; g < e->group_count; ++g) {
    gui_object_group_entry* grp = &e->groups[g];
    int s = FindOrAddSchema(e, grp->schema, old, old_count, cap);
    // The links run both ways: the group knows its node, and the node knows its group of each
    // kind. ListKeys uses the first to get from an object to its group row, gui_object_set the
    // second to find the group an object counts for.
    grp->schema_node = s;
    if (s >= 0 && grp->kind >= 0 && grp->kind < GUI_OBJECT_KINDS)
      e->schemas[s].groups[grp->kind] = g;
  }
  gui_arena_free(&old_arena);
  e->changed = 0;
}

// Sets the fields for which zero would be a real value: table 0 is the first table, and a reveal_y
// of 0 would scroll the list to its top.
void gui_explorer_init(gui_conn* c) {
  gui_explorer* e = &c->explorer;
  e->column_target = -1;
  e->selected_table = -1;
  e->split_ratio = 0.55f;
  e->reveal_y = -1;
  ObjectsClear(e);
}

void gui_explorer_free(gui_conn* c) {
  gui_explorer* e = &c->explorer;
  ObjectsClear(e);
  gui_arena_free(&e->column_arena);
  gui_arena_free(&e->schema_arena);
  e->schemas = nullptr;
  e->schema_count = 0;
  e->table_schema = nullptr;
  e->keys = nullptr;
  e->tables = nullptr;
  c->explorer_table_count = 0;
  gui_arena_free(&c->explorer_arena);
}

// Starts a new table list of count entries, which gui_table_set and gui_table_identity then fill
// by index. A count of zero or less leaves no list at all. Indexes held elsewhere, as in tabs and
// Results, still refer to the old list until gui_catalog_changed looks them up again.
void gui_tables_reset(int count) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_explorer* e = &c->explorer;
  // The old entries point into this arena, but both branches below replace or drop those entries.
  gui_arena_free(&e->column_arena);
  e->column_target = -1;
  // The expanded tables are kept by key, so a new list keeps the tree as the user left it even
  // where a table now sorts elsewhere (gui_table_set expands them again).
  KeepExpansion(c);
  if (count > 0) {
    gui_arena_reset(&c->explorer_arena);
    e->keys = static_cast<const char**>(
        gui_arena_array(&c->explorer_arena, static_cast<size_t>(count), sizeof(const char*)));
    e->tables = static_cast<gui_catalog_table*>(
        gui_arena_array(&c->explorer_arena, static_cast<size_t>(count), sizeof(gui_catalog_table)));
    // Empty strings stand in until the setters arrive, so that code comparing keys, such as
    // gui_table_find, meets no null pointer.
    for (int i = 0; i < count; ++i) {
      e->keys[i] = e->tables[i].schema = e->tables[i].name = e->tables[i].note = "";
    }
    c->explorer_table_count = count;
  } else {
    gui_arena_free(&c->explorer_arena);
    e->keys = nullptr;
    e->tables = nullptr;
    c->explorer_table_count = 0;
  }
  e->changed = 1;
}

void gui_table_set(int index, const char* key) {
  gui_conn* c = g_gui.target;
  if (!ValidTable(c, index)) return;
  c->explorer.keys[index] = gui_arena_copy(&c->explorer_arena, key);
  c->explorer.tables[index].expanded = WasExpanded(c, key) ? 1 : 0;
}

void gui_table_identity(int index, const char* schema, const char* name) {
  gui_conn* c = g_gui.target;
  if (!ValidTable(c, index)) return;
  c->explorer.tables[index].schema = gui_arena_copy(&c->explorer_arena, schema);
  c->explorer.tables[index].name = gui_arena_copy(&c->explorer_arena, name);
  c->explorer.changed = 1;
}

int gui_table_find(const char* key) {
  gui_conn* c = g_gui.target;
  if (!c || !key) return -1;
  for (int i = 0; i < c->explorer_table_count; ++i)
    if (strcmp(c->explorer.keys[i], key) == 0) return i;
  return -1;
}

// Called once a new list is in place. Tabs, both Results views and the selection remember their
// table by key, and each gets its new index, or -1 when the table is gone. If "hr.staff" moved
// from 3 to 5, its tab's index becomes 5. The loaded marks of each table tab in use are cleared
// too, so its views are read again when next shown.
void gui_catalog_changed(void) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_explorer* e = &c->explorer;
  for (int tab = 1; tab <= GUI_TABLE_TABS; ++tab) {
    gui_tab_slot* t = &c->tabs[tab];
    if (!t->in_use) continue;
    if (t->title[0]) t->index = gui_table_find(t->title);
    memset(t->extra.loaded, 0, sizeof(t->extra.loaded));
  }
  if (c->results.table[0]) c->results.catalog_table = gui_table_find(c->results.table);
  if (c->results_other.table[0])
    c->results_other.catalog_table = gui_table_find(c->results_other.table);
  if (e->selected_key[0]) e->selected_table = gui_table_find(e->selected_key);
  // A shorter list pulls the cursor back to its last table: cursor 9 with 4 tables becomes 3.
  if (c->explorer_cursor >= c->explorer_table_count)
    c->explorer_cursor = c->explorer_table_count > 0 ? c->explorer_table_count - 1 : 0;
  ClearColumns(c);
  e->changed = 1;
}

int gui_table_index(void) {
  gui_conn* c = g_gui.target;
  return c && ValidTable(c, c->explorer.selected_table) ? c->explorer.selected_table : -1;
}

// Begins the columns of one table; gui_schema_column fills the names and gui_schema_columns_done
// ends the answer. The count is held between 0 and GUI_CATALOG_COLUMNS, so of 1200 columns the
// first 1000 are kept and gui_schema_column ignores the rest.
void gui_schema_columns(int index, int count) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_explorer* e = &c->explorer;
  e->column_target = -1;
  if (!ValidTable(c, index)) return;
  if (count < 0) count = 0;
  if (count > GUI_CATALOG_COLUMNS) count = GUI_CATALOG_COLUMNS;
  gui_catalog_table* t = &e->tables[index];
  t->columns = static_cast<const char**>(
      gui_arena_array(&e->column_arena, static_cast<size_t>(count), sizeof(const char*)));
  for (int i = 0; i < count; ++i) t->columns[i] = "";
  t->column_count = count;
  t->columns_loaded = 1;
  t->note = "";
  // Set last, once the array exists, because gui_schema_column writes to whichever table this
  // names.
  e->column_target = index;
}

void gui_schema_column(int column, const char* name) {
  gui_conn* c = g_gui.target;
  if (!c || !ValidTable(c, c->explorer.column_target)) return;
  gui_catalog_table* t = &c->explorer.tables[c->explorer.column_target];
  if (column < 0 || column >= t->column_count) return;
  t->columns[column] = gui_arena_copy(&c->explorer.column_arena, name);
}

void gui_schema_columns_done(int index, const char* note) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  // Cleared before the index is checked, so that an answer for a table that is gone still lets the
  // next request out.
  c->explorer.request_out = 0;
  c->explorer.column_target = -1;
  if (!note || !*note || !ValidTable(c, index)) return;
  gui_catalog_table* t = &c->explorer.tables[index];
  // A failed read counts as loaded too. Otherwise gui_take_object_request would ask for the same
  // expanded table over and over; opening the table again clears the mark.
  t->columns_loaded = 1;
  t->note = gui_arena_copy(&c->explorer.column_arena, note);
}

void gui_table_set_expanded(int table, int on) {
  gui_conn* c = g_gui.target;
  if (!ValidTable(c, table)) return;
  gui_catalog_table* t = &c->explorer.tables[table];
  t->expanded = on ? 1 : 0;
  // A read that failed is tried again when the user opens the table once more.
  if (on && t->note && *t->note) {
    t->note = "";
    t->columns_loaded = 0;
  }
}

void gui_objects_reset(void) {
  gui_explorer* e = Model();
  if (!e) return;
  ObjectsClear(e);
  // The outstanding request's answer is void now; without this nothing would be asked again.
  e->request_out = 0;
  e->column_target = -1;
  e->changed = 1;
}

void gui_object_groups(int count, const char* status) {
  gui_explorer* e = Model();
  if (!e) return;
  if (count < 0) count = 0;
  // The group list answers request 1; without this nothing else would ever be asked.
  e->request_out = 0;
  e->objects_started = 1;
  gui_arena_free(&e->group_arena);
  e->groups = static_cast<gui_object_group_entry*>(
      gui_arena_array(&e->group_arena, static_cast<size_t>(count), sizeof(gui_object_group_entry)));
  // A group stays at kind -1 until gui_object_group fills it, and the request loop and the schema
  // rebuild both pass over such entries.
  for (int i = 0; i < count; ++i) e->groups[i].kind = e->groups[i].first = -1;
  e->group_count = count;
  e->group_total = 0;
  gui_copy_text(e->status, sizeof(e->status), status);
  e->changed = 1;
}

void gui_object_group(int index, const char* schema, int kind, int count) {
  gui_explorer* e = Model();
  if (!e || index < 0 || index >= e->group_count || kind < 0 || kind >= GUI_OBJECT_KINDS) return;
  gui_object_group_entry* g = &e->groups[index];
  gui_copy_text(g->schema, sizeof(g->schema), schema);
  g->kind = kind;
  g->count = count < 0 ? 0 : count;
  g->first = -1;
  // A running sum since the last gui_object_groups, so each index should be set once per list.
  e->group_total += g->count;
  e->changed = 1;
}

// Begins the list of one kind across all schemas; gui_object_set then fills it. The list counts as
// loaded even when status reports a failure, so it is not asked for again until gui_objects_reset.
void gui_object_list(int kind, int count, int more, const char* status) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_explorer* e = &c->explorer;
  e->request_out = 0;
  if (kind < 0 || kind >= GUI_OBJECT_KINDS) return;
  if (e->changed) gui_explorer_rebuild_schemas(c);
  if (count < 0) count = 0;
  gui_object_kind_list* l = &e->lists[kind];
  if (count > 0) {
    gui_arena_reset(&l->arena);
    l->schemas = static_cast<const char**>(
        gui_arena_array(&l->arena, static_cast<size_t>(count), sizeof(const char*)));
    l->names = static_cast<const char**>(
        gui_arena_array(&l->arena, static_cast<size_t>(count), sizeof(const char*)));
    for (int i = 0; i < count; ++i) l->schemas[i] = l->names[i] = "";
  } else {
    gui_arena_free(&l->arena);
    l->schemas = l->names = nullptr;
  }
  l->count = count;
  l->loaded = 1;
  l->more = more ? 1 : 0;
  gui_copy_text(l->status, sizeof(l->status), status);
  for (int g = 0; g < e->group_count; ++g)
    if (e->groups[g].kind == kind) {
      // Every group of this kind, whatever its schema, points into the list being replaced, so
      // each range starts over.
      e->groups[g].first = -1;
      e->groups[g].listed = 0;
    }
}

// Stores one object and extends the range its group shows. Objects of one schema must arrive in a
// row and in index order: indexes 4, 5 and 6 give first 4 and listed 3, while a later 9 would not
// extend the range.
void gui_object_set(int kind, int index, const char* schema, const char* name) {
  gui_conn* c = g_gui.target;
  if (!c || kind < 0 || kind >= GUI_OBJECT_KINDS) return;
  gui_explorer* e = &c->explorer;
  gui_object_kind_list* l = &e->lists[kind];
  if (index < 0 || index >= l->count) return;
  l->schemas[index] = gui_arena_copy(&l->arena, schema);
  l->names[index] = gui_arena_copy(&l->arena, name);
  if (e->changed) gui_explorer_rebuild_schemas(c);
  const char* s = schema ? schema : "";
  for (int n = 0; n < e->schema_count; ++n) {
    if (strcmp(e->schemas[n].name, s) != 0 || e->schemas[n].groups[kind] < 0) continue;
    gui_object_group_entry* g = &e->groups[e->schemas[n].groups[kind]];
    if (g->first < 0) g->first = index;
    if (index == g->first + g->listed) ++g->listed;
    return;
  }
}

void gui_object_detail(int kind, int index, const char* definition, const char* note,
                       const char* error) {
  gui_explorer* e = Model();
  if (!e) return;
  gui_object_detail_view* d = &e->detail;
  // Marking the object as loaded, with an error or without, ends the request for it. The property
  // count goes back to 0, so gui_object_property calls must follow this one.
  d->loaded_kind = kind;
  d->loaded_index = index;
  e->request_out = 0;
  d->requested = 0;
  d->property_count = 0;
  gui_copy_text(d->definition, sizeof(d->definition), definition);
  gui_copy_text(d->note, sizeof(d->note), note);
  gui_copy_text(d->error, sizeof(d->error), error);
}

void gui_object_property(const char* name, const char* value) {
  gui_explorer* e = Model();
  if (!e || e->detail.property_count >= GUI_OBJECT_PROPERTIES) return;
  gui_object_prop* p = &e->detail.properties[e->detail.property_count++];
  gui_copy_text(p->name, sizeof(p->name), name);
  gui_copy_text(p->value, sizeof(p->value), value);
}

// Only notes the wanted object and its title. As kind and index now differ from the loaded pair,
// gui_take_object_request asks for the detail; when they already match, the text held is shown at
// once.
void gui_object_open_detail(int group, int index) {
  gui_explorer* e = Model();
  if (!e || group < 0 || group >= e->group_count) return;
  int kind = e->groups[group].kind;
  if (kind < 0 || kind >= GUI_OBJECT_KINDS || index < 0 || index >= e->lists[kind].count) return;
  gui_object_detail_view* d = &e->detail;
  d->kind = kind;
  d->index = index;
  d->open = 1;
  char title[512];
  snprintf(title, sizeof(title), "%s.%s", e->lists[kind].schemas[index],
           e->lists[kind].names[index]);
  gui_copy_text(d->title, sizeof(d->title), title);
}

int gui_explore_mode(void) { return g_gui.target ? g_gui.target->explorer.explore_mode : 0; }

// Returns what to read next, or 0 for nothing: 1 the group list, 2 the list of a kind, 3 the
// detail of an object, 4 the columns of a table. For 2 and 3 kind_index holds the object kind;
// item_index holds the object for 3 and the catalog table for 4.
int gui_take_object_request(int* kind_index, int* item_index) {
  gui_conn* c = g_gui.target;
  if (kind_index) *kind_index = 0;
  if (item_index) *item_index = 0;
  if (!c) return 0;
  gui_explorer* e = &c->explorer;
  if (e->request_out || !c->database[0] || e->waiting) return 0;
  int kind = 0, a = 0, b = 0;
  const gui_object_detail_view* d = &e->detail;
  if (!e->objects_started) {
    kind = 1;
  } else if (d->open && d->kind >= 0 && d->index >= 0 &&
             (d->kind != d->loaded_kind || d->index != d->loaded_index)) {
    kind = 3;
    a = d->kind;
    b = d->index;
    e->detail.requested = 1;
  } else {
    // What the user has opened goes first: after the detail come the columns of expanded tables,
    // then the object lists.
    for (int i = 0; i < c->explorer_table_count && !kind; ++i)
      if (e->tables[i].expanded && !e->tables[i].columns_loaded) {
        kind = 4;
        b = i;
      }
    bool filtering = e->filter[0] != 0;
    // The first pass takes kinds with an expanded group, or any kind while a filter needs the
    // names; the second loads the remaining ones in the background.
    for (int pass = 0; pass < 2 && !kind; ++pass)
      for (int g = 0; g < e->group_count && !kind; ++g) {
        int k = e->groups[g].kind;
        if (k < 0 || k >= GUI_OBJECT_KINDS || e->lists[k].loaded) continue;
        if (pass == 1 || e->groups[g].expanded || filtering) {
          kind = 2;
          a = k;
        }
      }
  }
  if (kind_index) *kind_index = a;
  if (item_index) *item_index = b;
  // One request is out at a time. gui_object_groups, gui_object_list, gui_object_detail and
  // gui_schema_columns_done each clear this mark with their answer, and gui_objects_reset clears
  // it when the answer no longer matters.
  e->request_out = kind != 0;
  return kind;
}

// Gives the tab shown in Results view 0 or 1. The current view's tab is active_tab, while the
// other view's is kept in the shell. View 1 has no tab unless the split is active.
int gui_side_tab(int view, int split) {
  gui_conn* c = g_gui.target;
  if (!c || view < 0 || view > 1) return -1;
  (void)split;  // the layer knows its own split
  if (view == 1 && !gui_split_active()) return -1;
  if (view == c->results_current) return c->active_tab;
  return c->shell.kept_active_tab;
}

// Tab 0 and anything beyond the table tabs have no table view and give 0, as does a stored value
// outside 0 to 4.
int gui_side_mode(int view, int split) {
  gui_conn* c = g_gui.target;
  int tab = gui_side_tab(view, split);
  if (!c || tab < 1 || tab > GUI_TABLE_TABS) return 0;
  int mode = c->tabs[tab].table_view;
  return mode >= 0 && mode <= 4 ? mode : 0;
}

int gui_side_use(int tab) {
  gui_conn* c = g_gui.target;
  if (!c || tab < 0 || tab >= GUI_RESULT_TABS || !c->tabs[tab].in_use) return 0;
  gui_results_swap(c->tabs[tab].results_view);
  return 1;
}
