// The requests panels leave for the end of the frame, every dialog in its fixed order, and the
// quit and read-only confirmations.
#include <stdio.h>
#include <string.h>

#include "gui/connect/connect.h"
#include "gui/desktop/desktop.h"
#include "gui/editor/editor.h"
#include "gui/explorer/explorer.h"
#include "gui/gui_action_codes.h"
#include "gui/shell/frame_internal.h"
#include "gui/transfer/transfer.h"
#include "gui/writes/writes.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Finishes a frame once the main page is closed: gui_frame_deferred turns requests parked in the
// connection record into commands, then gui_frame_dialogs offers the modals their turn. Requests
// are cleared before they are served, so a command may park a new one for a later frame. The two
// confirmations share a text and a footer helper and only set flags, ask the app to quit or post
// an action.
void Body(hob_ctx* ctx, const char* text) {
  hob_text_style s{};
  s.color = HOB_TOKEN(6);
  s.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, text, &s);
}

// Builds both buttons before returning, so the footer is closed whichever is pressed: cancel is
// the return value, confirm comes back through the pointer.
bool Footer2(hob_ctx* ctx, const char* cancel, const char* confirm, bool* confirmed) {
  hob_modal_footer(ctx);
  bool cancelled = hob_button(ctx, cancel, nullptr) != 0;
  hob_button_opts o{};
  o.variant = HOB_BUTTON_DANGER;
  *confirmed = hob_button(ctx, confirm, &o) != 0;
  hob_modal_footer_end(ctx);
  return cancelled;
}

void QuitConfirmation(hob_ctx* ctx) {
  if (!g_gui.quit_open) return;
  hob_modal_opts o{};
  o.width = 460;
  if (hob_modal(ctx, "Quit and lose unsaved work?", &g_gui.quit_open, &o)) {
    bool one = g_gui.quit_count == 1;
    char text[200];
    // A count of 1 reads "1 connection has ... stops it", a count of 3 "3 connections have ...
    // stops them".
    snprintf(text, sizeof(text),
             "%d connection%s an open transaction, pending edits or running work. Quitting rolls "
             "back and stops %s.",
             g_gui.quit_count, one ? " has" : "s have", one ? "it" : "them");
    Body(ctx, text);
    bool quit = false;
    if (Footer2(ctx, "Cancel", "Quit anyway", &quit)) g_gui.quit_open = 0;
    if (quit) {
      g_gui.quit_open = 0;
      // Set before the quit call, so code that runs inside the call already sees the confirmation.
      g_gui.quit_confirmed = 1;
      hob_app_quit(nullptr);
    }
    hob_modal_end(ctx);
  }
  if (g_gui.shown) g_gui.shown->modal[GUI_MODAL_QUIT] = g_gui.quit_open;
}

void ReadOnlyConfirmation(hob_ctx* ctx, gui_conn* c) {
  // Points into the record's modal table, so writing 0 through it closes the dialog.
  uint8_t* open = &c->modal[GUI_MODAL_ROLLBACK];
  if (!*open) return;
  hob_modal_opts o{};
  o.width = 460;
  if (!hob_modal(ctx, "Roll back the open transaction?", open, &o)) return;
  Body(ctx, "Going read-only rolls back everything since Begin.");
  bool roll_back = false;
  if (Footer2(ctx, "Keep open", "Roll back", &roll_back)) *open = 0;
  if (roll_back) {
    *open = 0;
    gui_post_action(GUI_ACTION_TOGGLE_WRITE_MODE);
  }
  hob_modal_end(ctx);
}

void RunRequest(hob_ctx* ctx, gui_conn* c) {
  int request = c->run_request;
  if (!request) return;
  c->run_request = 0;
  // In write mode requests 1 and 4 stay on the active tab; the others first activate the draft's
  // tab: draft 0 is tab 0, draft 2 is tab 10, because 1 to 8 are table tabs.
  bool plain = request == 1 || request == 4;
  if (!(c->writing && plain))
    gui_activate_tab(ctx, c->current_draft == 0 ? 0 : 8 + c->current_draft);
  static const int kCodes[5] = {GUI_ACTION_NONE, GUI_ACTION_RUN_STATEMENT, GUI_ACTION_EXPLAIN_QUERY,
                                GUI_ACTION_REVIEW_EXPLAIN_ANALYZE, GUI_ACTION_RUN_ALL};
  gui_post_action(request >= 1 && request <= 4 ? kCodes[request] : 3);
}

