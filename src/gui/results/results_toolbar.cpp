// The toolbar row of a Results panel (view switch, metadata note, Edit structure, Filter,
// Inspector, Find, Refresh, Result actions) and the WHERE bar of a table tab's Data view.
#include <stdio.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

bool TableTab(const gui_conn* c) { return gui_is_table_tab(c->active_tab); }

// Plan, Raw plan or Columns of a draft result that carries a plan.
void PlanViewSwitch(hob_ctx* ctx, gui_conn* c) {
  // The order gives the numbers stored in plan.mode: 0 Plan, 1 Raw plan, 2 Columns.
  static const char* const kModes[3] = {"Plan", "Raw plan", "Columns"};
  int32_t mode = c->plan.mode;
  hob_segmented_opts so{};
  so.size = 1;
  // Clicking the mode already shown must not run a view command again, and an index outside the
  // three labels is dropped.
  if (!hob_segmented(ctx, "plan-view", kModes, 3, &mode, &so) || mode == c->plan.mode || mode < 0 ||
      mode > 2)
    return;
  c->plan.mode = mode;
  // Plan and Raw plan share the Data view, so plan_shown tells them apart; only Columns goes
  // through the other command.
  c->results.plan_shown = mode == 0;
  gui_command_run(ctx, mode == 2 ? GUI_COMMAND_SHOW_RESULT_COLUMNS : GUI_COMMAND_SHOW_RESULT_DATA);
}

// Nothing can be switched while busy, or when the result has neither a table name nor columns.
// Both ways out must pop the disabled state, or it would spread to the rest of the toolbar.
void ViewSwitch(hob_ctx* ctx, gui_conn* c) {
  gui_results* r = &c->results;
  hob_push_disabled(ctx, c->busy || (!r->table[0] && r->cols == 0));
  if (!TableTab(c) && r->has_plan) {
    PlanViewSwitch(ctx, c);
    hob_pop_disabled(ctx);
    return;
  }
  // Label, command and r->view share one index, so the two arrays must keep the same order:
  // Indexes is 2 and runs GUI_COMMAND_INSPECT_INDEXES.
  static const char* const kViews[5] = {"Data", "Columns", "Indexes", "Keys", "DDL"};
  static const int kCommands[5] = {GUI_COMMAND_SHOW_RESULT_DATA, GUI_COMMAND_SHOW_RESULT_COLUMNS,
                                   GUI_COMMAND_INSPECT_INDEXES, GUI_COMMAND_INSPECT_CONSTRAINTS,
                                   GUI_COMMAND_INSPECT_DDL};
  int32_t view = r->view;
  hob_segmented_opts so{};
  so.size = 1;
  // A result that is no table tab gets only the first two entries, since indexes, keys and DDL
  // belong to a table. The view itself is changed by the command, not here.
  if (hob_segmented(ctx, "result-tab", kViews, TableTab(c) ? 5 : 2, &view, &so) &&
      view != r->view && view >= 0 && view < 5)
    gui_command_run(ctx, kCommands[view]);
  hob_pop_disabled(ctx);
}

void EditStructure(hob_ctx* ctx, gui_conn* c) {
  if (!TableTab(c) || !c->results.table[0]) return;
  const char* tip =
      "Edit structure: rename, add or drop columns, change type, NOT NULL or default, add or drop "
      "indexes. Changes collect as a draft; nothing runs until Review & commit.";
  // Usable only in the Columns view, while idle, and while structure.tab is 0.
  bool disabled = c->busy || c->results.view != 1 || c->structure.tab;
  if (c->results.view != 1) tip = "Edit structure: open the Columns view first";
  // Tested last so that it overrides both the disabled flag and the hint to open the Columns view,
  // which would not help on this engine.
  if (c->engine_class == 3) {
    disabled = true;
    tip =
        "Edit structure is not available for SQL Server yet; write ALTER TABLE statements in the "
        "SQL scratchpad";
  }
  hob_button_opts o = gui_small_button(HOB_BUTTON_GHOST, nullptr, tip, disabled);
  if (hob_icon_button(ctx, "\xEE\x87\xB9", &o)) gui_command_run(ctx, GUI_COMMAND_EDIT_STRUCTURE);
}

