// The SQL scratchpad panel: the draft tab strip, the run and explain toolbar, the "Draft" menu
// and the code editor over the active draft with its statement band and error mark.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "hob/dock/hob_dock.h"
#include "hob/dock/hob_tab_bar.h"
#include "hob/editor/hob_editor.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Draws one column: a header row with tabs, toolbar and menu, then the editor over the active
// draft. The header comes first, so tab clicks are handled before current_draft picks the editor's
// id scope. Clicks mostly become commands, posted actions or requests on the connection. Requests
// for the text widget wait in the draft block until PendingWork applies them ahead of Editor.
// Editor then copies the widget's result back into that block, where the completion calls and
// other code read it.
constexpr const char* kEditor = "query";
constexpr const char* kDraftIcon = "\xee\x82\x93";    // U+E093
constexpr const char* kPlus = "\xee\x84\xbd";         // U+E13D
constexpr const char* kExplainIcon = "\xee\x83\xa2";  // U+E0E2
constexpr const char* kAnalyzeIcon = "\xee\x82\x87";  // U+E087
constexpr const char* kRunIcon = "\xee\x84\xbc";      // U+E13C
constexpr const char* kCancelIcon = "\xee\x85\xa7";   // U+E167
constexpr float kCompactWidth = 760;
constexpr const char* kExplainTip =
    "Explain selected SELECT/WITH or statement under caret (Ctrl+Shift+E). Never adds ANALYZE.";

// Key 0 stands for slot 0, and other tab keys carry their slot plus 8, so key 9 is slot 1.
int SlotOfKey(int key) { return key == 0 ? 0 : key - 8; }

// Renumbers the drafts' tab order after a tab moved from one place to another.
void MoveTab(gui_conn* c, const int* keys, int n, int from, int to) {
  // Positions outside the strip and a move onto itself leave the order untouched.
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  int orders[GUI_DRAFTS], moved[GUI_DRAFTS];
  // The order values are collected by position and handed out again by position, so the same set
  // of values stays in use. Moving the first of keys 0, 9, 10 to position 2 gives 9, 10, 0: slot 1
  // gets the first value, slot 2 the second and slot 0 the third.
  for (int i = 0; i < n; ++i) orders[i] = c->drafts.order[SlotOfKey(keys[i])];
  for (int i = 0, j = 0; i < n; ++i)
    if (i != from) moved[j++] = keys[i];
  // Runs from the end downwards, so that an entry is copied on before its place is overwritten;
  // this opens the gap at the target position.
  for (int i = n - 1; i > to; --i) moved[i] = moved[i - 1];
  moved[to] = keys[from];
  for (int i = 0; i < n; ++i) c->drafts.order[SlotOfKey(moved[i])] = orders[i];
}

void DraftTabs(hob_ctx* ctx, gui_conn* c) {
  int keys[GUI_DRAFTS];
  int n = gui_draft_tab_keys(keys);
  hob_tab_item items[GUI_DRAFTS] = {};
  // The items point into these buffers, so they must live until hob_tab_bar has run.
  char labels[GUI_DRAFTS][144];
  int selection = 0;
  for (int i = 0; i < n; ++i) {
    int slot = SlotOfKey(keys[i]);
    char label[GUI_DRAFT_LABEL];
    gui_draft_label(slot, label);
    // The slot number keeps two drafts with the same label apart.
    snprintf(labels[i], sizeof(labels[i]), "%s##%d", label, slot);
    items[i].label = labels[i];
    items[i].icon = kDraftIcon;
    // The last remaining draft cannot be closed: it is pinned, the bar gets no close button, and
    // the close branch below checks the count once more.
    items[i].pinned = n <= 1;
    if (slot == c->current_draft) selection = i;
  }
  hob_tab_bar_opts to{};
  to.compact = 1;
  to.no_close = n <= 1;
  // Ctrl+Tab and Ctrl+PgUp/PgDn step through the drafts while the scratchpad is the focused panel.
  to.keyboard = c->focused_panel == GUI_PANEL_SQL && !hob_is_disabled(ctx);
  to.indicator = HOB_TOKEN(gui_conn_dot_color());
  // The tab bar writes to selection, so the old value is kept to tell a real switch from a click
  // on the current tab.
  int before = selection;
  hob_tab_bar_result r = hob_tab_bar(nullptr, ctx, "draft-tabs", items, n, &selection, &to);
  // Closing must be handled before a move, because close_index refers to the keys as they were
  // drawn.
  if (r.close_index >= 0 && r.close_index < n) {
    if (c->busy)
      gui_notice(ctx, "Wait for the current request to finish.");
    else if (n > 1)
      gui_draft_request_close(SlotOfKey(keys[r.close_index]));
  }
  if (r.move_from >= 0) {
    MoveTab(c, keys, n, r.move_from, r.move_to);
    n = gui_draft_tab_keys(keys);  // the selection follows the moved tab in the new order
  }
  if (r.changed && selection != before && selection >= 0 && selection < n) {
    gui_activate_tab(ctx, keys[selection]);
    gui_focus_panel(ctx, GUI_PANEL_SQL);
  }
}

