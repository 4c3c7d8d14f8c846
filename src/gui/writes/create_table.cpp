// The "Create table" dialog: one process-wide form of a new table that the driver turns into a
// CREATE TABLE preview while the user types, kept between openings until committed or discarded.
#include <string.h>

#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_structure.h"
#include "gui/writes/structure_draft.h"
#include "hob/editor/hob_editor.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

constexpr int kColumns = 64;

struct CreateColumn {
  char name[128], type[128], def[256];
  uint8_t not_null, primary_key, auto_increment;
};

// All bytes zero is the valid empty form, so clearing it is a plain memset. The widgets write
// straight into these buffers and set changed; the dialog turns changed into a preview action, and
// gui_create_table_sql stores the resulting text in sql and error. seen records that the dialog
// was open when last drawn, so the focus is handed back once.
struct CreateTable {
  uint8_t open, changed, seen;
  char schema[128], name[128];
  int32_t count;
  CreateColumn cols[kColumns];
  char sql[65536];
  char error[1024];
};

CreateTable g_ct;

bool HasSchema(int dialect) { return dialect == 1 || dialect == 3; }

// The open state lives both here and in the connection's modal flags, and this keeps the two in
// step. The dialog reads a set form flag with a cleared modal flag as a close from outside, so
// setting only one of them would shut the form on the next draw.
void SetOpen(gui_conn* c, bool open) {
  g_ct.open = open;
  if (c) c->modal[GUI_MODAL_CREATE_TABLE] = open;
}

}  // namespace

// Schema text typed for one dialect stays in the form when the target changes to a dialect without
// a schema field, so it is hidden here instead of being erased.
const char* gui_create_table_schema(void) {
  gui_conn* c = g_gui.target;
  return c && HasSchema(c->dialect) ? g_ct.schema : "";
}
const char* gui_create_table_name(void) { return g_ct.name; }
int gui_create_table_column_count(void) { return g_ct.count; }
int gui_create_table_open(void) { return g_ct.open; }
const char* gui_create_table_error(void) { return g_ct.error; }

// An index outside the current columns, or an unknown selector, yields an empty string and never
// null. The pointer leads into the live form, so its text changes with later typing or a column
// removal.
const char* gui_create_table_column_text(int column, int which) {
  if (column < 0 || column >= g_ct.count) return "";
  const CreateColumn& k = g_ct.cols[column];
  return which == 0 ? k.name : which == 1 ? k.type : which == 2 ? k.def : "";
}

int gui_create_table_column_flag(int column, int which) {
  if (column < 0 || column >= g_ct.count) return 0;
  const CreateColumn& k = g_ct.cols[column];
  return which == 0 ? k.not_null : which == 1 ? k.primary_key : which == 2 ? k.auto_increment : 0;
}

// Both texts are replaced on every call, so passing null for the error clears the message of an
// earlier failed preview.
void gui_create_table_sql(const char* sql, const char* error) {
  gui_copy_text(g_ct.sql, sizeof(g_ct.sql), sql ? sql : "");
  gui_copy_text(g_ct.error, sizeof(g_ct.error), error ? error : "");
}

void gui_create_table_clear(void) { memset(&g_ct, 0, sizeof(g_ct)); }

// Only the error is replaced: the columns and the last preview stay for correction. A failure that
// arrives after the dialog has closed is dropped.
void gui_create_table_fail(const char* message) {
  if (g_ct.open) gui_copy_text(g_ct.error, sizeof(g_ct.error), message ? message : "");
}

// Does nothing unless the dialog is open, so a draft kept behind a closed dialog survives the
// call.
void gui_create_table_finish(void) {
  if (!g_ct.open) return;
  uint8_t seen = g_ct.seen;
  gui_create_table_clear();
  g_ct.seen = seen;  // the focus still goes back when the dialog is gone
  SetOpen(g_gui.target, false);
}

// A column count above zero means a draft exists, and it is kept. Its preview is still requested
// again, because the target's dialect may differ from the one the old text was made for. With no
// columns the form is seeded with one key column named id.
void gui_create_table_start(gui_conn* c) {
  SetOpen(c, true);
  g_ct.error[0] = 0;
  if (g_ct.count > 0) {
    g_ct.changed = 1;
    return;
  }
  CreateColumn* k = &g_ct.cols[0];
  memset(k, 0, sizeof(*k));
  gui_copy_text(k->name, sizeof(k->name), "id");
  gui_copy_text(k->type, sizeof(k->type), c && c->dialect == 0 ? "INTEGER" : "BIGINT");
  k->not_null = k->primary_key = k->auto_increment = 1;
  g_ct.count = 1;
  g_ct.changed = 1;
}

