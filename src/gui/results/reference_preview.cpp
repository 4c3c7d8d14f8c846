// Following references out of a result: the row a key cell refers to, read into the popup
// "reference-preview" under the cell, the target table opened filtered to it, and the referenced
// table of a Keys-view row.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "gui/gui_results.h"
#include "gui/results/results.h"
#include "hob/views/hob_grid.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

constexpr const char* kInspectIcon = "\xee\x81\x8d";  // U+E04D
constexpr const char* kOpenIcon = "\xee\x82\xb9";     // U+E0B9

// Frees the arena before the memset, because the memset wipes the only pointers to it.
// catalog_index goes back to -1 rather than 0, since 0 is a valid index into the explorer's
// tables.
void ClearLookup(gui_reference_lookup* l) {
  gui_arena_free(&l->arena);
  memset(l, 0, sizeof(*l));
  l->catalog_index = -1;
}

// Null when the column is out of range or the result has no column details, so callers must test
// the result before reading the reference kind or target.
const gui_column_info* ColumnInfo(const gui_conn* c, int column) {
  const gui_results* r = &c->results;
  if (column < 0 || column >= r->cols || !r->store.infos) return nullptr;
  return &r->store.infos[column];
}

// True when the lookup was started from this cell of the result now shown. It compares the data
// row, not the row on screen, so after a sort the popup stays with the row it was opened for. A
// new dataset or another loaded view makes the lookup match no cell.
bool Belongs(const gui_conn* c, int data_row, int column) {
  const gui_reference_lookup* l = &c->lookup;
  return l->active && l->dataset == c->results.dataset_id && l->view == c->shell.loaded_view &&
         l->row == data_row && l->column == column;
}

// Finds the reference recorded for the row under the cursor. The targets count only for the
// dataset they were recorded for and only in view 3. The last test rejects both rows without a
// target, whose table is -1, and indexes beyond the current catalog.
const gui_key_target* KeyTarget(const gui_conn* c) {
  const gui_results* r = &c->results;
  if (!c->key_targets || c->key_dataset != r->dataset_id || r->view != 3) return nullptr;
  int row = r->cur_row;
  if (row < 0 || row >= GUI_KEY_TARGETS) return nullptr;
  const gui_key_target* k = &c->key_targets[row];
  return k->table >= 0 && k->table < c->explorer_table_count ? k : nullptr;
}

