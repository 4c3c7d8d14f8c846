// Modal dialogs of the main frame around drafts: "Query history", the SQL file dialog ("Open SQL
// file" / "Save SQL draft"), "Close unsaved SQL draft?" and "Close table with pending changes?".
#include <stdio.h>
#include <string.h>

#include "gui/conn_record.h"
#include "gui/editor/editor.h"
#include "gui/editor/snippets_internal.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_results.h"
#include "gui/transfer/transfer.h"
#include "hob/markdown/hob_markdown.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// The longest line is 100 label bytes, " / " and 130 SQL bytes, 233 in all, so it fits.
constexpr int kEntryText = 240;  // 239 bytes and the terminator

void Danger(hob_ctx* ctx, const char* text) {
  hob_text_style s{};
  s.size = 13;
  s.color = HOB_TOKEN(HOB_COL_DANGER);
  s.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, text, &s);
}

// One line of the list: the entry's label and its SQL, line breaks and tabs shown as blanks.
void EntryText(int i, char* out) {
  char label[101], sql[131];
  gui_copy_text(label, sizeof(label), gui_history_label(i));  // cut on whole characters
  gui_copy_text(sql, sizeof(sql), gui_history_sql(i));
  // The two array sizes count a terminator each, so with 3 for the separator there are 235 bytes
  // for at most 234 and the join is not cut.
  char both[sizeof(label) + sizeof(sql) + 3];
  snprintf(both, sizeof(both), "%s / %s", label, sql);
  gui_copy_text(out, kEntryText, both);  // 239 bytes, ending on a whole character
  for (char* p = out; *p; ++p)
    if (*p == '\t' || *p == '\n' || *p == '\r') *p = ' ';
}

// The rows on hand belong to the typed search once that text equals the requested one and the
// refresh is no longer waiting in c->action. After "or" was requested, typing "ord" makes this
// false until a new request has been made and its action has gone.
bool ListShown(const gui_conn* c) {
  return g_history.requested_once && strcmp(g_history.search, g_history.requested) == 0 &&
         c->action != GUI_ACTION_REFRESH_HISTORY;
}

// With an empty path the new draft counts as unsaved as soon as it has text. A refusal leaves the
// dialog open with its selection, so the user can try again after closing a draft.
void OpenSelected(hob_ctx* ctx, gui_conn* c) {
  if (g_history.selected < 0) return;
  if (gui_draft_open_text(gui_history_selected_sql(), ""))
    c->modal[GUI_MODAL_HISTORY] = 0;
  else
    gui_notice(ctx, "All 32 drafts are open. Close one first.");
}

// Runs before HistoryList, so a moved selection is highlighted in the same frame. It does nothing
// while the rows are for another search, and nothing while the name row is open, where Enter
// submits the snippet name instead.
void HistoryKeys(hob_ctx* ctx, gui_conn* c, bool shown, bool submitted) {
  int n = g_history.count;
  if (!shown || n == 0 || g_history.name_row) return;
  // Presses of one frame are summed: two Downs and one Up move by 1. The result is clamped, so
  // with 5 rows three Downs from row 3 end on row 4, and one Down from -1 (no selection) lands on
  // row 0.
  int moves =
      hob_key_press_count_mods(ctx, HOB_KEY_DOWN, 0) - hob_key_press_count_mods(ctx, HOB_KEY_UP, 0);
  if (moves) {
    int s = g_history.selected + moves;
    g_history.selected = s < 0 ? 0 : s >= n ? n - 1 : s;
    // The row id is built from the index and "entry", the same two parts HistoryList gives its
    // buttons; change one place and the other must follow, or the scroll target no longer matches
    // a row.
    hob_push_id_int(ctx, g_history.selected);
    uint32_t row = hob_id(ctx, "entry");
    hob_pop_id(ctx);
    hob_scroll_to_item(ctx, "query-history-list", row);
  }
  // One condition covers both sources, so an Enter reported as a search submit and as a key press
  // opens one draft, not two.
  if (submitted || hob_key_pressed(ctx, HOB_KEY_ENTER, 0)) OpenSelected(ctx, c);
}

