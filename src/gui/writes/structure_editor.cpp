// The structure bar above a table tab's Columns view and the editor that replaces the column list
// while the tab holds the structure draft.
#include <stdio.h>
#include <string.h>

#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_drafts.h"
#include "gui/gui_structure.h"
#include "hob/editor/hob_editor.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Draws the target connection's structure draft and turns typing and clicks into edits of it.
// Fields and checkboxes write straight into the draft's rows, and the row code then raises
// changed, which gui_structure_take_plan later hands out. gui_structure_bar serves a pending open
// request, then shows the state and the buttons; gui_structure_editor draws the rows only while
// the active tab holds the draft. Removing a row waits until its list has been drawn.
constexpr const char* kIconDrop = "\xEE\x86\x8E";  // trash
constexpr const char* kIconKeep = "\xEE\x8A\xA1";  // undo
constexpr const char* kIconRemove = "\xEE\x86\xB2";
constexpr const char* kIconArrow = "\xEE\x81\x89";

bool ColumnsView(const gui_conn* c) {
  return gui_is_table_tab(c->active_tab) && c->results.view == 1;
}

// A width of zero or less makes the text grow to fill the row instead of taking a fixed size.
void Text(hob_ctx* ctx, const char* text, float size, uint32_t color, float width) {
  hob_text_style s{};
  s.size = size;
  s.color = color;
  s.width = width > 0 ? hob_size{HOB_SIZE_FIXED, width} : hob_size{HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, text, &s);
}

// Why "Review & commit" cannot run, or null when it can.
const char* ReviewBlock(const gui_conn* c) {
  // The read-only reason is tested first, so it is the one shown when a transaction is open as
  // well.
  if (!c->writing) return "Read-only: switch to Writing to commit. The draft is kept.";
  if (c->tx_open)
    return "Commit or roll back the open transaction first; structure changes commit on their "
           "own.";
  return nullptr;
}

// A request waits while the connection is busy. Once it is idle the request is used up even if it
// does not match the active tab, so it cannot open an editor later by surprise.
void OpenRequest(gui_conn* c) {
  int request = gui_structure_pending_request();
  if (request < 0 || c->busy) return;
  // The test for an existing draft matters because gui_structure_open clears whatever draft there
  // is.
  if (request == c->active_tab && ColumnsView(c) && !c->structure.tab) gui_structure_open();
  gui_structure_request(-1);
}

// The first three states exclude each other. The bar sets done only when no draft exists, so that
// chip does not appear beside a draft chip.
void Chips(hob_ctx* ctx, const gui_conn* c, bool here, bool elsewhere, bool done) {
  const gui_structure_draft* s = &c->structure;
  hob_chip_opts o{};
  o.icon = "\xEE\x87\xB9";
  if (here && s->loading) {
    hob_chip(ctx, "Loading columns and indexes...", &o);
  } else if (here) {
    int n = gui_structure_changes(c);
    char text[64];
    if (n > 0)
      snprintf(text, sizeof(text), "Structure draft: %d change%s", n, n == 1 ? "" : "s");
    else
      snprintf(text, sizeof(text), "Structure draft: no changes");
    o.tone = n > 0 ? 3 : 0;
    hob_chip(ctx, text, &o);
  } else if (elsewhere) {
    o.tone = 3;
    hob_chip(ctx, "Structure draft open in another table tab", &o);
  }
  if (done) {
    hob_chip_opts d{};
    d.tone = 2;
    d.icon = "\xEE\x88\xA6";
    hob_chip(ctx, s->done_message, &d);
  }
}

