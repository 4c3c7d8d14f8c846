// The Explorer dock panel: header, filter field, the catalog tree with its glide highlight,
// keys and context menus, and the detail pane of a schema object.
#include <stdio.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/explorer/explorer.h"
#include "gui/explorer/explorer_tree.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_drafts.h"
#include "gui/gui_explorer.h"
#include "gui/gui_jobs.h"
#include "gui/gui_results.h"
#include "hob/dock/hob_dock.h"
#include "hob/editor/hob_editor.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

constexpr const char* kResyncIcon = "\xee\x85\x85";  // U+E145
constexpr const char* kOpen = "\xee\x81\xad";        // U+E06D chevron down
constexpr const char* kClosed = "\xee\x81\xaf";      // U+E06F chevron right
constexpr const char* kSchemaIcon = "\xee\x82\xad";  // U+E0AD
constexpr const char* kGroupIcon = "\xee\x83\xa9";   // U+E0E9
constexpr const char* kTableIcon = "\xee\x83\xa9";   // U+E0E9
constexpr const char* kColumnIcon = "\xee\x81\x89";  // U+E049
// Indexed by object kind together with kSingular and kPlural, so the three must keep the same
// order and length.
constexpr const char* kKindIcons[GUI_OBJECT_KINDS] = {
    "\xee\x82\x93", "\xee\x84\xbc", "\xee\x85\x85", "\xee\x83\xaf", "\xee\x82\xb2", "\xee\x85\x91"};
constexpr const char* kSingular[GUI_OBJECT_KINDS] = {"Function", "Procedure",         "Trigger",
                                                     "Sequence", "Materialized view", "Type"};
constexpr const char* kPlural[GUI_OBJECT_KINDS] = {"Functions", "Procedures",         "Triggers",
                                                   "Sequences", "Materialized views", "Types"};
// The virtual list, the cursor marker and the scroll sums all count in this height. A row drawn at
// another height would no longer sit under its marker.
constexpr float kRowHeight = 35;

void Muted(hob_ctx* ctx, const char* text, float size = 12) {
  hob_text_style s{};
  s.size = size;
  s.color = HOB_TOKEN(HOB_COL_TEXT_MUTED);
  (void)hob_text_styled(ctx, text, &s);
}

void Colored(hob_ctx* ctx, const char* text, uint32_t color) {
  hob_text_style s{};
  s.size = 12;
  s.color = HOB_TOKEN(color);
  s.no_wrap = 1;
  (void)hob_text_styled(ctx, text, &s);
}

bool Open(const gui_conn* c) { return c->database[0] != 0; }

// An agent run blocks opening, exporting, emptying and dropping from the menu, while copying the
// name stays possible.
bool TableActionsAllowed(const gui_conn* c) { return Open(c) && !c->agent_running; }

// Falls back to the whole key while gui_table_identity has given the table no name.
const char* TableLabel(const gui_conn* c, int t) {
  const gui_catalog_table* tb = &c->explorer.tables[t];
  return tb->name[0] ? tb->name : c->explorer.keys[t];
}

void Copy(hob_ctx* ctx, const char* text, const char* toast) {
  if (hob_clipboard_set(ctx, text)) gui_notice(ctx, toast);
}

// Opens the statement of a table menu in a new draft; emptying and dropping run it next frame
// so that it goes through the ordinary run and write review.
void TemplateDraft(hob_ctx* ctx, gui_conn* c, int t, int which) {
  char sql[GUI_TEMPLATE_BYTES];
  const gui_catalog_table* tb = &c->explorer.tables[t];
  if (!gui_table_template(which, tb->schema, TableLabel(c, t), sql)) {
    gui_notice(ctx, "Table name too long for a generated statement; nothing was opened.");
    return;
  }
  if (!gui_draft_open_text(sql, "")) {
    gui_notice(ctx, "All 32 drafts are open. Close a draft to create another.");
    return;
  }
  if (which != 0) c->shell.deferred_command = GUI_COMMAND_RUN_QUERY + 1;
}