void FilterButton(hob_ctx* ctx, gui_conn* c) {
  if (!TableTab(c)) return;
  gui_tab_slot* t = &c->tabs[c->active_tab];
  bool applied = t->applied_where[0] != 0;
  bool data = c->results.view == 0;
  // The most pressing text wins: first how to make the button usable, then the condition in force,
  // and only then the general hint.
  const char* tip = !data     ? "Filter rows: open the Data view first"
                    : applied ? t->applied_where
                              : "Show database WHERE condition";
  hob_button_opts o = gui_small_button(HOB_BUTTON_GHOST, "\xEE\x83\x9C", tip, c->busy || !data);
  // Stays lit while a filter is applied even if the bar is closed, so hidden rows do not go
  // unnoticed.
  o.selected = t->extra.where_open || applied;
  int rows = gui_filter_row_counts(c, c->active_tab);
  // The row count is shown only when the rows really describe the applied condition. A
  // hand-written WHERE, a changed draft or zero rows count as one filter: three rows matching the
  // applied text give "Filter (3)", a typed "id > 10" without rows gives "Filter (1)".
  if (t->filter.not_representable || strcmp(t->where, t->applied_where) != 0 || rows == 0) rows = 1;
  char label[32];
  snprintf(label, sizeof(label), "Filter (%d)", rows);
  if (!hob_button(ctx, applied ? label : "Filter", &o)) return;
  t->extra.where_open = !t->extra.where_open;
  // The field does not exist until the bar is drawn, so the focus is left as a request instead of
  // being set here.
  if (t->extra.where_open) c->filter_ui.where_focus = 1;  // served by the WHERE bar
}

// A toggle: an open Inspector is closed, otherwise it is focused through gui_focus_panel.
void InspectorButton(hob_ctx* ctx, gui_conn* c) {
  bool shown = c->panel_visible[GUI_PANEL_INSPECTOR] != 0;
  hob_button_opts o = gui_small_button(
      HOB_BUTTON_GHOST, nullptr,
      shown ? "Close the Inspector" : "Inspector: the selected cell or row in full (Ctrl+4)",
      false);
  o.selected = shown;
  if (!hob_icon_button(ctx, "\xEE\x84\x86", &o)) return;
  if (shown) {
    c->panel_visible[GUI_PANEL_INSPECTOR] = 0;
    // Closing also ends any zoom, whichever panel held it, since -1 is no panel index.
    c->zoomed_panel = -1;
  } else {
    gui_focus_panel(ctx, GUI_PANEL_INSPECTOR);
  }
}

// Draws one menu entry whose enabled state comes from the command itself, so the menu keeps no
// conditions of its own. Returns true only when the entry was picked and its command was run.
bool Item(hob_ctx* ctx, const char* label, const char* icon, const char* hint, int command) {
  hob_group_item_opts o{};
  o.icon = icon;
  o.hint = hint;
  o.disabled = !gui_command_enabled(command);
  if (!hob_group_item(ctx, label, &o)) return false;
  gui_command_run(ctx, command);
  return true;
}

// The table tab's part of the Result actions menu: row changes, the second view and closing.
void TableActions(hob_ctx* ctx, gui_conn* c) {
  hob_menu_separator(ctx);
  hob_menu_label(ctx, "Table Data changes (write mode, pending until commit)");
  (void)Item(ctx, "Add row", "\xEE\x84\xBD", "Ctrl Shift N", GUI_COMMAND_ADD_ROW);
  (void)Item(ctx, "Delete selected rows / unmark", "\xEE\x86\x8E", "Ctrl Delete",
             GUI_COMMAND_DELETE_ROWS);
  hob_menu_separator(ctx);
  // The split commands open the table in the opposite panel, so the heading depends on which view
  // is being drawn.
  hob_menu_label(ctx, c->shell.loaded_view ? "Open this table in Results too"
                                           : "Open this table in Results 2 too");
  (void)Item(ctx, "Split right", "\xEE\x87\x81", nullptr, GUI_COMMAND_SPLIT_RIGHT);
  (void)Item(ctx, "Split down", "\xEE\x87\x81", nullptr, GUI_COMMAND_SPLIT_DOWN);
  // Left out rather than greyed when the command is off. It does not go through Item because it
  // needs a check mark.
  if (gui_command_enabled(GUI_COMMAND_SYNC_SCROLL)) {
    hob_group_item_opts so{};
    so.icon = "\xEE\x84\x82";
    so.checked = c->shell.sync_scroll;
    if (hob_group_item(ctx, "Sync scroll", &so)) gui_command_run(ctx, GUI_COMMAND_SYNC_SCROLL);
  }
  hob_menu_separator(ctx);
  hob_group_item_opts close{};
  close.hint = "Ctrl W";
  // Built by hand rather than through Item, because it depends on busy alone and the focus has to
  // move before the command runs.
  close.disabled = c->busy;
  if (!hob_group_item(ctx, "Close table", &close)) return;
  // The menu can be opened in a panel that does not have the focus. Focusing the panel that drew
  // it first means the close command finds this table's panel focused and not the other one.
  c->focused_panel = c->shell.loaded_view ? GUI_PANEL_RESULTS2 : GUI_PANEL_RESULTS;
  gui_command_run(ctx, GUI_COMMAND_CLOSE_ACTIVE);
}

