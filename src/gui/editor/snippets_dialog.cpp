// The "SQL Snippets" modal: the save form for the active draft, the driver's info and error, the
// searched list with its preview, and deleting and opening a snippet. Every change is an action
// for the driver.
#include <stdio.h>
#include <string.h>

#include <string>

#include "gui/conn_record.h"
#include "gui/editor/snippets_internal.h"
#include "gui/gui_action_codes.h"
#include "hob/markdown/hob_markdown.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Draws the modal afresh each frame from two shared records: the target connection c and
// g_snippets. The save form, list and footer read the draft or the selected snippet. They answer a
// click by setting c->action, changing the selection or clearing the modal flag. The list runs
// before the preview and footer, so a click in it already counts for both in the same frame. The
// entry point at the end also handles closing after a save and gives focus back.
constexpr float kListWidth = 280;

// A missing draft, a null query and an empty string all count as empty. A query of only spaces
// does not, since just the first byte is tested.
bool DraftEmpty(gui_conn* c) {
  gui_draft_record* d = gui_draft_active(c);
  return !d || !d->query || !d->query[0];
}

void SaveForm(hob_ctx* ctx, gui_conn* c) {
  hob_card_opts co{};
  co.name = "snippet-save";
  co.width = {HOB_SIZE_GROW, 1};
  co.padding = 12;
  co.gap = 8;
  (void)hob_card(ctx, &co);
  hob_box_desc row{};
  row.width = {HOB_SIZE_GROW, 1};
  row.gap = 8;
  row.cross_align = HOB_ALIGN_END;
  (void)hob_row_begin(ctx, &row);
  hob_text_field_opts fo{};
  fo.label = "Save current SQL draft as snippet (Ctrl+Shift+K)";
  fo.placeholder = "e.g. Active customers by status";
  uint32_t flags = hob_text_field(ctx, "snippet-save-name", g_snippets.save_name,
                                  sizeof(g_snippets.save_name), &fo);
  // One-shot request: the flag is cleared once served, otherwise the field would take the focus
  // back on every frame.
  if (g_snippets.focus_name) {
    hob_set_focus(ctx, hob_id(ctx, "snippet-save-name"));
    g_snippets.focus_name = 0;
  }
  bool can_save = g_snippets.save_name[0] && !DraftEmpty(c);
  hob_button_opts bo{};
  bo.variant = HOB_BUTTON_PRIMARY;
  bo.size = HOB_BUTTON_SMALL;
  bo.disabled = !can_save;
  bool save = hob_button(ctx, "Save draft", &bo) != 0;
  // Enter in the name field skips the button and its disabled state, so can_save is tested again
  // here for both ways of saving.
  if ((save || (flags & HOB_TEXT_SUBMITTED)) && can_save) c->action = GUI_ACTION_SAVE_SNIPPET;
  hob_close(ctx);
  hob_card_end(ctx);
}

void Alert(hob_ctx* ctx) {
  hob_alert_opts ao{};
  // The error wins when both texts are set, and nothing is drawn when both are empty.
  if (g_snippets.error[0]) {
    ao.kind = 4;
    ao.body = g_snippets.error;
  } else if (g_snippets.info[0]) {
    ao.kind = 1;
    ao.body = g_snippets.info;
  } else {
    return;
  }
  (void)hob_alert(ctx, "Snippets", &ao);
}

// Entries the search keeps, best score first, equal scores in list order.
int Ordered(hob_ctx* ctx, int* out) {
  // Filled for the first n entries only; out needs room for as many indices as there are snippets.
  int scores[GUI_SNIPPETS_MAX];
  int n = gui_snippet_count();
  for (int i = 0; i < n; ++i) {
    int a = hob_fuzzy_match(gui_snippet_name(i), g_snippets.search);
    int b = hob_fuzzy_match(gui_snippet_sql(i), g_snippets.search);
    // An entry ranks by its better field, so a snippet whose name does not match still shows when
    // its SQL does.
    scores[i] = a > b ? a : b;
  }
  return gui_sort_indices(ctx, scores, n, out);
}