// Without a draft on this tab the only button is Edit structure; the others act on the loaded
// draft and stay hidden until loading ends.
void Buttons(hob_ctx* ctx, gui_conn* c, bool here, bool elsewhere) {
  gui_structure_draft* s = &c->structure;
  if (!here) {
    const char* tip = c->dialect == 3
                          ? "Not available for SQL Server yet; write ALTER TABLE statements in "
                            "the SQL scratchpad"
                      : elsewhere ? "Commit or discard the structure draft of the other table first"
                                  : "Collect column and index changes as a draft; nothing runs "
                                    "until Review & commit";
    // Disabled while another tab holds a draft, since opening here would wipe that one.
    hob_button_opts o = gui_small_button(HOB_BUTTON_SECONDARY, "\xEE\x87\xB9", tip,
                                         c->dialect == 3 || c->busy || elsewhere);
    if (hob_button(ctx, "Edit structure", &o)) gui_structure_open();
    return;
  }
  if (s->loading) return;
  hob_button_opts col =
      gui_small_button(HOB_BUTTON_GHOST, "\xEE\x84\xBD", "Add a column to the draft",
                       s->columns >= GUI_STRUCTURE_COLUMNS);
  if (hob_button(ctx, "Column", &col)) gui_structure_add_column();
  hob_button_opts idx =
      gui_small_button(HOB_BUTTON_GHOST, "\xEE\x84\xBD", "Add an index to the draft",
                       s->indexes >= GUI_STRUCTURE_INDEXES);
  if (hob_button(ctx, "Index", &idx)) gui_structure_add_index();
  hob_button_opts discard = gui_small_button(
      HOB_BUTTON_GHOST, kIconDrop, "Close the structure editor; nothing was written", c->busy);
  if (hob_button(ctx, "Discard draft", &discard)) {
    gui_structure_discard();
    // The draft is gone now, so the review button must not be worked out from it in this frame.
    return;
  }
  const char* block = ReviewBlock(c);
  // Only an SQL generation error blocks the review. A failed apply sets error but not sql_error,
  // so the same draft can be submitted again.
  bool can = !block && !c->busy && gui_structure_changes(c) > 0 && !s->sql_error;
  hob_button_opts review =
      gui_small_button(HOB_BUTTON_PRIMARY, nullptr,
                       block ? block : "Show the exact statements in the write confirmation", !can);
  if (hob_button(ctx, "Review & commit", &review)) gui_post_action(GUI_ACTION_REVIEW_STRUCTURE);
}

}  // namespace

void gui_structure_bar(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  // Runs before the view check, so a request is used up in other views too, and before the tab
  // tests below, so a draft opened here shows its loading chip in the same frame.
  OpenRequest(c);
  gui_structure_draft* s = &c->structure;
  if (s->review && !c->write.review_open) s->review = 0;  // the review closed without approving
  if (!ColumnsView(c)) return;
  // Tab 0 means no draft, so it must not count as a match.
  bool here = s->tab && s->tab == c->active_tab;
  bool elsewhere = s->tab && !here;
  bool done = !s->tab && s->done_message[0] && s->done_tab == c->active_tab;
  // A load that opened no draft leaves its error on the tab that asked, until the next open,
  // discard or reset.
  bool refused = !s->tab && s->error[0] && s->done_tab == c->active_tab;
  hob_box_desc d{};
  d.gap = 8;
  d.wrap = 1;
  d.cross_align = HOB_ALIGN_CENTER;
  d.width = {HOB_SIZE_GROW, 1};
  (void)hob_row_begin(ctx, &d);
  Chips(ctx, c, here, elsewhere, done);
  hob_spacer(ctx);
  Buttons(ctx, c, here, elsewhere);
  hob_close(ctx);
  if (refused) {
    hob_alert_opts a{};
    a.kind = 4;
    a.body = s->error;
    (void)hob_alert(ctx, "Cannot edit this table's structure", &a);
  }
  // The remaining messages belong to the draft itself, so tabs without it stop here.
  if (!here) return;
  if (s->error[0]) Text(ctx, s->error, 12, HOB_TOKEN(HOB_COL_DANGER), 0);
  if (s->loading) return;
  if (!c->writing)
    gui_warning_text(ctx, "Read-only: switch to Writing to commit. The draft is kept.", 12);
  else if (c->tx_open)
    gui_warning_text(ctx, "Commit or roll back the open transaction first. The draft is kept.", 12);
}