void TableMenu(hob_ctx* ctx, gui_conn* c, int t, int row) {
  if (!hob_context_menu(ctx, "table-menu")) return;
  hob_group_item_opts o{};
  o.disabled = !TableActionsAllowed(c);
  for (int view = 0; view < 2; ++view)
    if (hob_group_item(ctx, view ? "Open in Results 2" : "Open in Results", &o)) {
      // The menu may belong to a row other than the cursor's, so the cursor moves to the row that
      // was acted on.
      c->explorer.cursor = row;
      gui_open_table_in_view(ctx, t, view);
    }
  hob_menu_separator(ctx);
  if (hob_group_item(ctx, "Copy name", nullptr)) Copy(ctx, TableLabel(c, t), "Table name copied");
  if (hob_group_item(ctx, "SELECT in new draft", nullptr)) TemplateDraft(ctx, c, t, 0);
  hob_group_item_opts ex{};
  ex.disabled = !(TableActionsAllowed(c) && !c->busy);
  if (hob_group_item(ctx, "Export table...", &ex)) gui_export_table_open(ctx, t, 0);
  hob_menu_separator(ctx);
  if (!c->writing) hob_menu_label(ctx, "Turn on write mode to truncate or drop");
  hob_group_item_opts w{};
  w.danger = 1;
  // Emptying and dropping need an open database, no agent run, write mode and an idle connection,
  // all at once.
  w.disabled = !(TableActionsAllowed(c) && c->writing && !c->busy);
  if (hob_group_item(ctx, "Truncate table...", &w)) TemplateDraft(ctx, c, t, 1);
  if (hob_group_item(ctx, "Drop table...", &w)) TemplateDraft(ctx, c, t, 2);
  hob_context_menu_end(ctx);
}

void ColumnMenu(hob_ctx* ctx, gui_conn* c, int t, int col) {
  if (!hob_context_menu(ctx, "column-menu")) return;
  if (hob_group_item(ctx, "Copy column name", nullptr))
    Copy(ctx, c->explorer.tables[t].columns[col], "Column name copied");
  hob_group_item_opts o{};
  o.disabled = c->busy;
  if (hob_group_item(ctx, "Open in Columns view", &o)) gui_explorer_open_table(ctx, t, col);
  hob_context_menu_end(ctx);
}

void NameMenu(hob_ctx* ctx, const char* text) {
  if (!hob_context_menu(ctx, "object-menu")) return;
  if (hob_group_item(ctx, "Copy name", nullptr)) Copy(ctx, text, "Name copied");
  hob_context_menu_end(ctx);
}

// How one row is drawn, worked out by Look before any widget is placed. The text is a copy, but
// tip points into the list's status and is meant for the current frame. A plain row is a message
// without chevron, icon or menu.
struct RowLook {
  char text[600];
  const char* icon;
  int indent;
  bool chevron, open, plain;
  uint32_t color;
  const char* tip;
};

