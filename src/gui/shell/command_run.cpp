// Carrying out commands: posts, stores and the effects that stay inside the layer.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include "gui/explorer/explorer.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_results.h"
#include "gui/results/results.h"
#include "gui/shell/commands_internal.h"
#include "gui/snippet_list.h"
#include "hob/widgets/hob_floating.h"

namespace {

// Called before a dialog opens, because the dialog takes the focus and the old widget id would be
// lost. Without a context it stores 0.
void SaveFocus(hob_ctx* ctx, gui_conn* c) { c->return_focus = ctx ? hob_focused_id(ctx) : 0; }

// Writes the code straight into c->action and replaces what was there, so arguments such as
// action_arg are set alongside it.
void Store(gui_conn* c, int code) { c->action = code; }

void Zoom(hob_ctx* ctx, int id) {
  if (!ctx) return;
  float z = hob_zoom(ctx);
  // Steps by 0.1 and rounds to the nearest 0.05, so float errors do not build up over repeated
  // steps: 1.0 becomes 1.1, and 1.13 becomes 1.25.
  if (id == GUI_COMMAND_ZOOM_IN) z = roundf((z + 0.1f) * 20.0f) / 20.0f;
  if (id == GUI_COMMAND_ZOOM_OUT) z = roundf((z - 0.1f) * 20.0f) / 20.0f;
  if (id == GUI_COMMAND_ZOOM_RESET) z = 1.0f;
  hob_set_zoom(ctx, z);
  char text[48];
  // Reads the zoom back instead of printing z, so the toast tells what was really applied.
  snprintf(text, sizeof(text), "UI zoom %d%%", static_cast<int>(lroundf(hob_zoom(ctx) * 100.0f)));
  gui_notice(ctx, text);
}

void NewDraft(hob_ctx* ctx, gui_conn* c) {
  (void)c;
  if (!gui_draft_open_text("", "")) {
    gui_notice(ctx, "All 32 drafts are open. Close a draft to create another.");
  }
}

void CloseConnection(gui_conn* c) {
  (void)c;
  int slot = gui_conn_shown_slot();
  // When confirmation is needed, the slot is remembered and only the dialog flag is raised.
  // Otherwise the close is left as a request in strip_kind and strip_value. Neither path closes
  // the connection here, and both act on the shown slot rather than on c.
  if (gui_conn_close_needs_confirm(slot)) {
    g_gui.close_slot = slot;
    g_gui.close_open = 1;
    if (g_gui.shown) g_gui.shown->modal[GUI_MODAL_CLOSE_CONN] = 1;
    return;
  }
  g_gui.strip_kind = 2;
  g_gui.strip_value = slot;
}

// Every close of a table tab goes through the tab close, which asks first when the tab holds
// pending edits or a structure draft and otherwise drops them with the tab. Inside the panels
// the close waits for the main frame, as a close from the tab bar does.
void CloseTableTab(hob_ctx* ctx, gui_conn* c) {
  int tab = c->active_tab;
  if (!gui_is_table_tab(tab)) return;
  // Stored as tab + 1 so that 0 can mean that nothing waits: tab 3 is kept as 4.
  if (g_gui.in_frame_panels)
    c->shell.deferred_tab_close = tab + 1;
  else
    gui_table_tab_close(ctx, tab, 0);
}

void HidePanel(hob_ctx* ctx, gui_conn* c) {
  // Used as an index without a check; the rule of the close command has already ensured that a
  // valid, visible panel has the focus.
  int p = c->focused_panel;
  c->panel_visible[p] = 0;
  c->zoomed_panel = -1;
  // Tries the next five positions after p, wrapping at GUI_PANELS, and focuses the first visible
  // panel. If none is visible, the focus is left as it is.
  for (int k = 1; k <= 5; ++k) {
    int q = (p + k) % GUI_PANELS;
    if (c->panel_visible[q]) {
      gui_focus_panel(ctx, q);
      return;
    }
  }
}

// Returns true when the id was handled, also if the handler had nothing to change. False passes
// the id on to the next group, so an id belongs in one group only.
bool RunPanels(hob_ctx* ctx, gui_conn* c, int id) {
  switch (id) {
    case GUI_COMMAND_FOCUS_EXPLORER:
    case GUI_COMMAND_FOCUS_SQL_EDITOR:
    case GUI_COMMAND_FOCUS_RESULTS:
    case GUI_COMMAND_FOCUS_INSPECTOR:
      // The panel number is the distance from the first focus command, so these four constants
      // must stay consecutive and in panel order.
      gui_focus_panel(ctx, id - GUI_COMMAND_FOCUS_EXPLORER);
      return true;
    case GUI_COMMAND_FILTER_TABLES:
      gui_focus_panel(ctx, GUI_PANEL_EXPLORER);
      // The request names the next frame, since the current one may already have drawn the filter
      // box.
      c->explorer.focus_filter_frame = ctx ? hob_frame_index(ctx) + 1 : 1;
      return true;
    case GUI_COMMAND_ZOOM_PANEL:
      // Works as a toggle: -1 stands for no zoom, and zooming the same panel again restores the
      // layout.
      c->zoomed_panel = c->zoomed_panel == c->focused_panel ? -1 : c->focused_panel;
      return true;
    case GUI_COMMAND_RESTORE_LAYOUT:
      c->zoomed_panel = -1;
      return true;
    case GUI_COMMAND_CLOSE_ACTIVE:
      if (c->focused_panel == GUI_PANEL_SQL) {
        // Goes back through gui_command_run so that closing the draft gets its own enabled check
        // and, inside the panels, its own deferral.
        gui_command_run(ctx, GUI_COMMAND_CLOSE_DRAFT);
      } else if ((c->focused_panel == GUI_PANEL_RESULTS ||
                  c->focused_panel == GUI_PANEL_RESULTS2) &&
                 gui_is_table_tab(c->active_tab)) {
        CloseTableTab(ctx, c);
      } else {
        HidePanel(ctx, c);
      }
      return true;
    case GUI_COMMAND_RESET_PANEL_LAYOUT:
      c->zoomed_panel = -1;
      c->panel_visible[GUI_PANEL_RESULTS2] = 0;
      c->shell.sync_scroll = 0;
      (void)gui_results_select(0);
      gui_dock_default_layout(ctx);
      gui_focus_panel(ctx, GUI_PANEL_EXPLORER);
      return true;
    case GUI_COMMAND_SPLIT_RIGHT:
    case GUI_COMMAND_SPLIT_DOWN:
      (void)gui_split_open(ctx, id - GUI_COMMAND_SPLIT_RIGHT);
      // Opens the table in the view that is not loaded now: from view 0 it goes to 1, otherwise to
      // 0. The split is opened first so that the second view has a panel.
      gui_open_table_in_view(ctx, c->results.catalog_table, c->shell.loaded_view == 0 ? 1 : 0);
      return true;
    case GUI_COMMAND_OPEN_AGENT:
      gui_focus_panel(ctx, GUI_PANEL_AGENT);
      return true;
    case GUI_COMMAND_TOGGLE_EXPLORER:
      c->panel_visible[GUI_PANEL_EXPLORER] = !c->panel_visible[GUI_PANEL_EXPLORER];
      c->zoomed_panel = -1;
      return true;
    case GUI_COMMAND_FOCUS_RESULTS2:
      gui_focus_panel(ctx, GUI_PANEL_RESULTS2);
      return true;
    default:
      return false;
  }
}

bool RunDialogs(hob_ctx* ctx, gui_conn* c, int id) {
  switch (id) {
    case GUI_COMMAND_OPEN_CONNECTION:
      SaveFocus(ctx, c);
      gui_conn_open_dialog();
      return true;
    case GUI_COMMAND_SWITCH_THEME:
      gui_theme_picker_open(ctx);
      return true;
    case GUI_COMMAND_KEYBOARD_SHORTCUTS:
      SaveFocus(ctx, c);
      c->modal[GUI_MODAL_SHORTCUTS] = 1;
      // Cleared so that the list opens unfiltered instead of with the last search.
      c->shortcut_filter[0] = 0;
      c->shortcut_focus_request = 1;
      return true;
    case GUI_COMMAND_SEARCH_HISTORY:
      SaveFocus(ctx, c);
      c->modal[GUI_MODAL_HISTORY] = 1;
      return true;
    case GUI_COMMAND_OPEN_SQL_FILE:
    case GUI_COMMAND_SAVE_DRAFT:
      SaveFocus(ctx, c);
      // Opening and saving share one dialog, and this flag tells it which of the two to do.
      c->drafts.file_save = id == GUI_COMMAND_SAVE_DRAFT;
      c->modal[GUI_MODAL_SQL_FILE] = 1;
      return true;
    case GUI_COMMAND_GO_TO_TABLE:
      SaveFocus(ctx, c);
      c->modal[GUI_MODAL_GOTO_TABLE] = 1;
      return true;
    case GUI_COMMAND_CHECK_UPDATES:
      SaveFocus(ctx, c);
      (void)gui_update_check_now();
      return true;
    case GUI_COMMAND_SWITCH_DATABASE:
      gui_switch_database_open(ctx, c);
      return true;
    case GUI_COMMAND_SHOW_ER_DIAGRAM:
      SaveFocus(ctx, c);
      // The diagram's state is set up before the load is posted.
      gui_er_start(c);
      gui_post_action(GUI_ACTION_LOAD_ER_DIAGRAM);
      return true;
    case GUI_COMMAND_CREATE_TABLE:
      SaveFocus(ctx, c);
      gui_create_table_start(c);
      return true;
    case GUI_COMMAND_SQL_SNIPPETS:
    case GUI_COMMAND_SAVE_AS_SNIPPET:
      SaveFocus(ctx, c);
      gui_snippets_open(id == GUI_COMMAND_SAVE_AS_SNIPPET);
      c->modal[GUI_MODAL_SNIPPETS] = 1;
      Store(c, GUI_ACTION_LIST_SNIPPETS);
      return true;
    case GUI_COMMAND_TOGGLE_WRITE_MODE:
      // An open transaction leads to the rollback dialog instead of a switch. Turning writing on
      // for a production connection opens a prompt with its text cleared. Everything else,
      // including turning writing off on production without a transaction, toggles at once.
      if (c->tx_open)
        c->modal[GUI_MODAL_ROLLBACK] = 1;
      else if (!c->writing && c->write.production) {
        c->write.prod_text[0] = 0;
        c->write.prod_open = 1;
        c->write.prod_focus = 1;
      } else
        gui_post_action(GUI_ACTION_TOGGLE_WRITE_MODE);
      return true;
    case GUI_COMMAND_REPORT_BUG:
    case GUI_COMMAND_REQUEST_FEATURE:
      SaveFocus(ctx, c);
      gui_feedback_open(id == GUI_COMMAND_REPORT_BUG ? 0 : 1);
      if (id == GUI_COMMAND_REPORT_BUG) g_gui.crash_notice = 0;
      return true;
    default:
      return false;
  }
}

bool RunActions(hob_ctx* ctx, gui_conn* c, int id) {
  switch (id) {
    case GUI_COMMAND_CANCEL_QUERY:
      gui_post_action(GUI_ACTION_CANCEL_REQUEST);
      return true;
    case GUI_COMMAND_BROWSE_TABLE:
      gui_browse_selected_table(ctx);
      return true;
    case GUI_COMMAND_OPEN_REFERENCED_TABLE:
      gui_reference_open_key(ctx, c);
      return true;
    case GUI_COMMAND_INSPECT_REFERENCED_ROW:
      gui_reference_start(c);
      return true;
    case GUI_COMMAND_OPEN_INSPECTED_ROW:
      gui_reference_open_filtered(ctx, c);
      return true;
    case GUI_COMMAND_CLEAR_LOADED_FILTERS:
      // Zeroing the array clears each used flag, so FilterCount becomes 0 and the command disables
      // itself.
      memset(c->results.filters, 0, sizeof(c->results.filters));
      Store(c, GUI_ACTION_CLEAR_LOADED_FILTERS);
      return true;
    case GUI_COMMAND_NEW_DRAFT:
      NewDraft(ctx, c);
      return true;
    case GUI_COMMAND_CLOSE_DRAFT:
      gui_draft_request_close(c->current_draft);
      gui_draft_flush_toast(ctx, c);
      return true;
    case GUI_COMMAND_TOGGLE_LINE_COMMENT:
    case GUI_COMMAND_DUPLICATE_LINES:
    case GUI_COMMAND_MOVE_LINES_UP:
    case GUI_COMMAND_MOVE_LINES_DOWN:
    case GUI_COMMAND_FIND_IN_DRAFT:
    case GUI_COMMAND_FIND_REPLACE_IN_DRAFT:
      // Numbered from 1, leaving 0 free for no command. The six constants must stay consecutive,
      // as the editor receives only this offset.
      c->drafts.editor_command = id - GUI_COMMAND_TOGGLE_LINE_COMMENT + 1;
      return true;
    case GUI_COMMAND_COPY_CSV:
    case GUI_COMMAND_COPY_JSON:
    case GUI_COMMAND_COPY_MARKDOWN:
    case GUI_COMMAND_COPY_SQL_INSERT:
      // The format is the offset from the CSV command, so the order of the copy constants defines
      // the format numbers.
      c->action_arg = id - GUI_COMMAND_COPY_CSV;
      c->copy_format = id - GUI_COMMAND_COPY_CSV;
      Store(c, GUI_ACTION_COPY_CELLS_AS);
      return true;
    case GUI_COMMAND_FILTER_EQUALS:
    case GUI_COMMAND_FILTER_NOT_EQUALS:
    case GUI_COMMAND_FILTER_CONDITION:
      // One mode, the offset from the "equals" command, goes to three fields that have to agree.
      c->action_arg = c->quick_filter_mode = c->explorer.explore_mode =
          id - GUI_COMMAND_FILTER_EQUALS;
      Store(c, GUI_ACTION_QUICK_FILTER);
      return true;
    case GUI_COMMAND_NEXT_PAGE:
    case GUI_COMMAND_PREVIOUS_PAGE:
      // The rules have already held the page between 0 and 1000000, so no check is needed here.
      // The page is changed before the post so that the browse action finds the new one.
      c->tabs[c->active_tab].page += id == GUI_COMMAND_NEXT_PAGE ? 1 : -1;
      gui_post_action(GUI_ACTION_BROWSE_TABLE);
      return true;
    case GUI_COMMAND_OPEN_CONNECTION_TAB:
      // The strip requests share these two fields: kind 2 closes a slot, 3 opens a tab and 4
      // reopens a slot. A later request in the same frame replaces an earlier one.
      g_gui.strip_kind = 3;
      g_gui.strip_value = 0;
      return true;
    case GUI_COMMAND_CLOSE_CONNECTION:
      CloseConnection(c);
      return true;
    case GUI_COMMAND_REOPEN_CONNECTION:
      g_gui.strip_kind = 4;
      g_gui.strip_value = gui_conn_shown_slot();
      return true;
    case GUI_COMMAND_ZOOM_IN:
    case GUI_COMMAND_ZOOM_OUT:
    case GUI_COMMAND_ZOOM_RESET:
      Zoom(ctx, id);
      return true;
    case GUI_COMMAND_BEGIN_TRANSACTION:
      gui_post_action(GUI_ACTION_BEGIN_TRANSACTION);
      return true;
    case GUI_COMMAND_COMMIT_TRANSACTION:
      gui_post_action(GUI_ACTION_COMMIT_TRANSACTION);
      return true;
    case GUI_COMMAND_ROLLBACK_TRANSACTION:
      gui_post_action(GUI_ACTION_ROLLBACK_TRANSACTION);
      return true;
    case GUI_COMMAND_REVIEW_EDITS:
      gui_post_action(GUI_ACTION_REVIEW_EDITS);
      return true;
    case GUI_COMMAND_DISCARD_EDITS:
      gui_edits_reset();
      return true;
    case GUI_COMMAND_FETCH_MORE_ROWS:
      gui_post_action(GUI_ACTION_FETCH_MORE_ROWS);
      return true;
    case GUI_COMMAND_VIM_MODE:
      c->vim_mode = !c->vim_mode;
      return true;
    case GUI_COMMAND_CLOSE_TABLE_TAB:
      CloseTableTab(ctx, c);
      return true;
    case GUI_COMMAND_RESYNC_CONNECTION:
      gui_post_action(GUI_ACTION_RESYNC_CATALOG);
      return true;
    case GUI_COMMAND_COPY_DIAGNOSTICS:
      Store(c, GUI_ACTION_COPY_DIAGNOSTICS);
      g_gui.crash_notice = 0;
      return true;
    case GUI_COMMAND_DEBUG_HUD:
      g_gui.perf_hud = !g_gui.perf_hud;
      return true;
    default:
      return false;
  }
}

}  // namespace

void gui_command_run(hob_ctx* ctx, int id) {
  gui_conn* c = g_gui.target;
  // Checked again on each run, so shortcuts and buttons that call this need no test of their own,
  // and the handlers can rely on the rules.
  if (!c || !gui_command_enabled(id)) return;
  // Draft commands change the drafts that the panels may be drawing, so inside the panels they
  // wait. The test is a numeric range, so a command numbered between the two is deferred too. Only
  // one id is kept, and the last one wins.
  if (g_gui.in_frame_panels && id >= GUI_COMMAND_NEW_DRAFT && id <= GUI_COMMAND_SAVE_DRAFT) {
    c->deferred_draft_cmd = id;  // the main frame runs it after its panels and dialogs
    return;
  }
  // The groups are tried in order and the first that returns true ends the search; what none of
  // them knows goes to the results handler.
  if (!RunPanels(ctx, c, id) && !RunDialogs(ctx, c, id) && !RunActions(ctx, c, id))
    (void)gui_command_run_results(ctx, c, id);
  if (ctx) hob_request_redraw(ctx);
}