// Draws the popup for the current state of the lookup: reading, failed, matched or no match. It
// only reads the lookup; gui_reference_start, gui_reference_preview and gui_reference_field fill
// it. Nothing is drawn unless the popup is open, which gui_reference_cell sees to.
void Popup(hob_ctx* ctx, gui_conn* c, uint32_t anchor) {
  gui_reference_lookup* l = &c->lookup;
  hob_popup_opts po{};
  po.anchor = anchor;
  po.width = 440;
  po.padding = 14;
  if (!hob_popup_begin(ctx, "reference-preview", &po)) return;
  hob_box_desc row{};
  row.width = {HOB_SIZE_GROW, 1};
  row.cross_align = HOB_ALIGN_CENTER;
  (void)hob_row_begin(ctx, &row);
  (void)hob_label(ctx, "Referenced row");
  hob_spacer(ctx);
  hob_chip_opts chip{};
  chip.size = 1;
  chip.tone = l->guessed ? 3 : 0;
  hob_chip(ctx, l->guessed ? "Guess / no foreign key" : "Foreign key", &chip);
  hob_close(ctx);
  hob_text_style t{};
  t.font = HOB_FONT_MEDIUM;
  (void)hob_text_styled(ctx, l->title, &t);
  if (l->note[0]) {
    hob_text_style n{};
    n.size = 12;
    n.color = HOB_TOKEN(l->guessed ? HOB_COL_WARNING : HOB_COL_TEXT_SECONDARY);
    (void)hob_text_styled(ctx, l->note, &n);
  }
  // This test has to come first: while a lookup runs, error and matches are still zero from
  // ClearLookup, and the last branch would report that no row matches.
  if (l->reading) {
    (void)hob_row_begin(ctx, &row);
    (void)hob_label_muted(ctx, "Reading at most 2 rows, read-only...");
    hob_spacer(ctx);
    hob_button_opts b{};
    b.size = HOB_BUTTON_SMALL;
    if (hob_button(ctx, "Cancel lookup", &b)) gui_post_action(GUI_ACTION_CANCEL_REQUEST);
    hob_close(ctx);
  } else if (l->error[0]) {
    hob_alert_opts a{};
    a.kind = 4;
    a.body = l->error;
    (void)hob_alert(ctx, "Lookup failed", &a);
  } else if (l->matches > 0) {
    if (l->matches > 1) {
      hob_text_style w{};
      w.size = 12;
      w.color = HOB_TOKEN(HOB_COL_WARNING);
      (void)hob_text_styled(
          ctx, "Several rows match; showing the first. A guessed column need not be unique.", &w);
    }
    hob_scroll_opts so{};
    so.name = "reference-fields";
    so.height = {HOB_SIZE_FIT, 0};
    so.gap = 4;
    (void)hob_scroll_begin(ctx, &so);
    for (int i = 0; i < l->fields; ++i) {
      // Each field pushes its index as an id, so the widgets of two fields stay distinct even when
      // their names and values are equal.
      hob_push_id_int(ctx, i);
      hob_box_desc fr{};
      fr.gap = 8;
      fr.width = {HOB_SIZE_GROW, 1};
      (void)hob_row_begin(ctx, &fr);
      hob_text_style nm{};
      nm.width = {HOB_SIZE_FIXED, 130};
      nm.color = HOB_TOKEN(HOB_COL_TEXT_SECONDARY);
      (void)hob_text_styled(ctx, l->names[i], &nm);
      // The flag, not the text, decides what is shown: an empty string is drawn as an empty label
      // and a NULL as a chip.
      if (l->not_null[i]) {
        (void)hob_label(ctx, l->values[i]);
      } else {
        hob_chip_opts nc{};
        nc.tone = 3;
        nc.size = 1;
        hob_chip(ctx, "NULL", &nc);
      }
      hob_close(ctx);
      hob_pop_id(ctx);
    }
    hob_scroll_end(ctx);
  } else {
    hob_alert_opts a{};
    a.kind = 3;
    a.body = l->guessed ? "No row has this id. The guess may name the wrong table."
                        : "The key points at no visible row: a dangling value, or a row hidden by "
                          "privileges.";
    (void)hob_alert(ctx, "No matching row", &a);
  }
  // catalog_index stays -1 until gui_reference_preview has searched the catalog, so without this
  // test a running lookup would claim that its table is missing there.
  if (!l->reading) {
    if (l->catalog_index < 0) {
      (void)hob_label_muted(ctx, "The target table is not in the loaded catalog.");
    } else {
      char label[240];
      // The precision keeps the label within the buffer: 5 characters of "Open ", at most 200 of
      // the key and 9 of " filtered" make 214, plus the NUL.
      snprintf(label, sizeof(label), "Open %.200s filtered", c->explorer.keys[l->catalog_index]);
      hob_button_opts b{};
      b.size = HOB_BUTTON_SMALL;
      b.leading_icon = kOpenIcon;
      b.disabled = !gui_command_enabled(GUI_COMMAND_OPEN_INSPECTED_ROW);
      if (hob_button(ctx, label, &b)) gui_command_run(ctx, GUI_COMMAND_OPEN_INSPECTED_ROW);
    }
  }
  hob_popup_end(ctx);
}

}  // namespace

// Records which table and column a row of the Keys view refers to, for KeyTarget to read later.
// The dataset id of the results must already be set when this is called, as the targets are tied
// to it. Rows outside the fixed array are ignored.
void gui_reference_set(int row, int table, const char* column) {
  gui_conn* c = g_gui.target;
  if (!c || row < 0 || row >= GUI_KEY_TARGETS) return;
  // The first call for a new dataset clears every entry, so that no row keeps a target from the
  // previous one. The array itself is allocated once and reused.
  if (!c->key_targets || c->key_dataset != c->results.dataset_id) {
    if (!c->key_targets) {
      c->key_targets =
          static_cast<gui_key_target*>(malloc(sizeof(gui_key_target) * GUI_KEY_TARGETS));
      if (!c->key_targets) abort();
    }
    for (int i = 0; i < GUI_KEY_TARGETS; ++i) {
      // -1 marks a row without a target; 0 would name the first table of the catalog.
      c->key_targets[i].table = -1;
      c->key_targets[i].column[0] = 0;
    }
    c->key_dataset = c->results.dataset_id;
  }
  c->key_targets[row].table = table;
  gui_copy_text(c->key_targets[row].column, sizeof(c->key_targets[row].column), column);
}