void Chip(hob_ctx* ctx) {
  hob_chip_opts o{};
  o.size = 1;
  hob_chip(ctx, "Shared", &o);
}

void List(hob_ctx* ctx, float height) {
  hob_scroll_opts so{};
  so.name = "snippets-list";
  so.width = {HOB_SIZE_FIXED, kListWidth};
  so.height = {HOB_SIZE_FIXED, height};
  so.gap = 2;
  (void)hob_scroll_begin(ctx, &so);
  int order[GUI_SNIPPETS_MAX];
  int n = Ordered(ctx, order);
  (void)hob_highlight_push(ctx, g_snippets.search);
  for (int k = 0; k < n; ++k) {
    int i = order[k];
    // The id comes from the entry's index, not its place in the results, so two snippets with the
    // same name stay apart and a row keeps its id while the search reorders the list.
    hob_push_id_int(ctx, i);
    hob_box_desc row{};
    row.width = {HOB_SIZE_GROW, 1};
    row.gap = 4;
    row.cross_align = HOB_ALIGN_CENTER;
    (void)hob_row_begin(ctx, &row);
    hob_button_opts bo{};
    bo.size = HOB_BUTTON_SMALL;
    bo.fill_width = 1;
    bo.variant = i == gui_snippet_selected() ? HOB_BUTTON_PRIMARY : HOB_BUTTON_GHOST;
    // The row's colour was chosen before this call, so a newly clicked row turns primary on the
    // next frame, while Preview shows the new snippet in this one.
    if (hob_button(ctx, gui_snippet_name(i), &bo)) gui_snippet_select(i);
    if (gui_snippet_shared(i)) Chip(ctx);
    hob_close(ctx);
    hob_pop_id(ctx);
  }
  (void)hob_highlight_pop(ctx);
  if (n == 0)
    gui_hint_text(ctx, gui_snippet_count() ? "No matching snippets." : "No snippets yet.");
  hob_scroll_end(ctx);
}

void Preview(hob_ctx* ctx, float height) {
  hob_box_desc col{};
  col.width = {HOB_SIZE_GROW, 1};
  col.gap = 6;
  (void)hob_column_begin(ctx, &col);
  int s = gui_snippet_selected();
  // A negative index means nothing is selected. The column is already open here, so this early
  // exit has to close it itself.
  if (s < 0) {
    gui_hint_text(ctx, "Select a snippet to preview its SQL or save the current draft above.");
    hob_close(ctx);
    return;
  }
  hob_box_desc head{};
  head.gap = 6;
  head.cross_align = HOB_ALIGN_CENTER;
  (void)hob_row_begin(ctx, &head);
  hob_text_str(ctx, gui_snippet_name(s), HOB_FONT_MEDIUM, 13, hob_theme_color(ctx, 5), 0);
  if (gui_snippet_shared(s)) Chip(ctx);
  hob_close(ctx);
  if (gui_snippet_description(s)[0]) (void)hob_label_muted(ctx, gui_snippet_description(s));
  int params = gui_snippet_param_count(s);
  hob_scroll_opts so{};
  so.name = "snippet-sql-scroll";
  so.width = {HOB_SIZE_GROW, 1};
  // Leaves room for the lines around the code so that the column fits the list's height: at 270
  // the code gets 238, or 214 when a parameter line follows.
  so.height = {HOB_SIZE_FIXED, height - (params ? 56.0f : 32.0f)};
  (void)hob_scroll_begin(ctx, &so);
  hob_code_block_opts cb{};
  cb.language = "sql";
  hob_code_block(ctx, "snippet-sql-preview", gui_snippet_sql(s), &cb);
  hob_scroll_end(ctx);
  if (params) {
    // Builds one sentence from the names: for a and b it starts "Parameters :a, :b."
    std::string text = "Parameters ";
    for (int k = 0; k < params; ++k) {
      if (k) text += ", ";
      text += ":";
      text += gui_snippet_param(s, k);
    }
    text += ". The draft keeps them; Run asks for their values and binds them.";
    char line[1216];
    gui_copy_text(line, sizeof(line), text.c_str());  // ends on a whole character
    (void)hob_label_muted(ctx, line);
  }
  hob_close(ctx);
}