// Turns a flattened row into its text, icon and indent. Under a filter, schemas and groups are
// shown open whatever their flags say, and the flags stay as they are, so the user's own layout
// returns when the filter is cleared.
RowLook Look(const gui_conn* c, const gui_explorer_row& r) {
  const gui_explorer* e = &c->explorer;
  bool filtering = gui_explorer_filtering(c);
  RowLook k{};
  k.color = HOB_COL_TEXT;
  switch (r.kind) {
    case 0: {
      const gui_explorer_schema* s = &e->schemas[r.a];
      snprintf(k.text, sizeof(k.text), "%s", s->name);
      k.icon = kSchemaIcon;
      k.chevron = true;
      k.open = !s->collapsed || filtering;
      break;
    }
    case 3:
      k.indent = 6;
      if (r.b < 0) {
        snprintf(k.text, sizeof(k.text), "Tables & views (%d)", gui_explorer_schema_tables(r.a));
        k.icon = kGroupIcon;
        k.chevron = true;
        k.open = !e->schemas[r.a].tables_collapsed || filtering;
      } else {
        const gui_object_group_entry* g = &e->groups[r.b];
        const gui_object_kind_list* l = &e->lists[g->kind];
        // A failure is named even on a closed group, but loading is mentioned only where the group
        // is open and its rows are expected. An open group of 12 functions still being read shows
        // "Functions (12) - loading".
        const char* suffix = l->status[0]                 ? " - unavailable"
                             : !g->expanded && !filtering ? ""
                             : !l->loaded                 ? " - loading"
                                                          : "";
        snprintf(k.text, sizeof(k.text), "%s (%d%s)%s", kPlural[g->kind], g->count,
                 l->more ? ", first 1,000 listed" : "", suffix);
        k.icon = kKindIcons[g->kind];
        k.tip = l->status[0] ? l->status : nullptr;
        // Without a list that was read successfully there is nothing to unfold, so no chevron is
        // offered.
        k.chevron = l->loaded && !l->status[0];
        k.open = g->expanded || filtering;
      }
      break;
    case 1:
      snprintf(k.text, sizeof(k.text), "%s", TableLabel(c, r.a));
      k.icon = kTableIcon;
      k.indent = 10;
      k.chevron = true;
      k.open = e->tables[r.a].expanded;
      break;
    case 2: {
      const gui_catalog_table* t = &e->tables[r.a];
      k.indent = 26;
      // A column row's b is the column's index. Below zero it is a message: -1 while the columns
      // are being read, any other value when they could not be, with the driver's note if there is
      // one.
      if (r.b >= 0) {
        snprintf(k.text, sizeof(k.text), "%s", t->columns[r.b]);
        k.icon = kColumnIcon;
      } else {
        k.plain = true;
        snprintf(k.text, sizeof(k.text), "%s",
                 r.b == -1    ? "Loading columns..."
                 : t->note[0] ? t->note
                              : "Columns unavailable");
        k.color = r.b == -1 ? HOB_COL_TEXT_SECONDARY : HOB_COL_WARNING;
      }
      break;
    }
    default: {
      const gui_object_group_entry* g = &e->groups[r.a];
      snprintf(k.text, sizeof(k.text), "%s", e->lists[g->kind].names[r.b]);
      k.icon = kKindIcons[g->kind];
      k.indent = 14;
      break;
    }
  }
  return k;
}

// Takes on as 1 to open, 0 to close and -1 to flip. Schemas and table groups store the opposite, a
// collapsed flag, so opening writes 0 there; object groups and tables store expanded.
void Toggle(gui_conn* c, const gui_explorer_row& r, int on) {
  gui_explorer* e = &c->explorer;
  if (r.kind == 1) {
    gui_table_set_expanded(r.a, on < 0 ? !e->tables[r.a].expanded : on);
    return;
  }
  // Look draws schemas and groups open under a filter, so a change here would show no effect until
  // the filter is cleared. Tables are handled above, because they still open and close.
  if (gui_explorer_filtering(c)) return;
  if (r.kind == 0) {
    uint8_t& f = e->schemas[r.a].collapsed;
    f = on < 0 ? !f : !on;
  } else if (r.kind == 3 && r.b < 0) {
    uint8_t& f = e->schemas[r.a].tables_collapsed;
    f = on < 0 ? !f : !on;
  } else if (r.kind == 3) {
    uint8_t& f = e->groups[r.b].expanded;
    f = on < 0 ? !f : on;
  }
}

// A column row counts as its table; the other kinds give -1.
int SelectedTableOf(const gui_explorer_row& r) { return r.kind == 1 || r.kind == 2 ? r.a : -1; }

void FocusList(hob_ctx* ctx, gui_conn* c) {
  if (c->explorer.list_id) hob_set_focus(ctx, c->explorer.list_id);
}

// What a click or a chevron does to a row. Tables are browsed, columns open the Columns view,
// objects open their detail, and schemas and groups flip open or closed. Apart from the column
// case, focus goes back to the list so that the arrow keys carry on from there.
void Activate(hob_ctx* ctx, gui_conn* c, const gui_explorer_row& r) {
  switch (r.kind) {
    case 1:
      c->explorer_cursor = r.a;
      gui_command_run(ctx, GUI_COMMAND_BROWSE_TABLE);
      break;
    case 2:
      gui_explorer_open_table(ctx, r.a, r.b);
      return;
    case 4:
      gui_object_open_detail(r.a, r.b);
      break;
    default:
      Toggle(c, r, -1);
      // With no table under the cursor, a later browse command finds nothing to open instead of
      // using the table chosen before.
      c->explorer_cursor = -1;
      break;
  }
  gui_focus_panel(ctx, GUI_PANEL_EXPLORER);
  FocusList(ctx, c);
}