// Releases the lookup and the key targets. With key_targets null, KeyTarget finds nothing and a
// later gui_reference_set allocates the array again.
void gui_reference_free(gui_conn* c) {
  ClearLookup(&c->lookup);
  free(c->key_targets);
  c->key_targets = nullptr;
}

// Takes the answer of a lookup. It must come before the gui_reference_field calls, because it
// sizes the arrays they write to. Negative counts are treated as 0.
void gui_reference_preview(const char* title, const char* note, const char* table, const char* sql,
                           const char* error, int guessed, int matches, int fields) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_reference_lookup* l = &c->lookup;
  // An answer is dropped when no lookup is waiting for it or when the dataset or view has changed
  // since the start, so a late answer can't fill a popup that belongs to another result.
  if (!l->reading || l->dataset != c->results.dataset_id || l->view != c->shell.loaded_view) return;
  l->reading = 0;
  l->guessed = guessed ? 1 : 0;
  l->matches = matches < 0 ? 0 : matches;
  l->fields = fields < 0 ? 0 : fields;
  if (l->fields > 0) {
    // The reset invalidates the names and values of an earlier answer; all three arrays are then
    // taken anew from the same arena.
    gui_arena_reset(&l->arena);
    l->names = static_cast<const char**>(
        gui_arena_array(&l->arena, static_cast<size_t>(l->fields), sizeof(const char*)));
    l->values = static_cast<const char**>(
        gui_arena_array(&l->arena, static_cast<size_t>(l->fields), sizeof(const char*)));
    l->not_null = static_cast<int32_t*>(
        gui_arena_array(&l->arena, static_cast<size_t>(l->fields), sizeof(int32_t)));
    // Every field starts as an empty string, so Popup can draw a field even if its
    // gui_reference_field call never comes.
    for (int i = 0; i < l->fields; ++i) l->names[i] = l->values[i] = "";
  } else {
    gui_arena_free(&l->arena);
    l->names = l->values = nullptr;
    l->not_null = nullptr;
  }
  // An empty title keeps the one gui_reference_start built from the column and its target.
  if (title && *title) gui_copy_text(l->title, sizeof(l->title), title);
  gui_copy_text(l->note, sizeof(l->note), note);
  gui_copy_text(l->table, sizeof(l->table), table);
  gui_copy_text(l->sql, sizeof(l->sql), sql);
  gui_copy_text(l->error, sizeof(l->error), error);
  // Looks the table up by its exact key. The index stays -1 when the table is null or not in the
  // catalog, and Popup then shows a note in place of the open button.
  l->catalog_index = -1;
  for (int i = 0; i < c->explorer_table_count; ++i)
    if (table && strcmp(c->explorer.keys[i], table) == 0) l->catalog_index = i;
}

// Stores one field of the row announced by gui_reference_preview. Name and value are copied into
// the lookup's arena, so they live until the next answer or ClearLookup. An index beyond the
// announced count is ignored.
void gui_reference_field(int i, const char* name, const char* value, int not_null) {
  gui_conn* c = g_gui.target;
  if (!c || i < 0 || i >= c->lookup.fields || !c->lookup.names) return;
  gui_reference_lookup* l = &c->lookup;
  l->names[i] = gui_arena_copy(&l->arena, name);
  l->values[i] = gui_arena_copy(&l->arena, value);
  l->not_null[i] = not_null ? 1 : 0;
}

// Kind 1 is a declared foreign key and kind 2 a guessed one, as gui_column_reference stores them;
// other columns are not references.
int gui_reference_column(const gui_conn* c, int column) {
  const gui_column_info* info = ColumnInfo(c, column);
  return info && (info->reference_kind == 1 || info->reference_kind == 2);
}