// The command code decides the tooltip, the disabled state and what a click runs, so a button
// cannot be enabled while its command is refused. With icon_only the label is not drawn.
bool CommandButton(hob_ctx* ctx, const char* label, const char* icon, const char* tip,
                   const char* keys, int command, uint32_t variant, bool icon_only) {
  hob_button_opts o{};
  o.variant = variant;
  o.size = HOB_BUTTON_SMALL;
  o.leading_icon = icon;
  o.tooltip = gui_command_tooltip(command, tip);
  o.shortcut = keys;
  o.disabled = !gui_command_enabled(command);
  bool clicked = icon_only ? hob_icon_button(ctx, icon, &o) : hob_button(ctx, label, &o);
  if (clicked) gui_command_run(ctx, command);
  return clicked;
}

void Toolbar(hob_ctx* ctx, gui_conn* c, float width) {
  // A width of 0 means the panel has not been measured yet and selects the full labels; 700
  // selects the compact ones.
  bool compact = width > 0 && width < kCompactWidth;
  CommandButton(ctx, "Explain", kExplainIcon, kExplainTip, nullptr, GUI_COMMAND_EXPLAIN_QUERY,
                HOB_BUTTON_GHOST, compact);
  CommandButton(ctx, "Analyze", kAnalyzeIcon,
                compact ? "Explain analyze: run selected SELECT/WITH once to measure actual rows "
                          "and times (Ctrl+Shift+A). Confirm first; the plan view shows actuals "
                          "beside estimates."
                        : "Run the selected SELECT/WITH once to measure actual rows and times "
                          "(Ctrl+Shift+A). Confirm first; the plan view shows actuals beside "
                          "estimates.",
                nullptr, GUI_COMMAND_EXPLAIN_ANALYZE, HOB_BUTTON_GHOST, compact);
  // During a request, Cancel takes the place of both run buttons, while Explain and Analyze stay
  // on the bar. It posts an action directly and does not go through the command table.
  if (c->busy) {
    hob_button_opts o{};
    o.size = HOB_BUTTON_SMALL;
    o.leading_icon = kCancelIcon;
    if (hob_button(ctx, "Cancel##run", &o)) gui_post_action(GUI_ACTION_CANCEL_REQUEST);
    return;
  }
  CommandButton(ctx, compact ? "All" : "Run all", kRunIcon,
                "Run every statement of the selection, otherwise the whole draft; one result tab "
                "per statement, stops at the first error",
                "Ctrl+Shift+Enter", GUI_COMMAND_RUN_ALL, HOB_BUTTON_OUTLINE, false);
  CommandButton(ctx, "Run", kRunIcon,
                "Run selected SQL, otherwise the statement under the caret (one statement; Run "
                "all runs scripts)",
                "Ctrl+Enter", GUI_COMMAND_RUN_QUERY, HOB_BUTTON_PRIMARY, false);
}

