// What the driver reads from and pushes into the drafts: the active text and caret, the row
// limit, the dialect, the error mark and the answers of the SQL file dialog.
#include <stdio.h>
#include <string.h>
#include "gui/conn_record.h"

namespace {

// Null without a target connection; the getters below then answer with an empty text or 0.
gui_draft_block* Block() { return g_gui.target ? &g_gui.target->drafts : nullptr; }

// The draft slot behind a result tab key: 0 for tab 0, 1..31 for tabs 9..39, else -1.
int SlotOfTab(int tab) {
  // Reverse of TabKey in the draft store: key 12 is slot 4, and keys 1 to 8 belong to no draft.
  if (tab == 0) return 0;
  if (tab >= 9 && tab < 9 + GUI_DRAFTS - 1) return tab - 8;
  return -1;
}

}  // namespace

// Never null, but borrowed: the pointer goes stale when the draft grows, is closed or is switched
// away from.
const char* gui_query(void) {
  gui_draft_block* b = Block();
  return b && b->text ? b->text : "";
}

int gui_query_tab(void) {
  gui_conn* c = g_gui.target;
  if (!c) return 0;
  return c->current_draft == 0 ? 0 : 8 + c->current_draft;
}

void gui_query_limit(int limit) {
  if (gui_draft_block* b = Block()) b->row_limit = limit;
}

int gui_editor_cursor(void) {
  gui_draft_block* b = Block();
  return b ? b->editor.caret : 0;
}

int gui_editor_anchor(void) {
  gui_draft_block* b = Block();
  return b ? b->editor.anchor : 0;
}

// A null or unknown engine gives 0. The result is also stored on the target, when there is one.
int gui_sql_dialect(const char* engine) {
  int d = 0;
  if (engine && strcmp(engine, "postgres") == 0) d = 1;
  if (engine && strcmp(engine, "mysql") == 0) d = 2;
  if (engine && strcmp(engine, "sqlserver") == 0) d = 3;
  // The engine class follows the dialect: 1..3 are the server engines that can switch
  // database, 2 warns about MyISAM and 3 takes SQL Server's rules.
  if (g_gui.target) g_gui.target->dialect = g_gui.target->engine_class = d;
  return d;
}

// start and at are 1-based byte positions in the draft. In "x; selct 1" the statement has start 4,
// and an error at 4 is marked at offset 3.
void gui_sql_error_at(int tab, const char* statement, int start, int at) {
  gui_conn* c = g_gui.target;
  int slot = SlotOfTab(tab);
  if (!c || slot < 0 || !c->drafts.rec[slot].open) return;
  gui_draft_block* b = &c->drafts;
  // The draft's old mark goes first, so it is cleared even when the new position is refused below.
  if (b->mark.serial == b->serial[slot]) memset(&b->mark, 0, sizeof(b->mark));
  const char* text = b->rec[slot].query;
  if (!statement || !text || start < 1 || at < start) return;
  size_t length = strlen(text), n = strlen(statement);
  size_t from = static_cast<size_t>(start) - 1;
  // The statement must still stand where it was run from. Testing from first keeps the subtraction
  // from wrapping, and testing n keeps memcmp inside the text.
  if (from > length || n > length - from || memcmp(text + from, statement, n) != 0) return;
  if (static_cast<size_t>(at - start) > n) return;
  // Marks by serial, not slot, so a new draft in a reused slot does not inherit the mark.
  b->mark.serial = b->serial[slot];
  b->mark.position = at - 1;
  b->mark.length = static_cast<int32_t>(length);
  // An error in a background draft is marked without taking the focus.
  b->mark.place_caret = slot == c->current_draft;
  if (b->mark.place_caret) c->focus_request = GUI_PANEL_SQL;
}

bool gui_draft_error_range(gui_conn* c, int* start, int* end) {
  *start = *end = -1;
  gui_draft_block* b = &c->drafts;
  const gui_draft_record* d = gui_draft_active(c);
  if (!d || b->mark.serial == 0 || b->mark.serial != b->serial[c->current_draft]) return false;
  int length = gui_draft_active_length(c, d);
  if (length != b->mark.length) {
    memset(&b->mark, 0, sizeof(b->mark));
    return false;
  }
  // The range covers the identifier from the mark on, "selct" being 0 to 5. Another character such
  // as ")" gives one byte, and a line break or the text's end an empty range.
  int p = b->mark.position, e = p;
  while (e < length && gui_ident_char(static_cast<unsigned char>(d->query[e]))) ++e;
  if (e == p && p < length && d->query[p] != '\n') e = p + 1;
  *start = p;
  *end = e;
  return true;
}

void gui_draft_edited(gui_conn* c) {
  gui_draft_touch();
  gui_draft_block* b = &c->drafts;
  // An edit that keeps the length would pass the length test in gui_draft_error_range, so the mark
  // is dropped here. gui_draft_touch works on g_gui.target, so c must be the target.
  if (b->mark.serial != 0 && b->mark.serial == b->serial[c->current_draft])
    memset(&b->mark, 0, sizeof(b->mark));
}

void gui_sql_file_result(const char* text, const char* path, const char* error, int saved) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_draft_block* b = &c->drafts;
  gui_copy_text(b->file_message, sizeof(b->file_message), error);
  if (error && *error) {
    // After an error, replacing a file must be allowed anew.
    b->file_overwrite = 0;
    if (saved) c->modal[GUI_MODAL_SQL_FILE] = 1;  // stays open for another try
    return;
  }
  if (saved) {
    if (gui_draft_record* d = gui_draft_active(c)) {
      gui_copy_text(d->path, sizeof(d->path), path);
      d->dirty = 0;
    }
  } else if (!gui_draft_open_text(text, path)) {
    snprintf(b->file_message, sizeof(b->file_message), "%d drafts are open. Close one first.",
             GUI_DRAFTS);
    return;
  }
  c->modal[GUI_MODAL_SQL_FILE] = 0;
  c->focus_request = GUI_PANEL_SQL;
}

int gui_sql_overwrite(void) {
  gui_draft_block* b = Block();
  return b ? b->file_overwrite : 0;
}

const char* gui_sql_path(void) {
  gui_draft_block* b = Block();
  return b ? b->file_path : "";
}

// Toasts are stored by code that has no ctx, then shown here once.
void gui_draft_flush_toast(hob_ctx* ctx, gui_conn* c) {
  if (!ctx || !c || !c->drafts.toast[0]) return;
  gui_notice(ctx, c->drafts.toast);
  c->drafts.toast[0] = 0;
}