void HistoryList(hob_ctx* ctx, bool low) {
  hob_scroll_opts so{};
  so.name = "query-history-list";
  so.width = {HOB_SIZE_GROW, 1};
  so.height = {HOB_SIZE_FIXED, low ? 100.0f : 180.0f};
  so.gap = 2;
  (void)hob_scroll_begin(ctx, &so);
  for (int i = 0; i < g_history.count; ++i) {
    char text[kEntryText], label[kEntryText + 16];
    EntryText(i, text);
    // The entry text is shown and "###entry" gives the id, so the pushed index tells rows apart
    // even when two entries read the same. The 16 extra bytes hold that 8-byte suffix whole;
    // cutting it would change the id.
    snprintf(label, sizeof(label), "%s###entry", text);
    hob_push_id_int(ctx, i);
    hob_button_opts bo{};
    bo.fill_width = 1;
    bo.size = HOB_BUTTON_SMALL;
    bo.variant = i == g_history.selected ? HOB_BUTTON_PRIMARY : HOB_BUTTON_GHOST;
    // A click just selects, which also changes the SQL preview below; opening takes Enter or the
    // footer button.
    if (hob_button(ctx, label, &bo)) g_history.selected = i;
    hob_pop_id(ctx);
  }
  if (g_history.count == 0)
    gui_hint_text(ctx, g_history.total > 0 ? "No matching queries." : "No queries yet.");
  hob_scroll_end(ctx);
}

// A status message takes the place of the count. Otherwise count is the rows held, matches the
// entries found and total the whole history: 12, 12 and 900 give "12 of 900 entries.", while 200,
// 350 and 900 give the "newest 200 of 350 matches" hint.
void CountLine(hob_ctx* ctx) {
  char line[160];
  if (g_history.status[0]) {
    Danger(ctx, g_history.status);
    return;
  }
  if (g_history.count >= g_history.matches) {
    if (g_history.total <= 0) return;
    snprintf(line, sizeof(line), "%d of %d entr%s.", g_history.matches, g_history.total,
             g_history.total == 1 ? "y" : "ies");
  } else {
    snprintf(line, sizeof(line),
             "Showing the newest %d of %d matches. Add words to narrow the search.",
             g_history.count, g_history.matches);
  }
  gui_hint_text(ctx, line);
}

void NameRow(hob_ctx* ctx, gui_conn* c) {
  // A snippet is made from the selected entry, so the row closes when the selection is gone.
  if (g_history.selected < 0) g_history.name_row = 0;
  if (!g_history.name_row) return;
  hob_text_field_opts fo{};
  fo.label = "Snippet name (keeps the :placeholders, not the bound values)";
  fo.placeholder = "e.g. Orders by status";
  uint32_t flags = hob_text_field(ctx, "history-snippet-name", g_history.snippet_name,
                                  sizeof(g_history.snippet_name), &fo);
  // One-shot request set when the row opens. Left set, it would pull the focus back into this
  // field on every frame.
  if (g_history.name_focus) {
    hob_set_focus(ctx, hob_id(ctx, "history-snippet-name"));
    g_history.name_focus = 0;
  }
  if (gui_history_snippet_error()[0]) Danger(ctx, gui_history_snippet_error());
  // Enter follows the same conditions as the "Save snippet" button: a name must be given and no
  // other action may be waiting, since c->action holds a single request that would be overwritten.
  if ((flags & HOB_TEXT_SUBMITTED) && g_history.snippet_name[0] && !c->action)
    c->action = GUI_ACTION_HISTORY_TO_SNIPPET;
}