namespace {

hob_text_field_opts Field(const char* placeholder, float width, bool disabled) {
  hob_text_field_opts o{};
  o.placeholder = placeholder;
  o.size = 1;
  o.disabled = disabled;
  o.width = width > 0 ? hob_size{HOB_SIZE_FIXED, width} : hob_size{HOB_SIZE_GROW, 1};
  return o;
}

// Opens a row that the caller has to end with hob_close; Cell works the same way and nests inside
// it.
void RowBegin(hob_ctx* ctx) {
  hob_box_desc d{};
  d.gap = 6;
  d.cross_align = HOB_ALIGN_CENTER;
  d.width = {HOB_SIZE_GROW, 1};
  (void)hob_row_begin(ctx, &d);
}

// The fixed width keeps the checkboxes aligned whatever space they need themselves.
void Cell(hob_ctx* ctx, float width) {
  hob_box_desc d{};
  d.width = {HOB_SIZE_FIXED, width};
  (void)hob_row_begin(ctx, &d);
}

void Header(hob_ctx* ctx) {
  RowBegin(ctx);
  uint32_t muted = HOB_TOKEN(HOB_COL_TEXT_SECONDARY);
  Text(ctx, "Column", 12, muted, 170);
  Text(ctx, "Type", 12, muted, 160);
  // An empty text holds the 100 units that ColumnRow gives to its NOT NULL cell, so the default
  // heading starts where the default fields do.
  Text(ctx, "", 12, muted, 100);
  Text(ctx, "Default (SQL expression)", 12, muted, 0);
  hob_close(ctx);
}

// Edits go directly into row i. A request to remove the row is only reported through remove,
// because shifting the array here would disturb the caller's loop.
void ColumnRow(hob_ctx* ctx, gui_conn* c, int i, int* remove) {
  gui_structure_draft* s = &c->structure;
  gui_structure_column_row* r = &s->col[i];
  // A dropped row is locked until it is kept again, matching gui_structure_edit_column.
  bool locked = r->note[0] || r->drop;
  // The field names repeat on every row, so the row number is needed to tell the widgets apart.
  hob_push_id_int(ctx, i);
  RowBegin(ctx);
  bool changed = false;
  hob_text_field_opts name = Field(nullptr, 170, locked);
  // The |= form always evaluates its right side, so every later widget is still drawn after one
  // reports a change.
  changed |= (hob_text_field(ctx, "name", r->name, sizeof(r->name), &name) & HOB_TEXT_CHANGED) != 0;
  hob_text_field_opts type = Field(nullptr, 160, locked);
  changed |= (hob_text_field(ctx, "type", r->type, sizeof(r->type), &type) & HOB_TEXT_CHANGED) != 0;
  Cell(ctx, 100);
  hob_toggle_opts t{};
  t.disabled = locked;
  changed |= hob_checkbox(ctx, "NOT NULL", &r->not_null, &t) != 0;
  hob_close(ctx);
  hob_text_field_opts def = Field("none", 0, locked);
  changed |= (hob_text_field(ctx, "default", r->def, sizeof(r->def), &def) & HOB_TEXT_CHANGED) != 0;
  // Worked out after the fields, so an edit made in this frame already shows in the status.
  bool row_changed = gui_structure_row_changed(c, i) != 0;
  const char* status = "";
  uint32_t color = HOB_TOKEN(HOB_COL_TEXT_SECONDARY);
  // The order decides what is shown: a note hides everything else, and an edited or dropped key
  // column reads Changed or Drop instead of Primary key.
  if (r->note[0]) {
    status = r->note;
  } else if (r->primary_key && !row_changed) {
    status = "Primary key";
  } else if (r->drop) {
    status = "Drop";
    color = HOB_TOKEN(HOB_COL_DANGER);
  } else if (r->source < 0) {
    status = "New";
    color = HOB_TOKEN(HOB_COL_SUCCESS);
  } else if (row_changed) {
    status = "Changed";
    color = HOB_TOKEN(HOB_COL_WARNING);
  }
  Text(ctx, status, 12, color, 90);
  const char* tip = r->drop         ? "Keep this column"
                    : r->source < 0 ? "Remove this new column"
                                    : "Drop this column and its data";
  hob_button_opts b = gui_small_button(HOB_BUTTON_GHOST, nullptr, tip, r->note[0] != 0);
  // The button removes a new row and flips drop on a loaded one, which makes a second click undo
  // the first.
  if (hob_icon_button(ctx, r->drop ? kIconKeep : r->source < 0 ? kIconRemove : kIconDrop, &b)) {
    if (r->source < 0)
      *remove = i;
    else
      r->drop = !r->drop;
    changed = true;
  }
  hob_close(ctx);
  hob_pop_id(ctx);
  // The flag is only raised here; clearing it would lose a change that gui_structure_take_plan has
  // not handed out yet.
  if (changed) s->changed = 1;
}

void IndexRow(hob_ctx* ctx, gui_conn* c, int i, int* remove) {
  gui_structure_draft* s = &c->structure;
  gui_structure_index_row* r = &s->idx[i];
  // A loaded index is read-only apart from its drop button. Changing one means dropping it and
  // adding a new index.
  bool fixed = r->source >= 0;
  // The offset keeps index rows apart from column rows: columns use 0 to 399, and the first index
  // uses 100000.
  hob_push_id_int(ctx, 100000 + i);
  RowBegin(ctx);
  bool changed = false;
  hob_text_field_opts name = Field(nullptr, 170, fixed);
  changed |=
      (hob_text_field(ctx, "index-name", r->name, sizeof(r->name), &name) & HOB_TEXT_CHANGED) != 0;
  hob_text_field_opts cols = Field("Columns, comma-separated", 0, fixed);
  changed |= (hob_text_field(ctx, "index-columns", r->columns, sizeof(r->columns), &cols) &
              HOB_TEXT_CHANGED) != 0;
  Cell(ctx, 110);
  hob_toggle_opts t{};
  t.disabled = fixed;
  changed |= hob_checkbox(ctx, "Unique", &r->unique, &t) != 0;
  hob_close(ctx);
  const char* status = r->note[0] ? r->note : r->drop ? "Drop" : r->source < 0 ? "New" : "";
  // An untouched loaded index also gets the success colour, but its status is empty and nothing
  // shows.
  uint32_t color = r->note[0] ? HOB_TOKEN(HOB_COL_TEXT_SECONDARY)
                   : r->drop  ? HOB_TOKEN(HOB_COL_DANGER)
                              : HOB_TOKEN(HOB_COL_SUCCESS);
  Text(ctx, status, 12, color, 90);
  const char* tip = r->note[0]      ? "Backs a key or constraint; change it with hand-written "
                                      "ALTER TABLE"
                    : r->source < 0 ? "Remove this new index"
                    : r->drop       ? "Keep this index"
                                    : "Drop this index";
  hob_button_opts b = gui_small_button(HOB_BUTTON_GHOST, nullptr, tip, r->note[0] != 0);
  if (hob_icon_button(ctx, r->drop ? kIconKeep : r->source < 0 ? kIconRemove : kIconDrop, &b)) {
    if (r->source < 0)
      *remove = i;
    else
      r->drop = !r->drop;
    changed = true;
  }
  hob_close(ctx);
  hob_pop_id(ctx);
  if (changed) s->changed = 1;
}

// A number outside 0 to 3 falls back to the first name, which keeps the array access in range.
const char* DialectName(int dialect) {
  static const char* const kNames[4] = {"SQLite", "PostgreSQL", "MySQL / MariaDB", "SQL Server"};
  return kNames[dialect >= 0 && dialect < 4 ? dialect : 0];
}

void GeneratedSql(hob_ctx* ctx, gui_conn* c) {
  gui_structure_draft* s = &c->structure;
  RowBegin(ctx);
  char title[64];
  snprintf(title, sizeof(title), "Generated SQL for %s", DialectName(c->dialect));
  Text(ctx, title, 13, HOB_TOKEN(HOB_COL_TEXT), 0);
  if (s->sql[0]) {
    (void)hob_copy_button(ctx, "structure-sql-copy", s->sql);
    hob_button_opts o =
        gui_small_button(HOB_BUTTON_GHOST, nullptr,
                         "Edit or run these statements yourself; the structure draft stays", false);
    // The && means the text is opened only on a click, and the toast appears only when that open
    // fails.
    if (hob_button(ctx, "Open in draft", &o) && !gui_draft_open_text(s->sql, ""))
      hob_toast(ctx, "All 32 drafts are open. Close one first.", nullptr);
  }
  hob_close(ctx);
  // The size passed below must belong to the buffer chosen: 28 bytes here with the terminator, or
  // the whole of s->sql.
  static char empty[] = "-- No changes in the draft.";
  hob_editor_opts e{};
  e.read_only = 1;
  e.language = "sql";
  e.height = 160;
  (void)hob_editor(ctx, "structure-sql", s->sql[0] ? s->sql : empty,
                   s->sql[0] ? sizeof(s->sql) : sizeof(empty), &e);
}

}  // namespace