bool MenuItem(hob_ctx* ctx, const char* label, const char* hint, bool disabled, bool checked) {
  hob_group_item_opts o{};
  o.hint = hint;
  o.disabled = disabled;
  o.checked = checked;
  return hob_group_item(ctx, label, &o) != 0;
}

void DraftMenu(hob_ctx* ctx, gui_conn* c) {
  hob_menu_button_opts mo{};
  mo.width = 280;
  mo.variant = HOB_BUTTON_GHOST;
  // When this returns false the menu has no content to fill, and hob_menu_end must not be reached.
  if (!hob_menu_button(ctx, "Draft", &mo)) return;
  auto refused = [](int id) { return !gui_command_enabled(id); };
  if (MenuItem(ctx, "Open .sql file", "Ctrl Shift O", refused(GUI_COMMAND_OPEN_SQL_FILE), false))
    gui_command_run(ctx, GUI_COMMAND_OPEN_SQL_FILE);
  if (MenuItem(ctx, "Save", "Ctrl S", refused(GUI_COMMAND_SAVE_DRAFT), false))
    gui_command_run(ctx, GUI_COMMAND_SAVE_DRAFT);
  if (MenuItem(ctx, "Save as...", nullptr, refused(GUI_COMMAND_SAVE_DRAFT), false)) {
    // Save and "Save as..." run the same command; this flag is what tells them apart, so it has to
    // be set first.
    c->drafts.file_save_as = 1;
    gui_command_run(ctx, GUI_COMMAND_SAVE_DRAFT);
  }
  if (MenuItem(ctx, "Close draft", "Ctrl W", c->busy, false))
    gui_command_run(ctx, GUI_COMMAND_CLOSE_DRAFT);
  hob_menu_separator(ctx);
  if (MenuItem(ctx, "Query history", "Ctrl Shift H", c->busy, false))
    gui_command_run(ctx, GUI_COMMAND_SEARCH_HISTORY);
  if (MenuItem(ctx, "Snippets...", nullptr, false, false))
    gui_command_run(ctx, GUI_COMMAND_SQL_SNIPPETS);
  if (MenuItem(ctx, "Save as snippet...", "Ctrl Shift K", refused(GUI_COMMAND_SAVE_AS_SNIPPET),
               false))
    gui_command_run(ctx, GUI_COMMAND_SAVE_AS_SNIPPET);
  hob_menu_separator(ctx);
  // Completing and formatting are left as a request on the connection, where the other entries run
  // a command at once.
  if (MenuItem(ctx, "Complete SQL", "Ctrl Space", refused(GUI_COMMAND_COMPLETE_SQL), false))
    c->editor_request = GUI_ACTION_COMPLETE_SQL;
  if (MenuItem(ctx, "Format SQL", "Ctrl Shift F", refused(GUI_COMMAND_FORMAT_SQL), false))
    c->editor_request = GUI_ACTION_FORMAT_SQL;
  hob_menu_separator(ctx);
  if (MenuItem(ctx, "Vim mode", nullptr, false, c->vim_mode))
    gui_command_run(ctx, GUI_COMMAND_VIM_MODE);
  hob_menu_end(ctx);
}

// The width comes from an earlier layout and is passed on to the toolbar. Two rows are opened
// here, the outer header and the growing tab strip inside it, and each needs its own hob_close.
void Header(hob_ctx* ctx, gui_conn* c, float width) {
  hob_box_desc header{};
  header.width.mode = HOB_SIZE_GROW;
  header.min_height = 36;
  header.gap = 4;
  header.cross_align = HOB_ALIGN_CENTER;
  (void)hob_row_begin(ctx, &header);
  hob_dock_grip(ctx);
  hob_box_desc strip{};
  strip.width.mode = HOB_SIZE_GROW;
  strip.height.mode = HOB_SIZE_FIXED;
  strip.height.value = 32;
  strip.gap = 2;
  strip.cross_align = HOB_ALIGN_CENTER;
  (void)hob_row_begin(ctx, &strip);
  DraftTabs(ctx, c);
  hob_button_opts plus{};
  plus.variant = HOB_BUTTON_GHOST;
  plus.tooltip = "New SQL draft (Ctrl+N)";
  plus.disabled = c->busy;
  if (hob_icon_button(ctx, kPlus, &plus)) gui_command_run(ctx, GUI_COMMAND_NEW_DRAFT);
  hob_spacer(ctx);
  hob_close(ctx);
  Toolbar(ctx, c, width);
  DraftMenu(ctx, c);
  hob_close(ctx);
}