// Shows one of three button sets: the name row's, which returns early and so must end the footer
// itself, the delete confirmation's, or the normal one. The last two share the buttons on the
// right.
void HistoryFooter(hob_ctx* ctx, gui_conn* c, bool shown) {
  hob_modal_footer(ctx);
  // Read after NameRow has run, so an Enter there that already queued the snippet also blocks the
  // button in this frame.
  bool pending = c->action != 0;
  if (g_history.name_row) {
    if (hob_button(ctx, "Cancel##history-snippet", nullptr)) g_history.name_row = 0;
    hob_button_opts so{};
    so.variant = HOB_BUTTON_PRIMARY;
    so.disabled = !g_history.snippet_name[0] || pending;
    if (hob_button(ctx, "Save snippet", &so) && !pending) c->action = GUI_ACTION_HISTORY_TO_SNIPPET;
    hob_modal_footer_end(ctx);
    return;
  }
  if (g_history.clear_confirm) {
    if (hob_button(ctx, "Cancel##history-clear", nullptr)) g_history.clear_confirm = 0;
    hob_button_opts d{};
    d.variant = HOB_BUTTON_DANGER;
    d.disabled = pending;
    if (hob_button(ctx, "Delete history", &d)) {
      g_history.clear_confirm = 0;
      c->action = GUI_ACTION_CLEAR_HISTORY;
    }
  } else {
    hob_button_opts co{};
    // Stays disabled until the list matches the search, so the total that the confirmation names
    // comes from an answered request.
    co.disabled = !shown || g_history.total <= 0;
    if (hob_button(ctx, "Clear history", &co)) g_history.clear_confirm = 1;
  }
  hob_spacer(ctx);
  if (hob_button(ctx, "Close##history", nullptr)) c->modal[GUI_MODAL_HISTORY] = 0;
  hob_button_opts as{};
  as.disabled = g_history.selected < 0;
  if (hob_button(ctx, "Save as snippet...", &as)) {
    // Naming a snippet and confirming the deletion exclude each other, because both take over the
    // footer. The name and the earlier error are emptied so the row starts fresh.
    g_history.clear_confirm = 0;
    g_history.name_row = 1;
    g_history.name_focus = 1;
    g_history.snippet_name[0] = 0;
    g_history.done_error[0] = 0;
  }
  hob_button_opts op{};
  op.variant = HOB_BUTTON_PRIMARY;
  op.disabled = g_history.selected < 0;
  if (hob_button(ctx, "Open in new draft", &op)) OpenSelected(ctx, c);
  hob_modal_footer_end(ctx);
}