void Footer(hob_ctx* ctx, gui_conn* c) {
  hob_modal_footer(ctx);
  int s = gui_snippet_selected();
  hob_button_opts del{};
  del.variant = HOB_BUTTON_DANGER;
  // The sign test comes first, so the shared lookup never runs with a negative index. Shared
  // snippets cannot be deleted from this dialog.
  del.disabled = s < 0 || gui_snippet_shared(s);
  if (hob_button(ctx, "Delete##snippet", &del)) hob_popup_open(ctx, "snippet-delete");
  hob_confirm_opts co{};
  co.title = "Delete this snippet?";
  co.confirm_label = "Delete";
  co.danger = 1;
  // Called on every frame, outside the button's branch, because the popover stays up long after
  // the click that opened it. The selection is checked again since it may have gone in the
  // meantime.
  if (hob_confirm_popover(ctx, "snippet-delete", &co) && s >= 0)
    c->action = GUI_ACTION_DELETE_SNIPPET;
  hob_spacer(ctx);
  // Clears the flag that gui_snippets_dialog watches through its open pointer, so the focus is
  // handed back later in this same frame.
  if (hob_button(ctx, "Close##snippets", nullptr)) c->modal[GUI_MODAL_SNIPPETS] = 0;
  hob_button_opts open{};
  open.variant = HOB_BUTTON_PRIMARY;
  open.disabled = s < 0;
  if (hob_button(ctx, "Open in new draft", &open)) c->action = GUI_ACTION_OPEN_SNIPPET;
  hob_modal_footer_end(ctx);
}

}  // namespace

void gui_snippets_dialog(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c) return;
  uint8_t* open = &c->modal[GUI_MODAL_SNIPPETS];
  bool was_open = g_snippets.was_open;
  // A finished save closes the dialog before it is drawn. Its info text would then have no place
  // to appear, so it goes out as a notice instead.
  if (*open && g_snippets.close_after_save) {
    *open = 0;
    g_snippets.focus_name = 0;
    g_snippets.close_after_save = 0;
    if (g_snippets.info[0]) gui_notice(ctx, g_snippets.info);
  }
  if (*open) {
    hob_modal_opts mo{};
    mo.width = 820;
    mo.description =
        "Personal snippets and repo-shared .vantel/queries/*.sql files. Opening puts the SQL in "
        "a new draft, :params included; nothing executes.";
    if (hob_modal(ctx, "SQL Snippets", open, &mo)) {
      SaveForm(ctx, c);
      Alert(ctx);
      hob_text_field_opts so{};
      so.placeholder = "Search snippets by name or SQL...";
      (void)hob_search_field(ctx, "snippets-search", g_snippets.search, sizeof(g_snippets.search),
                             &so);
      // One height serves both columns: 210 in a window 700 high, 270 from 760 up.
      float height = hob_viewport_size(ctx).y < 760 ? 210.0f : 270.0f;
      hob_box_desc row{};
      row.width = {HOB_SIZE_GROW, 1};
      row.gap = 12;
      (void)hob_row_begin(ctx, &row);
      List(ctx, height);
      Preview(ctx, height);
      hob_close(ctx);
      Footer(ctx, c);
      hob_modal_end(ctx);
    }
  }
  g_snippets.was_open = *open;
  // True only in the frame where the dialog goes from open to closed, so the focus is returned
  // once and not taken from the user later. A name focus still pending is dropped too, so it
  // cannot act on the next opening.
  if (was_open && !*open) {
    g_snippets.focus_name = 0;
    if (c->return_focus) hob_set_focus(ctx, c->return_focus);
  }
}