void ResultActions(hob_ctx* ctx, gui_conn* c) {
  hob_menu_button_opts mo{};
  mo.icon = "\xEE\x82\xB6";
  mo.icon_only = 1;
  mo.width = 320;
  mo.variant = HOB_BUTTON_GHOST;
  // While the menu is closed nothing more is drawn, and hob_menu_end must not be reached, as it
  // pairs only with an open menu.
  if (!hob_menu_button(ctx, "Result actions", &mo)) return;
  // The order must match the copy commands, which are reached by adding the index to
  // GUI_COMMAND_COPY_CSV: JSON is index 1 and runs GUI_COMMAND_COPY_CSV + 1.
  static const char* const kNames[4] = {"CSV", "JSON", "Markdown", "SQL INSERT"};
  (void)Item(ctx, "Copy selection as TSV", "\xEE\x82\x9E", "Ctrl C",
             GUI_COMMAND_COPY_SELECTION_TSV);
  for (int f = 0; f < 4; ++f) {
    char label[64];
    snprintf(label, sizeof(label), "Copy selection as %s", kNames[f]);
    (void)Item(ctx, label, nullptr, nullptr, GUI_COMMAND_COPY_CSV + f);
  }
  (void)Item(ctx, "Auto-fit all columns", "\xEE\x84\x93", nullptr, GUI_COMMAND_AUTOFIT_ALL_COLUMNS);
  hob_menu_separator(ctx);
  hob_menu_label(ctx, "Export");
  if (TableTab(c))
    (void)Item(ctx, "Export table...", "\xEE\x82\xB2", nullptr, GUI_COMMAND_EXPORT_TABLE);
  (void)Item(ctx, "Visible loaded Data...", nullptr, nullptr, GUI_COMMAND_EXPORT_LOADED);
  (void)Item(ctx, "Execute scratchpad + full export...", nullptr, nullptr,
             GUI_COMMAND_EXPORT_QUERY);
  if (TableTab(c)) TableActions(ctx, c);
  hob_menu_end(ctx);
}

}  // namespace

// Draws for the loaded view, since every part reads c->results and active_tab; the panel's view
// must be swapped in beforehand. The spacer after the view switch pushes the note and the buttons
// to the right end.
void gui_results_toolbar(hob_ctx* ctx, gui_conn* c) {
  gui_row_begin(ctx);
  ViewSwitch(ctx, c);
  hob_spacer(ctx);
  if (c->results.store.metadata_note[0]) gui_hint_text(ctx, c->results.store.metadata_note);
  EditStructure(ctx, c);
  FilterButton(ctx, c);
  InspectorButton(ctx, c);
  hob_button_opts find =
      gui_small_button(HOB_BUTTON_GHOST, nullptr, "Find in visible loaded results (/)",
                       !gui_command_enabled(GUI_COMMAND_FIND_IN_RESULTS));
  if (hob_icon_button(ctx, "\xEE\x85\x91", &find))
    gui_command_run(ctx, GUI_COMMAND_FIND_IN_RESULTS);
  // A result without a table name has no dataset to load again, so it gets no Refresh button.
  if (c->results.table[0]) {
    hob_button_opts ref =
        gui_small_button(HOB_BUTTON_GHOST, nullptr, "Refresh current dataset (r)", c->busy);
    if (hob_icon_button(ctx, "\xEE\x85\x85", &ref))
      gui_command_run(ctx, GUI_COMMAND_REFRESH_DATASET);
  }
  ResultActions(ctx, c);
  hob_close(ctx);
}

void gui_apply_where(hob_ctx* ctx, gui_conn* c) {
  gui_tab_slot* t = &c->tabs[c->active_tab];
  gui_copy_text(c->results_ui.table_to_browse, sizeof(c->results_ui.table_to_browse), t->title);
  // The draft becomes the applied filter before the browse is posted, so the request and the sync
  // comparison both see the new condition.
  gui_copy_text(t->applied_where, sizeof(t->applied_where), t->where);
  // The old page number belongs to the old filter; page 7 may not exist among fewer rows.
  t->page = 0;
  gui_post_action(GUI_ACTION_BROWSE_TABLE);
  c->refresh = 1;
  if (ctx) hob_request_redraw(ctx);
}