void gui_structure_editor(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  // ColumnsView guarantees a table tab, and the second test makes sure it is the tab that owns the
  // draft.
  if (!c || !ColumnsView(c) || c->structure.tab != c->active_tab) return;
  gui_structure_draft* s = &c->structure;
  if (s->loading) {
    gui_muted_text(ctx, "Loading the table's columns and indexes...", 13);
    return;
  }
  hob_box_desc area{};
  area.name = "structure-editor";
  area.scroll_y = 1;
  area.gap = 4;
  area.width = {HOB_SIZE_GROW, 1};
  area.height = {HOB_SIZE_GROW, 1};
  (void)hob_column_begin(ctx, &area);
  if (s->note[0]) Text(ctx, s->note, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY), 0);
  Header(ctx);
  int remove = -1;
  for (int i = 0; i < s->columns; ++i) ColumnRow(ctx, c, i, &remove);
  // Done after the loop, since the removal moves later rows down and lowers the count; inside it,
  // the row after the removed one would be skipped for a frame.
  if (remove >= 0) gui_structure_remove(0, remove);
  Text(ctx, "Indexes", 14, HOB_TOKEN(HOB_COL_TEXT), 0);
  if (s->indexes == 0) gui_muted_text(ctx, "No indexes. Add one with + Index.", 12);
  // Reset, or the number of a removed column would be applied to the index list.
  remove = -1;
  for (int i = 0; i < s->indexes; ++i) IndexRow(ctx, c, i, &remove);
  if (remove >= 0) gui_structure_remove(1, remove);
  GeneratedSql(ctx, c);
  hob_close(ctx);
}