namespace {

hob_text_field_opts Field(const char* label, const char* placeholder, float width) {
  hob_text_field_opts o{};
  o.label = label;
  o.placeholder = placeholder;
  o.size = 1;
  // A width of 0 makes the field grow into the space left in its row; any positive width is fixed.
  o.width = width > 0 ? hob_size{HOB_SIZE_FIXED, width} : hob_size{HOB_SIZE_GROW, 1};
  return o;
}

bool Edited(uint32_t flags) { return (flags & HOB_TEXT_CHANGED) != 0; }

// Leaves the row open, so each caller has to end it with hob_close.
void Row(hob_ctx* ctx, float gap) {
  hob_box_desc d{};
  d.gap = gap;
  d.cross_align = HOB_ALIGN_CENTER;
  d.width = {HOB_SIZE_GROW, 1};
  (void)hob_row_begin(ctx, &d);
}

void WritingNotice(hob_ctx* ctx, gui_conn* c) {
  // Returning before the row is opened keeps the begin and close calls balanced.
  if (c->writing) return;
  Row(ctx, 8);
  (void)hob_icon(ctx, "\xEE\x86\x93", 14, HOB_TOKEN(HOB_COL_WARNING));
  gui_warning_text(ctx,
                   c->write.production ? "Read-only. Close, switch to Writing in the toolbar, and "
                                         "reopen; the draft is kept."
                                       : "Read-only: turn on Writing to commit.",
                   13);
  if (!c->write.production) {
    hob_button_opts o{};
    o.size = HOB_BUTTON_SMALL;
    o.disabled = !gui_command_enabled(GUI_COMMAND_TOGGLE_WRITE_MODE);
    if (hob_button(ctx, "Turn on Writing", &o)) gui_command_run(ctx, GUI_COMMAND_TOGGLE_WRITE_MODE);
  }
  hob_close(ctx);
}

const char* NewColumnType(int dialect) {
  return dialect == 2 ? "VARCHAR(255)" : dialect == 3 ? "NVARCHAR(255)" : "TEXT";
}

void ColumnRows(hob_ctx* ctx, float window_h) {
  hob_box_desc area{};
  area.name = "create-tbl-cols";
  area.scroll_y = 1;
  area.gap = 4;
  area.width = {HOB_SIZE_GROW, 1};
  // The list gets a fixed height by window size and scrolls inside it, so many columns cannot push
  // the preview and footer away. A window 700 high gets 150.
  area.height = {HOB_SIZE_FIXED, window_h < 680 ? 96.0f : window_h < 760 ? 150.0f : 210.0f};
  (void)hob_column_begin(ctx, &area);
  int remove = -1;
  for (int i = 0; i < g_ct.count; ++i) {
    CreateColumn* k = &g_ct.cols[i];
    // Every row uses the same widget names, so the row index is pushed to keep their identities
    // apart.
    hob_push_id_int(ctx, i);
    Row(ctx, 6);
    hob_text_field_opts name = Field(nullptr, "column_name", 150);
    // The flag is or-ed in, so an unchanged field cannot erase a change noted by an earlier one.
    g_ct.changed |= Edited(hob_text_field(ctx, "col-name", k->name, sizeof(k->name), &name));
    hob_text_field_opts type = Field(nullptr, "TEXT / INTEGER", 130);
    g_ct.changed |= Edited(hob_text_field(ctx, "col-type", k->type, sizeof(k->type), &type));
    hob_text_field_opts def = Field(nullptr, "Default (optional)", 0);
    g_ct.changed |= Edited(hob_text_field(ctx, "col-def", k->def, sizeof(k->def), &def));
    static const char* const kFlags[3] = {"NN", "PK", "AI"};
    static const char* const kTips[3] = {"NOT NULL", "PRIMARY KEY", "Auto-increment / Identity"};
    uint8_t* flags[3] = {&k->not_null, &k->primary_key, &k->auto_increment};
    for (int f = 0; f < 3; ++f) {
      if (hob_checkbox(ctx, kFlags[f], flags[f], nullptr)) g_ct.changed = 1;
      hob_tooltip(ctx, kTips[f]);
    }
    hob_button_opts rm{};
    rm.variant = HOB_BUTTON_GHOST;
    rm.size = HOB_BUTTON_SMALL;
    rm.tooltip = "Remove column";
    // The last column cannot be removed. A count of zero would also make gui_create_table_start
    // take the form for an empty one and seed it again.
    rm.disabled = g_ct.count <= 1;
    if (hob_icon_button(ctx, "\xEE\x86\xB2", &rm)) remove = i;
    hob_close(ctx);
    hob_pop_id(ctx);
  }
  hob_close(ctx);
  // Removed after the rows are drawn, so no row's widgets change identity mid-frame.
  if (remove >= 0 && g_ct.count > 1) {
    // Closes the gap by moving the later columns down. With 4 columns and remove at 1, 4 - 1 - 1 =
    // 2 entries move, and the old slot 3 keeps stale bytes beyond the count.
    memmove(&g_ct.cols[remove], &g_ct.cols[remove + 1],
            sizeof(g_ct.cols[0]) * static_cast<size_t>(g_ct.count - remove - 1));
    --g_ct.count;
    g_ct.changed = 1;
  }
}

void Preview(hob_ctx* ctx, float window_h) {
  gui_muted_text(ctx, "Generated SQL preview", 13);
  hob_box_desc area{};
  area.name = "create-tbl-sql-scroll";
  area.scroll_y = 1;
  area.width = {HOB_SIZE_GROW, 1};
  area.height = {HOB_SIZE_FIXED, window_h >= 680 ? 130.0f : 84.0f};
  (void)hob_column_begin(ctx, &area);
  if (g_ct.sql[0]) {
    hob_editor_opts e{};
    e.read_only = 1;
    e.language = "sql";
    e.height = -1;
    (void)hob_editor(ctx, "create-tbl-sql", g_ct.sql, sizeof(g_ct.sql), &e);
  } else {
    gui_muted_text(ctx, "Enter a table name and columns to preview generated SQL.", 13);
  }
  hob_close(ctx);
}

// Footer buttons; true when the dialog closes.
bool Footer(hob_ctx* ctx, gui_conn* c) {
  bool closed = false;
  hob_modal_footer(ctx);
  if (g_ct.count > 1 || g_ct.name[0]) {
    hob_button_opts d{};
    d.variant = HOB_BUTTON_GHOST;
    d.tooltip = "Start over with an empty table";
    if (hob_button(ctx, "Discard##create-tbl", &d)) {
      // Clearing also wipes seen and the open flag. seen is put back by hand, and
      // gui_create_table_start reopens the form with its seeded column.
      uint8_t seen = g_ct.seen;
      gui_create_table_clear();
      g_ct.seen = seen;
      gui_create_table_start(c);
    }
  }
  hob_button_opts cl{};
  cl.tooltip = "Create table reopens with this draft";
  if (hob_button(ctx, "Close##create-tbl", &cl)) closed = true;
  hob_button_opts go{};
  go.variant = HOB_BUTTON_PRIMARY;
  // A commit needs write mode, an idle connection, a table name and at least one column.
  go.disabled = !c->writing || c->busy || !g_ct.name[0] || g_ct.count < 1;
  if (hob_button(ctx, "Review & commit", &go)) {
    // Dropping the change mark prevents a preview request from following once the commit action
    // has been taken.
    g_ct.changed = 0;
    c->action = GUI_ACTION_CREATE_TABLE;  // stored directly
  }
  hob_modal_footer_end(ctx);
  return closed;
}

}  // namespace