// The Keys-view command depends on the cursor row alone. Any other id passed here is judged by the
// lookup: it must be finished, without error, still belong to the loaded view and have its table
// in the catalog. The number of matches plays no part.
bool gui_reference_command_enabled(const gui_conn* c, int id) {
  if (id == GUI_COMMAND_OPEN_REFERENCED_TABLE) return KeyTarget(c) != nullptr;
  const gui_reference_lookup* l = &c->lookup;
  return l->active && l->view == c->shell.loaded_view && !l->reading && !l->error[0] &&
         l->catalog_index >= 0 && l->catalog_index < c->explorer_table_count;
}

// Starts a lookup for the cell under the cursor, so the caller sets cur_row and cur_col first. It
// drops the previous lookup, records what Belongs compares later, and posts the action that reads
// the row. The answer arrives through gui_reference_preview.
void gui_reference_start(gui_conn* c) {
  gui_results* r = &c->results;
  const gui_column_info* info = ColumnInfo(c, r->cur_col);
  if (!info) return;
  ClearLookup(&c->lookup);
  gui_reference_lookup* l = &c->lookup;
  // open_request asks gui_reference_cell to open the popup when it next draws this cell; reading
  // lets gui_reference_preview accept the answer.
  l->active = l->reading = l->open_request = 1;
  l->view = c->shell.loaded_view;
  l->dataset = r->dataset_id;
  l->row = gui_grid_data_row(c, r->cur_row);
  l->column = r->cur_col;
  l->guessed = info->reference_kind == 2;
  snprintf(l->title, sizeof(l->title), "%.120s \xe2\x86\x92 %.300s", r->col_names[r->cur_col],
           info->reference_target);
  gui_post_action(GUI_ACTION_INSPECT_REFERENCE);
}

// Opens the lookup's table filtered to the row it read.
void gui_reference_open_filtered(hob_ctx* ctx, gui_conn* c) {
  const gui_reference_lookup* l = &c->lookup;
  int table = l->catalog_index;
  // A negative tab means none could be opened; returning here leaves the explorer, the results and
  // the pending action as they were.
  int tab = gui_table_tab_open(ctx, table);
  if (tab < 0) return;
  gui_tab_slot* t = &c->tabs[tab];
  if (!t->title[0]) gui_copy_text(t->title, sizeof(t->title), c->explorer.keys[table]);
  // The lookup's SQL becomes both the tab's filter text and the applied filter, so the tab shows
  // the same condition that its read uses.
  gui_copy_text(t->where, sizeof(t->where), l->sql);
  gui_copy_text(t->applied_where, sizeof(t->applied_where), l->sql);
  // sort_col counts from 1 in a tab slot, so 0 means no sort column. Sort, page and view start
  // over because the old ones belonged to the tab's previous content.
  t->sort_col = t->sort_desc = 0;
  t->page = 0;
  t->table_view = 0;
  // The new filter makes the data of all the tab's views out of date, so none may count as loaded.
  memset(t->extra.loaded, 0, sizeof(t->extra.loaded));
  c->explorer_cursor = table;
  gui_activate_tab(ctx, tab);
  c->results.catalog_table = table;
  gui_copy_text(c->results.table, sizeof(c->results.table), t->title);
  // The table's name and index are set before the action is posted, so that they are in place when
  // it is handled.
  gui_copy_text(c->action_text, sizeof(c->action_text), c->explorer.keys[table]);
  c->action_table = table;
  gui_post_action(GUI_ACTION_BROWSE_TABLE);
}

// Opens the table a Keys-view row refers to, with the cursor on the referenced column.
void gui_reference_open_key(hob_ctx* ctx, gui_conn* c) {
  const gui_key_target* k = KeyTarget(c);
  if (!k) return;
  int table = k->table;
  // k points into c->key_targets, so the table and column are copied out before the browse command
  // runs and can change the connection's state.
  char column[256];
  gui_copy_text(column, sizeof(column), k->column);
  c->explorer.filter[0] = 0;
  c->explorer_cursor = table;
  gui_command_run(ctx, GUI_COMMAND_BROWSE_TABLE);
  gui_copy_text(c->results.store.select_column, sizeof(c->results.store.select_column), column);
  int tab = c->active_tab;
  // The command may not have ended on a tab of this table, for instance when no tab was opened.
  // Going on would switch the view of an unrelated tab.
  if (tab < 1 || tab > GUI_TABLE_TABS || c->tabs[tab].index != table) return;
  c->tabs[tab].table_view = 0;
  c->results.view = 0;
  c->action_table = table;
  gui_copy_text(c->action_text, sizeof(c->action_text), c->explorer.keys[table]);
  // When view 0 of the tab is already loaded, activating the tab is enough; otherwise its rows
  // have to be read first.
  if (c->tabs[tab].extra.loaded[0])
    gui_activate_tab(ctx, tab);
  else
    gui_post_action(GUI_ACTION_BROWSE_TABLE);
}