// Finds a row of this frame, or -1. A b of -99 matches any value; -1 cannot serve for that,
// because it is itself the mark of the "Tables & views" row.
int RowOf(const gui_explorer_row* rows, int n, int kind, int a, int b) {
  for (int i = 0; i < n; ++i)
    if (rows[i].kind == kind && rows[i].a == a && (b == -99 || rows[i].b == b)) return i;
  return -1;
}

// Keys of the focused list; returns the new cursor.
int ListKeys(hob_ctx* ctx, gui_conn* c, const gui_explorer_row* rows, int n, int cursor) {
  gui_explorer* e = &c->explorer;
  bool filtering = gui_explorer_filtering(c);
  if (hob_key_consume(ctx, HOB_KEY_SLASH, 0)) {
    gui_command_run(ctx, GUI_COMMAND_FILTER_TABLES);
    return cursor;
  }
  gui_object_detail_view* d = &e->detail;
  if (d->open) {
    // The buffer can still hold the previous object's definition while a new one is read, so
    // copying waits until the loaded object is the chosen one and has no error.
    bool shown = d->kind == d->loaded_kind && d->index == d->loaded_index && !d->error[0];
    if (shown && (hob_key_consume(ctx, GUI_KEY_LETTER('Y'), 0) ||
                  hob_key_consume(ctx, GUI_KEY_LETTER('C'), HOB_MOD_CTRL)))
      Copy(ctx, d->definition, "Definition copied");
    if (hob_key_consume(ctx, HOB_KEY_ESCAPE, 0)) d->open = 0;
  }
  // The keys above work on the detail pane and must be reached even when the tree has no rows.
  if (n <= 0) return cursor;
  int next = gui_list_key_nav(ctx, cursor, n);
  if (next >= 0) cursor = next;
  // The cursor must be a valid row here; gui_explorer_panel clamps it before calling.
  const gui_explorer_row r = rows[cursor];
  c->explorer_cursor = SelectedTableOf(r);
  bool right =
      hob_key_consume(ctx, HOB_KEY_RIGHT, 0) || hob_key_consume(ctx, GUI_KEY_LETTER('L'), 0);
  bool left = hob_key_consume(ctx, HOB_KEY_LEFT, 0) || hob_key_consume(ctx, GUI_KEY_LETTER('H'), 0);
  bool enter = !e->filter_took_enter && hob_key_consume(ctx, HOB_KEY_ENTER, 0);
  switch (r.kind) {
    case 0:
      if (enter) Toggle(c, r, -1);
      if (right) Toggle(c, r, 1);
      if (left) Toggle(c, r, 0);
      break;
    case 3: {
      bool collapsed = r.b < 0 ? e->schemas[r.a].tables_collapsed : !e->groups[r.b].expanded;
      // Left on a closed group, or on any group while a filter holds it open, steps out to the
      // schema row. On an open one it closes the group first, so a second press steps out.
      if (left && (collapsed || filtering)) return RowOf(rows, n, 0, r.a, -1);
      if (left) Toggle(c, r, 0);
      if (right) Toggle(c, r, 1);
      if (enter) Toggle(c, r, -1);
      break;
    }
    case 1:
      if (right) gui_table_set_expanded(r.a, 1);
      if (left) {
        if (e->tables[r.a].expanded) {
          gui_table_set_expanded(r.a, 0);
        } else {
          int s = e->table_schema[r.a];
          // Left on a closed table closes the whole "Tables & views" group and moves to its row.
          // That row stands above its tables, so its index still holds once they are gone from the
          // tree.
          if (!filtering) e->schemas[s].tables_collapsed = 1;
          int g = RowOf(rows, n, 3, s, -1);
          if (g >= 0) return g;
        }
      }
      if (enter) gui_command_run(ctx, GUI_COMMAND_BROWSE_TABLE);
      break;
    case 2:
      if (left) {
        // The columns are about to vanish, so the cursor goes to their table's row, which stands
        // above them and keeps its index.
        gui_table_set_expanded(r.a, 0);
        int t = RowOf(rows, n, 1, r.a, -99);
        if (t >= 0) return t;
      }
      if (enter) gui_explorer_open_table(ctx, r.a, r.b);
      break;
    default:
      if (enter || right) gui_object_open_detail(r.a, r.b);
      if (left) {
        int s = e->groups[r.a].schema_node;
        // Under a filter the group stays open and only the cursor moves to its row.
        if (!filtering) e->groups[r.a].expanded = 0;
        for (int i = 0; i < n; ++i)
          if (rows[i].kind == 3 && rows[i].a == s && rows[i].b == r.a) return i;
      }
      break;
  }
  return cursor;
}