void gui_create_table_dialog(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  if (g_ct.open && !c->modal[GUI_MODAL_CREATE_TABLE]) g_ct.open = 0;  // closed from outside
  if (!g_ct.open) {
    // Runs on the first draw after closing, whichever way the dialog was closed; seen is then
    // reset so that later frames leave the focus alone.
    if (g_ct.seen && c->return_focus) hob_set_focus(ctx, c->return_focus);
    g_ct.seen = 0;
    return;
  }
  g_ct.seen = 1;
  float window_h = hob_viewport_size(ctx).y;
  hob_modal_opts o{};
  o.width = 820;
  o.description =
      "Design a new table visually and review the generated CREATE TABLE DDL before committing.";
  uint8_t open = 1;
  if (hob_modal(ctx, "Create table", &open, &o)) {
    WritingNotice(ctx, c);
    Row(ctx, 10);
    if (HasSchema(c->dialect)) {
      hob_text_field_opts s = Field("Schema (optional)", c->dialect == 1 ? "public" : "dbo", 180);
      g_ct.changed |=
          Edited(hob_text_field(ctx, "create-tbl-schema", g_ct.schema, sizeof(g_ct.schema), &s));
    }
    hob_text_field_opts n = Field("Table name", "e.g. orders", 0);
    g_ct.changed |=
        Edited(hob_text_field(ctx, "create-tbl-name", g_ct.name, sizeof(g_ct.name), &n));
    hob_close(ctx);
    Row(ctx, 8);
    gui_muted_text(ctx, "Columns", 14);
    gui_muted_text(ctx, "NN = Not Null, PK = Primary Key, AI = Auto-increment", 12);
    hob_spacer(ctx);
    hob_button_opts add{};
    add.size = HOB_BUTTON_SMALL;
    add.disabled = g_ct.count >= kColumns;
    if (hob_button(ctx, "+ Add column", &add) && g_ct.count < kColumns) {
      // The slot may still hold a column removed earlier, so it is zeroed before its type is
      // filled in.
      CreateColumn* k = &g_ct.cols[g_ct.count++];
      memset(k, 0, sizeof(*k));
      gui_copy_text(k->type, sizeof(k->type), NewColumnType(c->dialect));
      g_ct.changed = 1;
    }
    hob_close(ctx);
    ColumnRows(ctx, window_h);
    if (g_ct.error[0]) {
      hob_alert_opts a{};
      a.kind = 4;
      a.body = g_ct.error;
      (void)hob_alert(ctx, "CREATE TABLE draft", &a);
    }
    Preview(ctx, window_h);
    if (Footer(ctx, c)) open = 0;
    hob_modal_end(ctx);
  }
  if (!open) SetOpen(c, false);
  // A changed form asks for a new preview once nothing else is pending.
  if (g_ct.open && g_ct.changed && c->action == 0) {
    // The mark is cleared only when the request is really stored. Typing while another action is
    // pending leaves it set, so several keystrokes end in one later preview of the newest text.
    g_ct.changed = 0;
    c->action = GUI_ACTION_PREVIEW_CREATE_TABLE;  // stored directly
  }
}