void gui_where_bar(hob_ctx* ctx, gui_conn* c) {
  if (!TableTab(c) || c->results.view != 0) return;
  gui_tab_slot* t = &c->tabs[c->active_tab];
  gui_filter_tab* f = &t->filter;
  // Taken before the field is drawn, so text typed in this frame brings up the draft note in the
  // next one.
  bool differs = strcmp(t->where, t->applied_where) != 0;
  // An unapplied draft keeps the bar visible even when it was toggled shut, so the difference from
  // the loaded rows cannot be hidden.
  if (!t->extra.where_open && !differs) return;
  gui_filter_rows_editor(ctx, c, c->active_tab);
  gui_row_begin(ctx);
  gui_muted_text(ctx, "WHERE", 12);
  uint32_t id = hob_id(ctx, "table-where");
  // While the bar is disabled the request stays pending and is served in the first frame that can
  // take the focus.
  if (c->filter_ui.where_focus && !hob_is_disabled(ctx)) {
    hob_set_focus(ctx, id);
    c->filter_ui.where_focus = 0;
  }
  // Set when t->where was changed from outside the field; the field's own editing state is then
  // reset to the new text, once.
  if (f->reload) {
    hob_text_field_reset(ctx, id, t->where);
    f->reload = 0;
  }
  hob_text_field_opts fo{};
  fo.placeholder = "Database condition, e.g. id > 10";
  fo.disabled = c->busy;
  fo.size = 1;
  uint32_t flags = hob_text_field(ctx, "table-where", t->where, sizeof(t->where), &fo);
  c->filter_ui.where_editing = hob_focused_id(ctx) == id;
  // Rows whose build failed keep Apply off until they are mended (a Describe failure does not).
  bool blocked = !f->not_representable && f->row_count > 0 && f->error[0] &&
                 strncmp(f->error, "Describe:", 9) != 0;
  // With two rows, an error starting with "Describe:" matches the nine compared characters and
  // leaves Apply on, while any other error turns it off. Without rows, or with a hand-written
  // condition, the error does not matter.
  hob_button_opts apply = gui_small_button(0, nullptr, nullptr, c->busy || blocked);
  // Enter in the field bypasses the button, so it has to repeat the busy and blocked tests.
  bool go =
      hob_button(ctx, "Apply", &apply) || ((flags & HOB_TEXT_SUBMITTED) && !c->busy && !blocked);
  bool clear = false;
  // Offered while there is anything to remove: a draft, an applied condition, or filter rows that
  // have not produced a condition yet.
  if (t->where[0] || t->applied_where[0] || f->row_count > 0) {
    hob_button_opts o = gui_small_button(HOB_BUTTON_GHOST, nullptr, nullptr, c->busy);
    clear = hob_button(ctx, "Clear", &o);
  }
  hob_close(ctx);
  if (differs)
    gui_muted_text(ctx, "WHERE draft not applied; paging uses the last successful filter.", 12);
  // Clear wins over Apply if both arrive in one frame. The emptied filter is applied at once, so
  // no separate Apply is needed.
  if (clear) {
    gui_filter_clear(c, c->active_tab);
    gui_filter_apply(c, c->active_tab);
  } else if (go) {
    c->filter_ui.where_editing = 0;
    // Changed rows mean t->where may still hold the text of the earlier rows, and applying now
    // would use that old condition.
    if (f->rows_changed)
      f->apply_after_build = 1;  // applied once the driver has built the rows' WHERE
    else
      gui_filter_apply(c, c->active_tab);
  }
  if (go || clear) hob_request_redraw(ctx);
}

hob_button_opts gui_small_button(uint32_t variant, const char* icon, const char* tooltip,
                                 bool disabled) {
  // Zeroed first, so options not set below, such as selected, start off and callers can set them
  // on the returned copy.
  hob_button_opts o{};
  o.size = HOB_BUTTON_SMALL;
  o.variant = variant;
  o.leading_icon = icon;
  o.tooltip = tooltip;
  o.disabled = disabled ? 1 : 0;
  return o;
}

void gui_row_begin(hob_ctx* ctx) {
  hob_box_desc d{};
  d.gap = 8;
  d.cross_align = HOB_ALIGN_CENTER;
  (void)hob_row_begin(ctx, &d);
}

void gui_warning_text(hob_ctx* ctx, const char* text, float size) {
  hob_text_style s{};
  s.size = size;
  s.color = HOB_TOKEN(HOB_COL_WARNING);
  (void)hob_text_styled(ctx, text, &s);
}

void gui_muted_text(hob_ctx* ctx, const char* text, float size) {
  hob_text_style s{};
  s.size = size;
  s.color = HOB_TOKEN(HOB_COL_TEXT_SECONDARY);
  // Keeps notes in a toolbar row to one line; gui_warning_text leaves this at 0, so longer
  // warnings can wrap.
  s.no_wrap = 1;
  (void)hob_text_styled(ctx, text, &s);
}