// Draws one row: the chevron or its blank, then the item with its menu. The row index scopes the
// widget ids, as every row uses the same names inside. Each way out must close the row and pop the
// id.
void Row(hob_ctx* ctx, gui_conn* c, const gui_explorer_row& r, int i, bool selected) {
  RowLook k = Look(c, r);
  hob_push_id_int(ctx, i);
  hob_box_desc row{};
  row.width = {HOB_SIZE_GROW, 1};
  row.height = {HOB_SIZE_FIXED, kRowHeight};
  row.padding_left = static_cast<float>(k.indent) + 2;
  row.cross_align = HOB_ALIGN_CENTER;
  row.gap = 2;
  (void)hob_row_begin(ctx, &row);
  if (k.plain) {
    Colored(ctx, k.text, k.color);
    hob_close(ctx);
    hob_pop_id(ctx);
    return;
  }
  if (k.chevron) {
    hob_button_opts b{};
    b.variant = HOB_BUTTON_GHOST;
    b.size = HOB_BUTTON_SMALL;
    b.tooltip = r.kind == 1 ? "Expand / collapse columns (Right / Left)"
                            : "Expand / collapse (Right / Left)";
    if (hob_icon_button(ctx, k.open ? kOpen : kClosed, &b)) {
      c->explorer.cursor = i;
      // On a table the chevron only shows or hides the columns, while a click on its name browses
      // it. For the other rows with a chevron both do the same.
      if (r.kind == 1) {
        gui_table_set_expanded(r.a, !c->explorer.tables[r.a].expanded);
        FocusList(ctx, c);
      } else {
        Activate(ctx, c, r);
      }
    }
  } else {
    // Rows without a chevron get an empty box in its place, so that their icons start after the
    // same gap.
    hob_box_desc pad{};
    pad.width = {HOB_SIZE_FIXED, 28};
    (void)hob_box_begin(ctx, &pad);
    hob_close(ctx);
  }
  hob_nav_opts o{};
  o.icon = k.icon;
  o.selected = selected;
  o.group = "";
  // Group rows carry a generated heading rather than a catalog name, so the filter text is not
  // marked in them.
  bool highlight = r.kind != 3 && gui_explorer_filtering(c);
  if (highlight) (void)hob_highlight_push(ctx, c->explorer.filter);
  char label[620];
  snprintf(label, sizeof(label), "%s###tree-row", k.text);
  int clicked = hob_nav_item(ctx, label, &o);
  if (highlight) (void)hob_highlight_pop(ctx);
  if (k.tip) hob_tooltip(ctx, k.tip);
  if (clicked) {
    c->explorer.cursor = i;
    Activate(ctx, c, r);
  }
  if (r.kind == 1) TableMenu(ctx, c, r.a, i);
  if (r.kind == 2 && r.b >= 0) ColumnMenu(ctx, c, r.a, r.b);
  if (r.kind == 0 || r.kind == 4) NameMenu(ctx, k.text);
  hob_close(ctx);
  hob_pop_id(ctx);
}

void Header(hob_ctx* ctx, gui_conn* c) {
  hob_box_desc row{};
  row.width = {HOB_SIZE_GROW, 1};
  row.cross_align = HOB_ALIGN_CENTER;
  row.gap = 6;
  (void)hob_row_begin(ctx, &row);
  hob_dock_grip(ctx);
  hob_text_style t{};
  t.size = 13;
  t.font = HOB_FONT_MEDIUM;
  (void)hob_text_styled(ctx, "Explorer", &t);
  hob_spacer(ctx);
  if (Open(c)) {
    hob_button_opts b{};
    b.variant = HOB_BUTTON_GHOST;
    b.size = HOB_BUTTON_SMALL;
    b.disabled = !gui_command_enabled(GUI_COMMAND_RESYNC_CONNECTION);
    b.tooltip = gui_command_tooltip(
        GUI_COMMAND_RESYNC_CONNECTION,
        "Resync: reread tables and objects, then refresh cached views (Ctrl+Shift+R)");
    if (hob_icon_button(ctx, kResyncIcon, &b)) gui_command_run(ctx, GUI_COMMAND_RESYNC_CONNECTION);
  }
  gui_panel_header(ctx, GUI_PANEL_EXPLORER);
  hob_close(ctx);
}

