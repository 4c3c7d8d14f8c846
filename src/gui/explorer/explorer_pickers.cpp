// The connection tab's two pickers: "Switch database" over the server's database list, and the
// go-to-table palette over the catalog tables, which opens the pick and reveals it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/explorer/explorer.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Listing limits: gui_database_add drops names past the 500th, and a name keeps at most 255 bytes
// plus its terminator.
constexpr int kDatabases = 500;
constexpr int kName = 256;
constexpr int kLabel = 320;
constexpr const char* kTableIcon = "\xee\x83\xa9";  // U+E0E9

// One instance serves all connections, so opening the dialog again discards the previous listing.
// The filter, the pick and the error live here because the dialog is rebuilt on each call and has
// no storage of its own.
struct SwitchState {
  uint8_t loading;
  int count;
  char names[kDatabases][kName];
  char current[kName];
  char error[512];
  char filter[128];
  char picked[kName];
  uint8_t focus_filter;  // the filter takes the keyboard when the dialog opens
};
SwitchState g_switch;

// Palette entries of the go-to-table list; grown, never shrunk.
struct GotoEntries {
  hob_palette_item* items = nullptr;
  char (*labels)[kLabel] = nullptr;
  int cap = 0;
};
GotoEntries g_goto;

// Both arrays share one capacity, so they must grow together. The 256 spare entries avoid a
// reallocation for each added table: a request for 300 allocates 556. Either allocation failing
// aborts, so callers never see a partial growth.
void GrowGoto(int n) {
  if (n <= g_goto.cap) return;
  int cap = n + 256;
  void* items = realloc(g_goto.items, sizeof(hob_palette_item) * static_cast<size_t>(cap));
  void* labels = realloc(g_goto.labels, sizeof(char[kLabel]) * static_cast<size_t>(cap));
  if (!items || !labels) abort();
  g_goto.items = static_cast<hob_palette_item*>(items);
  g_goto.labels = static_cast<char(*)[kLabel]>(labels);
  g_goto.cap = cap;
}

void DatabaseList(hob_ctx* ctx, gui_conn* c) {
  hob_scroll_opts so{};
  so.name = "switch-db-list";
  so.height = {HOB_SIZE_FIXED, 280};
  so.gap = 4;
  (void)hob_scroll_begin(ctx, &so);
  // The scroll region is already open here, so this early return has to close it as well.
  if (g_switch.loading) {
    (void)hob_label_muted(ctx, "Loading databases...");
    hob_scroll_end(ctx);
    return;
  }
  int scores[kDatabases], order[kDatabases];
  for (int i = 0; i < g_switch.count; ++i)
    scores[i] = hob_fuzzy_match(g_switch.names[i], g_switch.filter);
  // Only n entries of order are used below, and each is an index into names, not a position on
  // screen.
  int n = gui_sort_indices(ctx, scores, g_switch.count, order);
  (void)hob_highlight_push(ctx, g_switch.filter);
  for (int k = 0; k < n; ++k) {
    const char* name = g_switch.names[order[k]];
    char text[300];
    // A full 255-byte name plus " (current)" is 265 characters, which fits in text.
    snprintf(text, sizeof(text), strcmp(name, g_switch.current) == 0 ? "%s (current)" : "%s", name);
    char label[320];
    // The suffix uses the index in names rather than the row position k, so a database keeps its
    // label when the filter reorders the list.
    snprintf(label, sizeof(label), "%s##db%d", text, order[k]);
    hob_button_opts b{};
    b.fill_width = 1;
    b.variant = strcmp(name, g_switch.picked) == 0 ? HOB_BUTTON_PRIMARY : HOB_BUTTON_GHOST;
    // A click only records the pick. Nothing reconnects until the Switch button in the dialog is
    // pressed.
    if (hob_button(ctx, label, &b)) gui_copy_text(g_switch.picked, sizeof(g_switch.picked), name);
  }
  (void)hob_highlight_pop(ctx);
  if (n == 0)
    (void)hob_label_muted(ctx,
                          g_switch.count > 0 ? "No matching databases." : "No databases found.");
  hob_scroll_end(ctx);
  (void)c;
}

}  // namespace

// Resets the shared state and requests a new listing. The results come back through
// gui_databases_reset, then one gui_database_add per name; until the reset, the dialog shows the
// loading text.
void gui_switch_database_open(hob_ctx* ctx, gui_conn* c) {
  g_switch.count = 0;
  g_switch.loading = 1;
  g_switch.filter[0] = g_switch.picked[0] = g_switch.error[0] = 0;
  g_switch.focus_filter = 1;
  gui_copy_text(g_switch.current, sizeof(g_switch.current), c->database);
  // Remember the focused widget before the dialog takes the keyboard. With a null context this is
  // 0, which the dialog treats as nothing to restore.
  c->return_focus = ctx ? hob_focused_id(ctx) : 0;
  c->modal[GUI_MODAL_SWITCH_DB] = 1;
  gui_post_action(GUI_ACTION_LIST_DATABASES);
}

// Starts a fresh listing and ends the loading state, so it must come before the gui_database_add
// calls: calling it afterwards would empty the list. It also drops any pick made from the old
// names.
void gui_databases_reset(const char* current, const char* error) {
  g_switch.loading = 0;
  g_switch.count = 0;
  gui_copy_text(g_switch.current, sizeof(g_switch.current), current);
  gui_copy_text(g_switch.error, sizeof(g_switch.error), error);
  g_switch.picked[0] = 0;
}