// Keeps caret, scroll and undo history of every open draft alive while another is shown.
void TouchEditors(hob_ctx* ctx, gui_conn* c) {
  for (int i = 0; i < GUI_DRAFTS; ++i) {
    if (!c->drafts.rec[i].open) continue;
    // This must be the same id scope that gui_editor_panel pushes around the editor; with another
    // one the touch would reach a different widget state.
    hob_push_id_int(ctx, c->drafts.serial[i]);
    (void)hob_editor_touch(ctx, kEditor);
    hob_pop_id(ctx);
  }
}

// Applies one-time requests to the editor of the active draft and clears them. The caller skips
// this while a modal is open, so requests survive until it closes.
void PendingWork(hob_ctx* ctx, gui_conn* c) {
  gui_draft_block* b = &c->drafts;
  if (b->restore_selection) {
    hob_editor_set_selection(ctx, kEditor, b->editor.anchor, b->editor.caret);
    b->restore_selection = 0;
  }
  // A focus request is served by setting the selection the editor last reported, which leaves the
  // caret where it was.
  if (c->focus_request == GUI_PANEL_SQL) {
    hob_editor_set_selection(ctx, kEditor, b->editor.anchor, b->editor.caret);
    c->focus_request = -1;
  }
  if (b->replace_request) {
    // A request without text empties the draft.
    const char* text = b->replace_text ? b->replace_text : "";
    gui_draft_record* d = gui_draft_active(c);
    // The reserve has to come first: the && order makes sure that query and capacity are read
    // after it. If it fails, the draft keeps its old text.
    if (d && gui_draft_reserve_active(strlen(text)) &&
        hob_editor_set_text(ctx, kEditor, d->query, static_cast<int32_t>(d->capacity), text))
      gui_draft_touch();
    // The block owns this text, which must come from malloc or a relative of it. It is released
    // even when the replacement failed, so a request is never retried.
    free(b->replace_text);
    b->replace_text = nullptr;
    b->replace_request = 0;
  }
  if (b->editor_command >= 1 && b->editor_command <= 6)
    hob_editor_command(ctx, kEditor, b->editor_command);
  // Cleared for values outside 1 to 6 too, so an unknown command is dropped.
  b->editor_command = 0;
}

void CopyOutput(hob_ctx* ctx, gui_conn* c, const hob_editor_result& r) {
  gui_editor_output* o = &c->drafts.editor;
  o->changed = r.changed;
  o->overflow = r.too_long;
  o->focused = r.focused;
  o->caret = r.caret;
  o->anchor = r.anchor;
  o->length = r.length;
  c->vim_insert = r.insert_mode;
  // If the caret node has no known rectangle, the previous position stays. The stored y is the
  // lower edge: a caret at 100 with height 16 gives 116.
  hob_prev_rect pr = hob_rect_of(ctx, static_cast<uint32_t>(r.caret_node_id));
  if (pr.known) {
    o->caret_x = pr.rect.x;
    o->caret_y = pr.rect.y + pr.rect.h;
  }
}

// Gives the widget's untyped state pointer its type back; it must be the gui_scan_state that
// Editor passes as statement_user.
void ScanStatements(void* state, const char* text, int32_t length, int32_t caret, int32_t anchor,
                    int32_t changed_start, int32_t changed_tail, int32_t* start, int32_t* end) {
  gui_sql_statement_scan(static_cast<gui_scan_state*>(state), text, length, caret, anchor,
                         changed_start, changed_tail, start, end);
}