// Shows one of three states: still reading, failed, or the properties, note and definition. It
// reads is still going on from the difference between the chosen and the loaded object, which
// keeps the previous object's text from appearing under the new title.
void Details(hob_ctx* ctx, gui_conn* c) {
  gui_object_detail_view* d = &c->explorer.detail;
  hob_box_desc col{};
  col.name = "object-details";
  col.width = {HOB_SIZE_GROW, 1};
  col.height = {HOB_SIZE_GROW, 1};
  col.gap = 6;
  col.padding = 8;
  (void)hob_column_begin(ctx, &col);
  hob_box_desc row{};
  row.width = {HOB_SIZE_GROW, 1};
  row.cross_align = HOB_ALIGN_CENTER;
  (void)hob_row_begin(ctx, &row);
  hob_chip_opts chip{};
  chip.size = 1;
  hob_chip(ctx, d->kind >= 0 && d->kind < GUI_OBJECT_KINDS ? kSingular[d->kind] : "", &chip);
  hob_spacer(ctx);
  gui_panel_zoom(ctx, GUI_PANEL_EXPLORER);
  hob_button_opts b{};
  b.size = HOB_BUTTON_SMALL;
  b.variant = HOB_BUTTON_GHOST;
  // The pane is drawn to its end in this frame even so, because the open containers must still be
  // closed; it is gone in the next one.
  if (hob_button(ctx, "Close details", &b)) d->open = 0;
  hob_close(ctx);
  hob_text_style title{};
  title.font = HOB_FONT_MEDIUM;
  title.size = 13;
  (void)hob_text_styled(ctx, d->title, &title);
  if (d->kind != d->loaded_kind || d->index != d->loaded_index) {
    Muted(ctx, "Reading catalog, read-only...");
  } else if (d->error[0]) {
    Colored(ctx, d->error, HOB_COL_WARNING);
  } else {
    for (int i = 0; i < d->property_count; ++i) {
      hob_box_desc pr{};
      pr.gap = 8;
      pr.width = {HOB_SIZE_GROW, 1};
      hob_push_id_int(ctx, i);
      (void)hob_row_begin(ctx, &pr);
      Colored(ctx, d->properties[i].name, HOB_COL_TEXT_SECONDARY);
      Colored(ctx, d->properties[i].value[0] ? d->properties[i].value : "(none)", HOB_COL_TEXT);
      hob_close(ctx);
      hob_pop_id(ctx);
    }
    if (d->note[0]) Muted(ctx, d->note);
    (void)hob_row_begin(ctx, &row);
    (void)hob_label(ctx, "Definition");
    hob_spacer(ctx);
    (void)hob_copy_button(ctx, "copy-object-definition", d->definition);
    hob_close(ctx);
    hob_editor_opts eo{};
    eo.read_only = 1;
    eo.language = "sql";
    eo.height = -1;
    (void)hob_editor(ctx, "object-definition", d->definition,
                     static_cast<int32_t>(sizeof(d->definition)), &eo);
  }
  hob_close(ctx);
}