// Draws a reference cell: its text, the inspect button, and the popup if the lookup belongs to
// this cell. It also carries the lookup from click to close, as it starts it, opens the popup once
// and ends it when the popup is gone.
void gui_reference_cell(hob_ctx* ctx, int visible_row, int column, const gui_cell* cell) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c || !cell) return;
  hob_grid_cell(ctx);
  // Makes one id from row and column: row 2, column 5 gives 2053. The ids are distinct as long as
  // columns stay below 1024.
  hob_push_id_int(ctx, visible_row * 1024 + column);
  hob_box_desc row{};
  row.name = "reference-cell";
  row.width = {HOB_SIZE_GROW, 1};
  row.cross_align = HOB_ALIGN_CENTER;
  row.gap = 4;
  uint32_t id = hob_row_begin(ctx, &row);
  hob_text_style t{};
  t.line_height = 1.3f;
  t.no_wrap = 1;
  t.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, gui_clip_display(ctx, cell->text ? cell->text : ""), &t);
  const gui_results* r = &c->results;
  int data_row = gui_grid_data_row(c, visible_row);
  hob_prev_rect pr = hob_rect_of(ctx, id);
  hob_vec2 m = hob_mouse_pos(ctx);
  // The right and bottom edges are left out, so a pointer on the border between two cells hovers
  // only one of them.
  bool hovered = m.x >= pr.rect.x && m.y >= pr.rect.y && m.x < pr.rect.x + pr.rect.w &&
                 m.y < pr.rect.y + pr.rect.h;
  bool selected = r->cur_row == visible_row && r->cur_col == column;
  bool mine = Belongs(c, data_row, column);
  // The button shows only on the hovered or selected cell and on the one that owns the lookup. A
  // truncated cell gets none, since it doesn't hold the whole key value.
  if ((hovered || selected || mine) && !cell->truncated) {
    const gui_column_info* info = ColumnInfo(c, column);
    char tip[300];
    snprintf(tip, sizeof(tip), "%s %.200s",
             info && info->reference_kind == 2 ? "Guess (no foreign key): inspect" : "Inspect",
             info ? info->reference_target : "");
    hob_button_opts b{};
    b.variant = 4;
    b.size = HOB_BUTTON_SMALL;
    b.shortcut = "i";
    b.tooltip = tip;
    b.disabled = c->busy;
    if (hob_icon_button(ctx, kInspectIcon, &b)) {
      // The command works on the cursor cell, so the cursor moves here before it runs. The anchors
      // are set to -1 to drop a range selection.
      c->results.cur_row = visible_row;
      c->results.cur_col = column;
      c->results.anchor_row = c->results.anchor_col = -1;
      gui_command_run(ctx, GUI_COMMAND_INSPECT_REFERENCED_ROW);
      // The click may just have made this cell the owner; testing again lets the popup open in the
      // same pass.
      mine = Belongs(c, data_row, column);
    }
  }
  // The request is used up on opening. Otherwise the popup would reopen on each draw after the
  // user closed it.
  if (mine && c->lookup.open_request) {
    hob_popup_open(ctx, "reference-preview");
    c->lookup.open_request = 0;
  }
  if (mine) Popup(ctx, c, id);
  // Once the popup is closed the lookup ends and the cell stops counting as its owner. A lookup
  // still being read is left active until its answer is in.
  if (mine && !c->lookup.open_request && !c->lookup.reading &&
      !hob_popup_is_open(ctx, "reference-preview"))
    c->lookup.active = 0;
  hob_close(ctx);
  hob_pop_id(ctx);
}
