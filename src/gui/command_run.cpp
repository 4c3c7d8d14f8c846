// Carrying out commands: posts, stores and the effects that stay inside the layer.
#include <math.h>
#include <stdio.h>
#include <string.h>
#include "gui/commands_internal.h"
#include "gui/gui_action_codes.h"
#include "hob/widgets/hob_floating.h"

namespace {

// Carries out a command by its numeric id on the connection in g_gui.target. The entry point at
// the end drops ids that are not enabled, sets some draft commands aside while panels are being
// built, and then offers the id to three switches and lastly to gui_command_run_results; the first
// one that returns true ends the search. Effects are mostly requests left in shared state: an
// action code in the connection's mailbox, a modal flag, or strip_kind with strip_value in g_gui.
// Dialog commands record the focused element before setting their flag, so that return_focus holds
// the element used before the dialog.
void SaveFocus(hob_ctx* ctx, gui_conn* c) { c->return_focus = ctx ? hob_focused_id(ctx) : 0; }

// Writes the mailbox code directly, without going through gui_post_action. The codes are a
// separate numbering from command ids: command 18 stores action 8.
void Store(gui_conn* c, int code) { c->action = code; }

// Steps land on multiples of 0.05, because the value is scaled by 20, rounded and divided back.
// From 1.13, id 94 gives 1.23 * 20 = 24.6, rounded to 25, so 1.25. Without a context there is no
// zoom to change and nothing happens.
void Zoom(hob_ctx* ctx, int id) {
  if (!ctx) return;
  float z = hob_zoom(ctx);
  if (id == 94) z = roundf((z + 0.1f) * 20.0f) / 20.0f;
  if (id == 95) z = roundf((z - 0.1f) * 20.0f) / 20.0f;
  if (id == 96) z = 1.0f;
  hob_set_zoom(ctx, z);
  char text[48];
  // Reads the zoom back after setting it, so the notice shows the value the context holds and not
  // the one requested.
  snprintf(text, sizeof(text), "UI zoom %d%%", static_cast<int>(lroundf(hob_zoom(ctx) * 100.0f)));
  gui_notice(ctx, text);
}

void NewDraft(hob_ctx* ctx, gui_conn* c) {
  (void)c;
  if (!gui_draft_open_text("", "")) {
    gui_notice(ctx, "All 32 drafts are open. Close a draft to create another.");
  }
}

// Works on the shown slot, not on c. When confirmation is needed, the slot is kept in close_slot
// for the dialog and no strip request is made; otherwise the close is handed on as strip request 2
// with the slot as its value.
void CloseConnection(gui_conn* c) {
  (void)c;
  int slot = gui_conn_shown_slot();
  if (gui_conn_close_needs_confirm(slot)) {
    g_gui.close_slot = slot;
    g_gui.close_open = 1;
    if (g_gui.shown) g_gui.shown->modal[GUI_MODAL_CLOSE_CONN] = 1;
    return;
  }
  g_gui.strip_kind = 2;
  g_gui.strip_value = slot;
}

// Focus moves to the next visible panel in index order, wrapping around. From panel 4 the search
// tries 5, 0, 1, 2, 3; stopping at five steps keeps it from coming back to the panel just hidden.
// If no other panel is visible, focused_panel is left unchanged.
void HidePanel(hob_ctx* ctx, gui_conn* c) {
  int p = c->focused_panel;
  c->panel_visible[p] = 0;
  // Clears the zoom as well, or zoomed_panel could still name the panel that was just hidden.
  c->zoomed_panel = -1;
  for (int k = 1; k <= 5; ++k) {
    int q = (p + k) % GUI_PANELS;
    if (c->panel_visible[q]) {
      gui_focus_panel(ctx, q);
      return;
    }
  }
}

bool RunPanels(hob_ctx* ctx, gui_conn* c, int id) {
  switch (id) {
    case 3:
    case 4:
    case 5:
    case 6:
      // Relies on the order of the GUI_PANEL_ enum: ids 3 to 6 become panels 0 to 3.
      gui_focus_panel(ctx, id - 3);
      return true;
    case 7:
      gui_focus_panel(ctx, GUI_PANEL_EXPLORER);
      return true;
    case 23:
      c->zoomed_panel = c->zoomed_panel == c->focused_panel ? -1 : c->focused_panel;
      return true;
    case 24:
      c->zoomed_panel = -1;
      return true;
    case 25:
      // What closes depends on the focused panel: a draft in the SQL panel, a table tab in either
      // Results panel, and otherwise the panel itself. A Results panel whose active tab is outside
      // 1 to 8 has no table tab to close, so it is hidden too.
      if (c->focused_panel == GUI_PANEL_SQL) {
        // Goes back through the entry point, so command 32 gets its own enabled check and is
        // deferred if panels are being built.
        gui_command_run(ctx, 32);
      } else if ((c->focused_panel == GUI_PANEL_RESULTS ||
                  c->focused_panel == GUI_PANEL_RESULTS2) &&
                 c->active_tab >= 1 && c->active_tab <= 8) {
        c->tabs[c->active_tab].in_use = 0;
      } else {
        HidePanel(ctx, c);
      }
      return true;
    case 26:
      c->zoomed_panel = -1;
      c->panel_visible[GUI_PANEL_RESULTS2] = 0;
      c->shell.sync_scroll = 0;
      (void)gui_results_select(0);
      gui_dock_default_layout(ctx);
      gui_focus_panel(ctx, GUI_PANEL_EXPLORER);
      return true;
    case 49:
    case 50:
      (void)gui_split_open(ctx, id - 49);
      // Targets the Results view whose block is not in c->results: with loaded_view 0 the table
      // opens in view 1, otherwise in view 0.
      gui_open_table_in_view(ctx, c->results.catalog_table, c->shell.loaded_view == 0 ? 1 : 0);
      return true;
    case 29:
      gui_focus_panel(ctx, GUI_PANEL_AGENT);
      return true;
    case 93:
      c->panel_visible[GUI_PANEL_EXPLORER] = !c->panel_visible[GUI_PANEL_EXPLORER];
      c->zoomed_panel = -1;
      return true;
    case 104:
      gui_focus_panel(ctx, GUI_PANEL_RESULTS2);
      return true;
    default:
      return false;
  }
}

bool RunDialogs(hob_ctx* ctx, gui_conn* c, int id) {
  switch (id) {
    case 0:
      SaveFocus(ctx, c);
      gui_conn_open_dialog();
      return true;
    case 27:
      gui_theme_picker_open(ctx);
      return true;
    case 28:
      SaveFocus(ctx, c);
      c->modal[GUI_MODAL_SHORTCUTS] = 1;
      // Ending the text at its first byte empties the filter left from the last time the dialog
      // was open.
      c->shortcut_filter[0] = 0;
      c->shortcut_focus_request = 1;
      return true;
    case 33:
      SaveFocus(ctx, c);
      c->modal[GUI_MODAL_HISTORY] = 1;
      return true;
    case 34:
    case 35:
      SaveFocus(ctx, c);
      c->modal[GUI_MODAL_SQL_FILE] = 1;
      return true;
    case 63:
      SaveFocus(ctx, c);
      c->modal[GUI_MODAL_GOTO_TABLE] = 1;
      return true;
    case 85:
      SaveFocus(ctx, c);
      c->modal[GUI_MODAL_UPDATES] = 1;
      return true;
    case 86:
      SaveFocus(ctx, c);
      c->modal[GUI_MODAL_SWITCH_DB] = 1;
      gui_post_action(GUI_ACTION_LIST_DATABASES);
      return true;
    case 89:
      SaveFocus(ctx, c);
      c->modal[GUI_MODAL_ER] = 1;
      gui_post_action(GUI_ACTION_LOAD_ER_DIAGRAM);
      return true;
    case 90:
      SaveFocus(ctx, c);
      c->modal[GUI_MODAL_CREATE_TABLE] = 1;
      return true;
    case 91:
    case 92:
      SaveFocus(ctx, c);
      c->modal[GUI_MODAL_SNIPPETS] = 1;
      Store(c, 102);
      return true;
    case 97:
      // An open transaction takes precedence: the rollback dialog opens and write mode is not
      // switched here.
      if (c->tx_open)
        c->modal[GUI_MODAL_ROLLBACK] = 1;
      else if (!c->writing && c->agent_production)
        c->modal[GUI_MODAL_WRITE_CONFIRM] = 1;
      else
        gui_post_action(GUI_ACTION_TOGGLE_WRITE_MODE);
      return true;
    case 109:
    case 110:
      c->modal[GUI_MODAL_FEEDBACK] = 1;
      // Both ids open the same dialog, but only 109 also dismisses the crash notice.
      if (id == 109) g_gui.crash_notice = 0;
      return true;
    default:
      return false;
  }
}

bool RunActions(hob_ctx* ctx, gui_conn* c, int id) {
  switch (id) {
    case 2:
      gui_post_action(GUI_ACTION_CANCEL_REQUEST);
      return true;
    case 18:
      memset(c->results.filters, 0, sizeof(c->results.filters));
      Store(c, 8);
      return true;
    case 31:
      NewDraft(ctx, c);
      return true;
    case 32:
      gui_draft_request_close(c->current_draft);
      gui_draft_flush_toast(ctx, c);
      return true;
    case 77:
    case 78:
    case 79:
    case 80:
    case 81:
    case 82:
      // Maps ids 77 to 82 onto editor commands 1 to 6.
      c->drafts.editor_command = id - 76;
      return true;
    case 53:
    case 54:
    case 55:
    case 56:
      // Formats are numbered from 0, so id 55 gives 2. The choice goes both to the action's
      // argument and to copy_format, which is separate from the mailbox.
      c->action_arg = id - 53;
      c->copy_format = id - 53;
      Store(c, 42);
      return true;
    case 58:
    case 59:
    case 60:
      c->action_arg = id - 58;
      Store(c, 43);
      return true;
    case 64:
    case 65:
      c->tabs[c->active_tab].page += id == 64 ? 1 : -1;
      gui_post_action(GUI_ACTION_BROWSE_TABLE);
      return true;
    case 68:
      g_gui.strip_kind = 3;
      g_gui.strip_value = 0;
      return true;
    case 69:
      CloseConnection(c);
      return true;
    case 70:
      g_gui.strip_kind = 4;
      g_gui.strip_value = gui_conn_shown_slot();
      return true;
    case 94:
    case 95:
    case 96:
      Zoom(ctx, id);
      return true;
    case 98:
      gui_post_action(GUI_ACTION_BEGIN_TRANSACTION);
      return true;
    case 99:
      gui_post_action(GUI_ACTION_COMMIT_TRANSACTION);
      return true;
    case 100:
      gui_post_action(GUI_ACTION_ROLLBACK_TRANSACTION);
      return true;
    case 101:
      gui_post_action(GUI_ACTION_REVIEW_EDITS);
      return true;
    case 102:
      c->pending_edits = 0;
      return true;
    case 103:
      gui_post_action(GUI_ACTION_FETCH_MORE_ROWS);
      return true;
    case 105:
      c->vim_mode = !c->vim_mode;
      return true;
    case 106:
      // Only slots 1 to 8 are released; with another tab active the command counts as handled but
      // changes nothing.
      if (c->active_tab >= 1 && c->active_tab <= 8) c->tabs[c->active_tab].in_use = 0;
      return true;
    case 107:
      gui_post_action(GUI_ACTION_RESYNC_CATALOG);
      return true;
    case 108:
      Store(c, 107);
      g_gui.crash_notice = 0;
      return true;
    case 113:
      g_gui.perf_hud = !g_gui.perf_hud;
      return true;
    default:
      return false;
  }
}

}  // namespace

void gui_command_run(hob_ctx* ctx, int id) {
  gui_conn* c = g_gui.target;
  if (!c || !gui_command_enabled(id)) return;
  // Ids 31 to 35 wait while panels are being built. There is one slot for them, so a second such
  // command in the same pass replaces the first.
  if (g_gui.in_frame_panels && id >= 31 && id <= 35) {
    c->deferred_draft_cmd = id;  // the main frame runs it after its panels and dialogs
    return;
  }
  // The order matters for an id that appears in more than one switch: the earliest handler wins.
  // The redraw below follows even when no handler knew the id.
  if (!RunPanels(ctx, c, id) && !RunDialogs(ctx, c, id) && !RunActions(ctx, c, id))
    (void)gui_command_run_results(ctx, c, id);
  if (ctx) hob_request_redraw(ctx);
}