// The order matters: the search request is settled first, then keys move the selection, then the
// list and preview draw it. The saved notice comes before the name row and footer, so a finished
// snippet closes the row in the same frame.
void HistoryBody(hob_ctx* ctx, gui_conn* c) {
  hob_text_field_opts fo{};
  fo.placeholder = "Search SQL, time or status (every word)...";
  uint32_t flags = hob_search_field(ctx, "query-history-search", g_history.search,
                                    sizeof(g_history.search), &fo);
  if (g_history.focus_search) {
    hob_set_focus(ctx, hob_id(ctx, "query-history-search"));
    g_history.focus_search = 0;
  }
  bool changed = !g_history.requested_once || strcmp(g_history.search, g_history.requested) != 0;
  // If another action is waiting, requested keeps its old text, so the search still counts as
  // changed and the request is tried again in the next frame.
  if (changed && !c->action) {
    memcpy(g_history.requested, g_history.search, sizeof(g_history.requested));
    g_history.requested_once = 1;
    c->action = GUI_ACTION_REFRESH_HISTORY;
  }
  bool shown = !changed && ListShown(c);
  // Under 700 units of height the list and preview shrink from 180 + 160 to 100 + 80, which leaves
  // 160 more for the rest of the dialog.
  bool low = hob_viewport_size(ctx).y < 700;
  HistoryKeys(ctx, c, shown, (flags & HOB_TEXT_SUBMITTED) != 0);  // Enter in the search too
  if (shown) {
    HistoryList(ctx, low);
    CountLine(ctx);
    hob_scroll_opts so{};
    so.name = "query-history-sql";
    so.width = {HOB_SIZE_GROW, 1};
    so.height = {HOB_SIZE_FIXED, low ? 80.0f : 160.0f};
    (void)hob_scroll_begin(ctx, &so);
    hob_code_block_opts cb{};
    cb.language = "sql";
    hob_code_block(ctx, "history-sql", gui_history_selected_sql(), &cb);
    hob_scroll_end(ctx);
  }
  // Drops the question once the history is empty, so it does not offer to delete 0 entries.
  if (g_history.clear_confirm && g_history.total <= 0) g_history.clear_confirm = 0;
  if (g_history.clear_confirm) {
    char text[200];
    // The text names the total because the deletion ignores the search: with 3 matches out of 900
    // it says 900.
    snprintf(text, sizeof(text),
             "Delete all %d entr%s of this connection's query history, not only the matches "
             "shown? This cannot be undone.",
             g_history.total, g_history.total == 1 ? "y" : "ies");
    Danger(ctx, text);
  }
  char saved[256];
  if (gui_history_take_saved(saved, sizeof(saved))) {
    snprintf(g_history.toast, sizeof(g_history.toast), "Saved as snippet \"%s\".", saved);
  }
  // The toast is emptied once shown, so the notice appears a single time, and it also ends the
  // naming step.
  if (g_history.toast[0]) {
    gui_notice(ctx, g_history.toast);
    g_history.toast[0] = 0;
    g_history.name_row = 0;
  }
  NameRow(ctx, c);
  HistoryFooter(ctx, c, shown);
}

void FileBody(hob_ctx* ctx, gui_conn* c) {
  gui_draft_block* b = &c->drafts;
  hob_box_desc row{};
  row.width = {HOB_SIZE_GROW, 1};
  row.gap = 8;
  row.cross_align = HOB_ALIGN_END;
  (void)hob_row_begin(ctx, &row);
  hob_text_field_opts fo{};
  fo.label = "SQL file path";
  fo.placeholder = "/path/to/query.sql";
  uint32_t flags = hob_text_field(ctx, "sql-file-path", b->file_path, sizeof(b->file_path), &fo);
  // Consent to overwrite was given for the path shown at the time, so typing another path
  // withdraws it.
  if (flags & HOB_TEXT_CHANGED) b->file_overwrite = 0;
  gui_browse_button(ctx, "Browse...##sqlfile", b->file_save ? 3 : 2, b->file_path);
  hob_close(ctx);
}

}  // namespace

void gui_history_dialog(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c) return;
  uint8_t* open = &c->modal[GUI_MODAL_HISTORY];
  // Acts on the change from closed to open. Forgetting the last request makes HistoryBody ask
  // again even when the search text is the same, so entries added meanwhile show up; the search
  // text itself is kept.
  if (*open && !g_history.was_open) {
    g_history.requested_once = 0;
    g_history.focus_search = 1;
    g_history.name_row = g_history.clear_confirm = 0;
  }
  g_history.was_open = *open;
  if (!*open) return;
  hob_modal_opts mo{};
  mo.width = 760;
  mo.description =
      "SQL executed on this connection, newest first. Open creates a draft; nothing runs. Kept on "
      "this computer as plaintext (5,000 entries / 16 MiB).";
  if (hob_modal(ctx, "Query history", open, &mo)) {
    HistoryBody(ctx, c);
    hob_modal_end(ctx);
  }
  // Stored again because the body can close the dialog. Without this, a close and a reopening
  // before the next call would not be seen as an opening, and the list would not be refreshed.
  g_history.was_open = *open;
}