// Opens the box that holds the tree and, behind its rows, the cursor row's marker, which glides
// to the row over 0.12 s. The marker's place is the row's place in the list less the list's
// scroll, so that scrolling moves it with the rows and only a cursor move animates.
void TreeStackBegin(hob_ctx* ctx, int cursor, int rows) {
  hob_box_desc d{};
  d.name = "tables-stack";
  d.width = {HOB_SIZE_GROW, 1};
  d.height = {HOB_SIZE_GROW, 1};
  (void)hob_box_begin(ctx, &d);
  auto* m = static_cast<gui_row_marker*>(hob_frame_alloc(ctx, sizeof(gui_row_marker)));
  // The box stays open even without a marker, so the caller's hob_close matches in either case.
  if (!m) return;
  *m = gui_row_marker{};
  if (cursor >= 0 && cursor < rows) {
    const auto* list = static_cast<const hob_scroll_state*>(
        hob_state(ctx, hob_id(ctx, "tables"), sizeof(hob_scroll_state)));
    const float at =
        hob_animate(ctx, hob_id(ctx, "tables-glide-row"), cursor * kRowHeight, 0.12f, 0);
    // With the cursor on row 10 and the list scrolled by 70, the marker stands at 350 - 70 = 280.
    // A negative scroll counts as 0.
    m->y = at - (list->y > 0 ? list->y : 0);
    m->h = kRowHeight;
    m->shown = 1;
  }
  if (hob_node* n = hob_node_at(ctx, hob_open_parent(ctx))) {
    n->render_fn = gui_row_marker_paint;
    n->render_data = m;
  }
}

// Scrolls the list, in its own id scope: to a revealed row, or the least amount that keeps the
// cursor row in view (its top at the top when above, its bottom at the bottom when below).
void ScrollList(hob_ctx* ctx, gui_explorer* e) {
  // A reveal wins over keeping the cursor in view, since its offset was already worked out from
  // the cursor's new row.
  if (e->reveal_y >= 0) {
    hob_scroll_set_y(ctx, "tables", e->reveal_y);
  } else if (e->keep_in_view) {
    auto* s = static_cast<hob_scroll_state*>(
        hob_state(ctx, hob_id(ctx, "tables"), sizeof(hob_scroll_state)));
    // With 300 of height in view and a scroll target of 100, row 12 spans 420 to 455 and ends
    // below 400, so the list moves to 155. A view height of 0 gives no lower edge to compare with,
    // and that side is skipped.
    float top = e->cursor * kRowHeight, bottom = top + kRowHeight;
    if (top < s->target_y)
      hob_scroll_set_y(ctx, "tables", top);
    else if (s->view_h > 0 && bottom > s->target_y + s->view_h)
      hob_scroll_set_y(ctx, "tables", bottom - s->view_h);
  }
  // Both wishes hold for one frame. Left set, they would pull the list back whenever the user
  // scrolls by hand.
  e->reveal_y = -1;
  e->keep_in_view = 0;
}

}  // namespace