void gui_database_add(const char* name) {
  if (!name || !*name || g_switch.count >= kDatabases) return;
  gui_copy_text(g_switch.names[g_switch.count++], kName, name);
}

// Empty until a row is clicked. The pick outlives the dialog's closing, so the switch action can
// still read it.
const char* gui_database_selected(void) { return g_switch.picked; }
int gui_database_count(void) { return g_switch.count; }
int gui_database_loading(void) { return g_switch.loading; }

void gui_switch_database_dialog(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c || !c->modal[GUI_MODAL_SWITCH_DB]) return;
  hob_modal_opts mo{};
  mo.width = 520;
  mo.description =
      "Reconnects this tab to another database on the same server (read-only by default).";
  if (hob_modal(ctx, "Switch database", &c->modal[GUI_MODAL_SWITCH_DB], &mo)) {
    hob_text_field_opts fo{};
    fo.placeholder = "Filter databases...";
    // The filter holds the keyboard from the start; Esc in it still closes the dialog.
    if (hob_focused_id(ctx) == hob_id(ctx, "switch-db-search") &&
        hob_key_consume(ctx, HOB_KEY_ESCAPE, 0))
      c->modal[GUI_MODAL_SWITCH_DB] = 0;
    (void)hob_search_field(ctx, "switch-db-search", g_switch.filter,
                           static_cast<int32_t>(sizeof(g_switch.filter)), &fo);
    // hob_last_id must still refer to the search field, so no widget may be drawn between the
    // field and this block. Clearing the flag makes this a one-time grab; otherwise focus would be
    // pulled back on each call.
    if (g_switch.focus_filter) {
      hob_set_focus(ctx, hob_last_id(ctx));
      g_switch.focus_filter = 0;
    }
    if (g_switch.error[0]) {
      hob_alert_opts ao{};
      ao.kind = 4;
      ao.body = g_switch.error;
      (void)hob_alert(ctx, "Cannot list databases", &ao);
    }
    DatabaseList(ctx, c);
    hob_modal_footer(ctx);
    if (hob_button(ctx, "Close##switch-db", nullptr)) c->modal[GUI_MODAL_SWITCH_DB] = 0;
    hob_button_opts b{};
    b.variant = HOB_BUTTON_PRIMARY;
    // Switch needs a finished listing, an idle connection and a pick that differs from the current
    // database.
    b.disabled = g_switch.loading || c->busy || !g_switch.picked[0] ||
                 strcmp(g_switch.picked, g_switch.current) == 0;
    if (hob_button(ctx, "Switch", &b)) {
      c->modal[GUI_MODAL_SWITCH_DB] = 0;
      gui_post_action(GUI_ACTION_SWITCH_DATABASE);
    }
    hob_modal_footer_end(ctx);
    hob_modal_end(ctx);
  }
  // Runs in the same call that closed the dialog, whether by Esc, Close, Switch or the modal
  // itself. Later calls return at the top, so focus is restored once.
  if (!c->modal[GUI_MODAL_SWITCH_DB] && c->return_focus) hob_set_focus(ctx, c->return_focus);
}

void gui_goto_table(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c || !c->modal[GUI_MODAL_GOTO_TABLE]) return;
  int n = c->explorer_table_count;
  GrowGoto(n);
  // Labels are rewritten on each call because growth may move the label array, which would leave
  // old item pointers dangling. Item i always describes catalog table i, so the palette's result
  // is directly a table index.
  for (int i = 0; i < n; ++i) {
    const gui_catalog_table* t = &c->explorer.tables[i];
    // Tables in "main" or without a schema show the bare name: "orders", as against
    // "sales.orders". A table with an empty name falls back to its key.
    if (t->schema[0] && strcmp(t->schema, "main") != 0)
      snprintf(g_goto.labels[i], kLabel, "%s.%s", t->schema, t->name);
    else
      snprintf(g_goto.labels[i], kLabel, "%s", t->name[0] ? t->name : c->explorer.keys[i]);
    g_goto.items[i] = hob_palette_item{g_goto.labels[i], kTableIcon, "Tables and views", nullptr};
  }
  hob_push_id(ctx, "goto-table");
  int picked = hob_command_palette_basic(ctx, &c->modal[GUI_MODAL_GOTO_TABLE], g_goto.items, n);
  hob_pop_id(ctx);
  if (picked >= 0 && picked < n) {
    // A negative score means the explorer's filter hides the picked table. Clear the filter then,
    // or there would be no row to reveal; a filter that matches the table is kept.
    if (hob_fuzzy_match(c->explorer.keys[picked], c->explorer.filter) < 0)
      c->explorer.filter[0] = 0;
    c->explorer_cursor = picked;
    gui_explorer_reveal = picked;
    // The command receives no table argument, so the cursor has to be set before it runs.
    gui_command_run(ctx, GUI_COMMAND_BROWSE_TABLE);
    gui_focus_panel(ctx, c->results_current ? GUI_PANEL_RESULTS2 : GUI_PANEL_RESULTS);
    // Skips the focus restore below, which would take the keyboard back from the results panel.
    return;
  }
  if (!c->modal[GUI_MODAL_GOTO_TABLE] && c->return_focus) hob_set_focus(ctx, c->return_focus);
}