// One modal serves opening and saving. file_save is read once at the top, so title, description
// and queued action agree for the whole frame.
void gui_sql_file_dialog(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c) return;
  uint8_t* open = &c->modal[GUI_MODAL_SQL_FILE];
  if (!*open) return;
  gui_draft_block* b = &c->drafts;
  bool save = b->file_save != 0;
  hob_modal_opts mo{};
  mo.width = 680;
  mo.description =
      save ? "Save the whole draft as UTF-8 plaintext. Files may contain sensitive SQL literals."
           : "Open a UTF-8 .sql file (up to 32 MiB) in a new draft. Nothing executes.";
  if (!hob_modal(ctx, save ? "Save SQL draft" : "Open SQL file", open, &mo)) return;
  FileBody(ctx, c);
  if (save)
    (void)hob_checkbox(ctx, "Allow replacing an existing .sql file at this path",
                       &b->file_overwrite, nullptr);
  if (b->file_message[0]) Danger(ctx, b->file_message);
  hob_modal_footer(ctx);
  if (hob_button(ctx, "Cancel##sql-file", nullptr)) *open = 0;
  hob_button_opts go{};
  go.variant = HOB_BUTTON_PRIMARY;
  go.disabled = !b->file_path[0];
  // Only queues the work. The dialog stays open until gui_sql_file_result closes it on success or
  // leaves its message here.
  if (hob_button(ctx, save ? "Save file" : "Open file", &go))
    c->action = save ? GUI_ACTION_SAVE_SQL_FILE : GUI_ACTION_OPEN_SQL_FILE;
  hob_modal_footer_end(ctx);
  hob_modal_end(ctx);
}

// gui_draft_request_close opens this and leaves the draft in close_slot. That slot is checked
// again by gui_draft_close, which also refuses to close the last open draft.
void gui_close_draft_confirm(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c) return;
  uint8_t* open = &c->modal[GUI_MODAL_CLOSE_DRAFT];
  if (!*open) return;
  hob_modal_opts mo{};
  mo.width = 540;
  mo.description =
      "Closing discards this draft and its retained result. Save it to a .sql file first if you "
      "need it.";
  if (!hob_modal(ctx, "Close unsaved SQL draft?", open, &mo)) return;
  hob_modal_footer(ctx);
  if (hob_button(ctx, "Keep draft", nullptr)) *open = 0;
  hob_button_opts d{};
  d.variant = HOB_BUTTON_PRIMARY;
  if (hob_button(ctx, "Discard draft", &d)) {
    *open = 0;
    c->drafts.confirm_close = 0;
    gui_draft_close(c->drafts.close_slot);
  }
  hob_modal_footer_end(ctx);
  hob_modal_end(ctx);
}

void gui_close_table_confirm(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c) return;
  uint8_t* open = &c->modal[GUI_MODAL_CLOSE_TABLE];
  if (!*open) return;
  hob_modal_opts mo{};
  mo.width = 500;
  mo.description =
      "Closing this table tab discards its pending edits or structure draft; nothing is written. "
      "An open transaction stays open.";
  if (!hob_modal(ctx, "Close table with pending changes?", open, &mo)) return;
  hob_modal_footer(ctx);
  if (hob_button(ctx, "Keep table", nullptr)) *open = 0;
  hob_button_opts d{};
  d.variant = HOB_BUTTON_DANGER;
  if (hob_button(ctx, "Discard and close", &d)) {
    *open = 0;
    int tab = c->action_tab;
    // The tab may have gone while the question was open, so it is checked again, with the range
    // tested before the array is read.
    if (tab >= 0 && tab < GUI_RESULT_TABS && c->tabs[tab].in_use) {
      // The tab's own result view is made current before the close, while the tab record still
      // says which view that is.
      c->results_current = c->tabs[tab].results_view;
      gui_results_swap(c->results_current);
      gui_table_tab_close(ctx, tab, 1);
    }
  }
  hob_modal_footer_end(ctx);
  hob_modal_end(ctx);
}