// Reads the view that is swapped in now, so swap before asking.
bool TableTabShows(const gui_conn* c, int view) {
  return c->active_tab >= 1 && c->active_tab <= 8 && c->results.view == view && c->results.cols > 0;
}

}  // namespace

bool gui_open_url_checked(const char* url) {
  if (!url) return false;
  bool web = strncmp(url, "https://", 8) == 0 || strncmp(url, "http://", 7) == 0;
  return web && hob_app_open_url(url) != 0;  // a file address or an option never starts it
}

void gui_frame_deferred(hob_ctx* ctx, gui_conn* c) {
  g_gui.in_frame_panels = 0;
  // Holds the command id plus one, so 0 means none and a stored 1 runs command 0.
  if (c->shell.deferred_command > 0) {
    int id = c->shell.deferred_command - 1;
    c->shell.deferred_command = 0;
    gui_command_run(ctx, id);
  }
  // While the connection is busy the flag stays set and is tried again next frame.
  if (c->shell.post_edit_refresh && !c->busy) {
    c->shell.post_edit_refresh = 0;
    int tab = c->shell.post_edit_tab;
    if (tab >= 0 && tab < GUI_RESULT_TABS) c->results_current = c->tabs[tab].results_view;
    gui_results_swap(c->results_current);
    if (TableTabShows(c, 0)) gui_command_run(ctx, GUI_COMMAND_REFRESH_DATASET);
  }
  if (c->shell.auto_run_frame && hob_frame_index(ctx) >= c->shell.auto_run_frame) {
    c->shell.auto_run_frame = 0;
    gui_command_run(ctx, GUI_COMMAND_RUN_QUERY);
  }
  if (c->shell.structure_refresh && !c->busy) {
    c->shell.structure_refresh = 0;
    // The flag is already cleared, so the refresh is dropped if another tab is active by now.
    if (c->active_tab == c->shell.structure_tab && TableTabShows(c, 1))
      gui_command_run(ctx, GUI_COMMAND_REFRESH_DATASET);
  }
  RunRequest(ctx, c);
  // The key is consumed last, so Escape is taken only when no modal is open and a panel is zoomed.
  if (!gui_any_modal() && c->zoomed_panel >= 0 && hob_key_consume(ctx, HOB_KEY_ESCAPE, 0))
    c->zoomed_panel = -1;
}

void gui_frame_dialogs(hob_ctx* ctx, gui_conn* c) {
  gui_open_conn_dialog(ctx);
  gui_conn_close_confirm(ctx);
  QuitConfirmation(ctx);
  gui_update_dialog(ctx);
  gui_feedback_dialog(ctx);
  ReadOnlyConfirmation(ctx, c);
  gui_write_prod_confirm(ctx);
  gui_switch_database_dialog(ctx);
  gui_backup_dialog(ctx);
  gui_restore_dialog(ctx);
  gui_secretfile_dialog(ctx);
  gui_er_dialog(ctx);
  gui_create_table_dialog(ctx);
  gui_snippets_dialog(ctx);
  gui_open_conn_closing(ctx);
  gui_history_dialog(ctx);
  gui_sql_file_dialog(ctx);
  gui_close_draft_confirm(ctx);
  gui_close_table_confirm(ctx);
  if (c->modal[GUI_MODAL_SHORTCUTS]) gui_shortcuts_dialog(ctx);
  gui_agent_context_review(ctx);
  gui_explain_analyze_review(ctx);
  gui_write_confirm_modal(ctx);
  gui_draft_review(ctx);
  gui_export_dialog(ctx);
  gui_params_dialog(ctx);
  // The import dialog waits while the write confirmation is open.
  if (!c->modal[GUI_MODAL_WRITE_CONFIRM]) gui_import_dialog(ctx);
  gui_command_palette(ctx);
  gui_theme_picker(ctx);
  gui_goto_table(ctx);
  // Here -1 means none and the id is stored as it is, unlike deferred_command.
  if (c->deferred_draft_cmd >= 0) {
    int id = c->deferred_draft_cmd;
    c->deferred_draft_cmd = -1;
    gui_command_run(ctx, id);
  }
}