void Editor(hob_ctx* ctx, gui_conn* c) {
  gui_draft_record* d = gui_draft_active(c);
  if (!d || !d->query) return;
  gui_draft_block* b = &c->drafts;
  int start = -1, end = -1;
  hob_editor_mark mark{};
  bool marked = gui_draft_error_range(c, &start, &end);
  // The caret jumps to the error once per mark, and the jump waits while a modal is open. Clearing
  // the flag lets the user move away afterwards.
  if (marked && b->mark.place_caret && !gui_any_modal()) {
    hob_editor_set_selection(ctx, kEditor, start, start);
    b->mark.place_caret = 0;
  }
  hob_editor_opts eo{};
  eo.language = "sql";
  eo.height = -1;
  eo.font_size = 13;
  eo.vim_mode = c->vim_mode;
  eo.placeholder = "Write SQL; Ctrl+Enter runs selection or current statement.";
  // The widget can ask for a larger buffer in the middle of an edit; the callback receives the
  // draft whose text is being edited.
  eo.grow = gui_draft_grow_callback;
  eo.grow_user = d;
  eo.statement = ScanStatements;
  // Scan state is kept per draft slot, so switching tabs does not mix the statements of two texts.
  eo.statement_user = &b->scan[c->current_draft];
  // While completion takes the keys, Tab and Enter are meant for its popup and not for the text.
  eo.defers_tab_enter = gui_completion_takes_keys(c) != 0;
  // An empty range, such as 10 to 10, still places the caret but draws no mark. The mark variable
  // lives outside this block because the options point to it during the widget call.
  if (marked && end > start) {
    mark = hob_editor_mark{start, end, 7};
    eo.marks = &mark;
    eo.mark_count = 1;
  }
  hob_editor_result r = hob_editor(ctx, kEditor, d->query, static_cast<int32_t>(d->capacity), &eo);
  CopyOutput(ctx, c, r);
  // The pointer is read again after the widget call, so a buffer exchanged by the grow callback is
  // picked up.
  b->text = d->query;
  if (r.too_long) gui_notice(ctx, "A draft holds up to 32 MiB of SQL; that edit would not fit.");
  if (r.changed) gui_draft_edited(c);
  b->editor.text = d->query;
  // Copied after gui_draft_edited, so the output carries the record's revision as that call left
  // it.
  b->editor.revision = d->revision;
  if (r.focused) c->focused_panel = GUI_PANEL_SQL;
}

}  // namespace

// Does nothing without a target connection. The order of calls matters: pending requests,
// completion before the editor, the editor, completion after it.
void gui_editor_panel(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c) return;
  gui_draft_flush_toast(ctx, c);
  hob_box_desc col{};
  col.name = "sql-scratchpad";
  col.width.mode = HOB_SIZE_GROW;
  col.height.mode = HOB_SIZE_GROW;
  col.padding = 6;
  col.gap = 4;
  uint32_t panel = hob_column_begin(ctx, &col);
  // The rectangle is from an earlier layout; until one is known the header gets width 0.
  hob_prev_rect pr = hob_rect_of(ctx, panel);
  Header(ctx, c, pr.known ? pr.rect.w : 0);
  TouchEditors(ctx, c);
  // The serial, not the slot, names the scope, and it is read after Header has dealt with tab
  // clicks.
  hob_push_id_int(ctx, c->drafts.serial[c->current_draft]);
  if (!gui_any_modal()) PendingWork(ctx, c);
  gui_completion_before_editor(ctx, c, kEditor);
  gui_editor_output before = c->drafts.editor;
  // Editor returns early when there is no active text and then leaves the output alone. Without
  // this reset, an old change flag would be reported to completion as a new edit.
  c->drafts.editor.changed = 0;
  Editor(ctx, c);
  gui_completion_after_editor(ctx, c, kEditor, &before, c->drafts.editor.changed != 0);
  hob_pop_id(ctx);
  hob_close(ctx);
}