// Builds the panel in an order that matters: schema nodes first, then the filter field, the
// visible rows, a pending reveal, the cursor's limits, the keys and last the drawing. Each step
// relies on the one before, as rows hold indexes into the nodes and keys act on rows.
void gui_explorer_panel(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c) return;
  gui_explorer* e = &c->explorer;
  if (e->changed) gui_explorer_rebuild_schemas(c);
  hob_box_desc col{};
  col.name = "explorer";
  col.width = {HOB_SIZE_GROW, 1};
  col.height = {HOB_SIZE_GROW, 1};
  col.gap = 6;
  col.padding = 8;
  (void)hob_column_begin(ctx, &col);
  Header(ctx, c);
  hob_text_field_opts fo{};
  fo.placeholder = "Filter (/)";
  e->filter_took_enter = 0;
  e->filter_id = hob_id(ctx, "tables-search");
  bool filter_focused = hob_focused_id(ctx) == e->filter_id;
  if (filter_focused && hob_key_pressed(ctx, HOB_KEY_ENTER, 0)) e->filter_took_enter = 1;
  fo.leaves_escape = 1;  // Esc leaves the filter after the text typed before it in the frame
  (void)hob_search_field(ctx, "tables-search", e->filter, static_cast<int32_t>(sizeof(e->filter)),
                         &fo);
  if (filter_focused && hob_key_consume(ctx, HOB_KEY_ESCAPE, 0)) FocusList(ctx, c);
  // A request to focus the filter names the first frame in which it may happen; it is served once
  // and then cleared to 0.
  if (e->focus_filter_frame && hob_frame_index(ctx) >= e->focus_filter_frame) {
    hob_set_focus(ctx, e->filter_id);
    e->focus_filter_frame = 0;
  }
  gui_explorer_counts counts{};
  const gui_explorer_row* rows = nullptr;
  // Comes after the search field, so that text typed in this frame already decides which rows are
  // listed.
  int n = gui_explorer_flatten(c, &rows, &counts);
  bool filtering = gui_explorer_filtering(c);
  // A reveal request: expand the way to the table first, place the cursor in the next frame.
  if (gui_explorer_reveal >= c->explorer_table_count) gui_explorer_reveal = -1;
  if (gui_explorer_reveal >= 0) {
    int t = gui_explorer_reveal;
    gui_explorer_schema* s = &e->schemas[e->table_schema[t]];
    // Opening the schema takes effect in the rows of the next frame, so the request is kept and a
    // redraw is asked for. Under a filter the flags do not matter and the row is looked up
    // directly.
    if (!filtering && (s->collapsed || s->tables_collapsed)) {
      s->collapsed = s->tables_collapsed = 0;
      hob_request_redraw(ctx);
    } else {
      int row = RowOf(rows, n, 1, t, -99);
      if (row >= 0) {
        e->cursor = row;
        // Leaves three rows visible above the table: row 10 scrolls to 350 - 105 = 245, and rows 0
        // to 3 scroll to the top.
        float y = row * kRowHeight - 3 * kRowHeight;
        e->reveal_y = y > 0 ? y : 0;
      }
      // Dropped even when no row was found, as when the filter hides the table, so that the
      // request does not linger.
      gui_explorer_reveal = -1;
    }
  }
  // An empty tree puts the cursor at -1, and the next line brings it back to 0 once there are
  // rows. The lookups below need it inside the list.
  if (e->cursor >= n) e->cursor = n - 1;
  if (e->cursor < 0 && n > 0) e->cursor = 0;
  uint32_t list_id = c->panel_key_id[GUI_PANEL_EXPLORER];
  e->list_id = list_id;
  int before = e->cursor;
  // The list acts on single letters such as H, L and Y, so it gets no keys while the filter has
  // the focus.
  if (list_id && hob_focused_id(ctx) == list_id && !filter_focused)
    e->cursor = ListKeys(ctx, c, rows, n, e->cursor);
  if (e->cursor != before) {
    // With the pane open, moving onto another object shows that object at once. On other rows the
    // pane keeps what it had.
    if (e->detail.open && e->cursor >= 0 && e->cursor < n && rows[e->cursor].kind == 4)
      gui_object_open_detail(rows[e->cursor].a, rows[e->cursor].b);
    e->keep_in_view = 1;
    hob_request_redraw(ctx);
  }
  char status[160];
  if (filtering) {
    if (e->group_count > 0)
      snprintf(status, sizeof(status), "%d of %d tables, %lld of %lld objects",
               counts.tables_matching, counts.tables,
               static_cast<long long>(counts.objects_matching),
               static_cast<long long>(counts.objects));
    else
      snprintf(status, sizeof(status), "%d of %d tables", counts.tables_matching, counts.tables);
    Muted(ctx, status);
  }
  if (e->status[0]) Muted(ctx, e->status);
  // Decided once for the frame: a key or the Close button may clear the open flag, but the split
  // begun here must also be ended here.
  bool details = e->detail.open && e->detail.kind >= 0;
  if (details) {
    hob_split_opts so{};
    so.vertical = 1;
    so.min1 = 100;
    so.min2 = 140;
    hob_split_begin(ctx, "explorer-details", &e->split_ratio, &so);
  }
  if (n == 0) {
    Muted(ctx,
          counts.tables > 0 || e->group_count > 0 ? "No matches."
          : Open(c)                               ? "No tables yet."
                                                  : "Not connected.",
          13);
  } else {
    int first = 0, end = 0;
    ScrollList(ctx, e);
    TreeStackBegin(ctx, e->cursor, n);
    hob_virtual_list_begin(ctx, "tables", n, kRowHeight, hob_size{HOB_SIZE_GROW, 1}, &first, &end);
    // Draws only the rows the virtual list asks for, with each row's index in the whole tree as
    // its id and cursor position.
    for (int i = first; i < end && i < n; ++i) Row(ctx, c, rows[i], i, i == e->cursor);
    hob_virtual_list_end(ctx);
    hob_close(ctx);
  }
  if (details) {
    hob_split_next(ctx);
    Details(ctx, c);
    hob_split_end(ctx);
  }
  hob_close(ctx);
}
