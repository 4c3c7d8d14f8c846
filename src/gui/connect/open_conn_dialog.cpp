// The "Open database connection" modal: project line and row, the two columns, the footer, and
// the closing step that drops what a dismissed dialog held.
#include <stdio.h>
#include <string.h>
#include "gui/connect/connect_state.h"
#include "gui/connect/picker_state.h"
#include "gui/gui_action_codes.h"
#include "gui/transfer/transfer.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

// Draws the modal for g_gui.target each frame from the state in g_connect, and asks for work by
// posting action codes. gui_open_conn_dialog notes whether the modal was open when the frame
// began, then draws the project rows, the profile and right columns, and the footer. Controls
// close it by clearing the modal flag. gui_open_conn_closing compares that flag with the noted
// value, so it has to run after the dialog in the same frame; it alone does the cleanup, whichever
// control closed the modal.
void gui_open_conn_profiles(hob_ctx* ctx, float body_h);

namespace {

// Action codes handed to gui_post_action. kOpenConnection is also compared with the connection's
// action in gui_open_conn_closing, which decides whether the entered data is kept.
constexpr int kOpenConnection = 1;
constexpr int kCancel = 5;
constexpr int kTestConnection = 26;
constexpr int kLoadProfile = 28;
constexpr int kOpenProject = 72;
constexpr int kExportProfiles = 73;

void ProjectLine(hob_ctx* ctx) {
  gui_connect_state& s = g_connect;
  if (!s.project_name[0]) return;
  hob_box_desc row{};
  row.gap = 8;
  row.width = hob_size{HOB_SIZE_GROW, 1};
  row.cross_align = HOB_ALIGN_CENTER;
  hob_row_begin(ctx, &row);
  char text[256];
  // One shared profile and a context file give "Project shop: 1 shared profile, context.md for the
  // agent".
  gui_format(text, sizeof(text), "Project %s: %d shared profile%s%s", s.project_name,
             s.project_shared, s.project_shared == 1 ? "" : "s",
             s.project_context ? ", context.md for the agent" : "");
  (void)hob_label(ctx, text);
  hob_spacer(ctx);
  // Flips the flag before ProjectRow runs, so the row appears or goes in the same frame.
  if (hob_button(ctx, "Change project", nullptr)) s.project_row ^= 1;
  hob_close(ctx);
}

void ProjectRow(hob_ctx* ctx) {
  gui_connect_state& s = g_connect;
  // gui_open_conn_dialog repeats this condition when it computes the body height; the two must
  // stay the same, or the columns get the wrong height.
  if (!s.project_row || !s.store_available) return;
  hob_box_desc row{};
  row.gap = 8;
  row.width = hob_size{HOB_SIZE_GROW, 1};
  row.cross_align = HOB_ALIGN_END;
  hob_row_begin(ctx, &row);
  hob_text_field_opts t{};
  t.label = "Project folder";
  t.placeholder = "/path/to/repo (with .vantel/, or one to export into)";
  uint32_t r = hob_text_field(ctx, "project-path", s.project_path, sizeof(s.project_path), &t);
  if (g_gui.target) gui_browse_button(ctx, "Browse...##project", 6, s.project_path);
  hob_button_opts b{};
  b.disabled = s.project_path[0] == 0;
  // Disabling the button does not cover Enter in the text field, so that way in checks for an
  // empty path itself.
  if (hob_button(ctx, "Open project", &b) || ((r & HOB_TEXT_SUBMITTED) && s.project_path[0]))
    gui_post_action(kOpenProject);
  hob_close(ctx);
}

void ExportView(hob_ctx* ctx, float body_h) {
  gui_connect_state& s = g_connect;
  hob_label(ctx, "Export to .vantel/project.json");
  gui_hint_text(ctx,
                "Not written: passwords, keychain choices, usernames, SSH user and key file. "
                "Each person keeps their own.");
  hob_scroll_opts so{};
  so.name = "project-export";
  // Takes 90 off the column for the text above and the buttons below, but keeps at least 60: a
  // body of 300 gives a list of 210.
  so.height = hob_size{HOB_SIZE_FIXED, body_h - 90 > 60 ? body_h - 90 : 60};
  so.gap = 4;
  hob_scroll_begin(ctx, &so);
  int checked = 0;
  for (int i = 0; i < s.export_count; ++i) {
    gui_export_entry& e = s.exports[i];
    // Clears a tick left on an entry that can't be exported, so it is not counted below.
    if (!e.exportable) e.checked = 0;
    hob_toggle_opts to{};
    to.disabled = !e.exportable;
    to.description = e.detail[0] ? e.detail : nullptr;
    // The index keeps rows with equal labels apart.
    hob_push_id_int(ctx, i);
    (void)hob_checkbox(ctx, e.label, &e.checked, &to);
    hob_pop_id(ctx);
    // Added after the checkbox is drawn, so a click in this frame already shows in the button's
    // count.
    checked += e.checked;
  }
  hob_scroll_end(ctx);
  hob_box_desc row{};
  row.gap = 8;
  hob_row_begin(ctx, &row);
  if (hob_button(ctx, "Cancel##export", nullptr)) s.export_mode = 0;
  char label[64];
  gui_format(label, sizeof(label), "Write %d profile%s", checked, checked == 1 ? "" : "s");
  hob_button_opts b{};
  b.variant = HOB_BUTTON_PRIMARY;
  b.disabled = checked == 0;
  if (hob_button(ctx, label, &b)) gui_post_action(kExportProfiles);
  hob_close(ctx);
}

void RightColumn(hob_ctx* ctx, float body_h) {
  gui_connect_state& s = g_connect;
  hob_box_desc col{};
  col.gap = 8;
  col.width = hob_size{HOB_SIZE_GROW, 1};
  hob_column_begin(ctx, &col);
  // Export mode wins over the AWS list, and both win over the form. It also needs an open project,
  // so a leftover export_mode without one shows the other views.
  if (s.export_mode && s.project_name[0]) {
    ExportView(ctx, body_h);
  } else if (s.aws_mode) {
    gui_connection_rds_list(ctx);
  } else {
    hob_scroll_opts so{};
    so.name = "connection-fields";
    so.height = hob_size{HOB_SIZE_FIXED, body_h};
    so.gap = 10;
    hob_scroll_begin(ctx, &so);
    gui_connection_dialog(ctx);
    if (s.status[0]) gui_hint_text(ctx, s.status);
    hob_scroll_end(ctx);
  }
  hob_close(ctx);
}

void Footer(hob_ctx* ctx, gui_conn* c) {
  gui_connect_state& s = g_connect;
  if (s.message[0]) {
    hob_text_style t{};
    t.size = 12;
    (void)hob_text_styled(ctx, s.message, &t);
  }
  hob_modal_footer(ctx);
  hob_button_opts b{};
  b.disabled = c->busy;
  // During an AWS sign-in the connection is busy, which would disable Cancel. This button is drawn
  // without those options, stops the sign-in and leaves the dialog open.
  if (g_pick.sso_running && c->busy) {
    if (hob_button(ctx, "Cancel sign-in", nullptr)) gui_post_action(kCancel);
  } else if (hob_button(ctx, "Cancel##connect", &b)) {
    // Only closes the modal; gui_open_conn_closing sees the change and wipes what was entered.
    c->modal[GUI_MODAL_OPEN_CONN] = 0;
  }
  if (hob_button(ctx, "Test Connection", &b)) gui_post_action(kTestConnection);
  b.variant = HOB_BUTTON_PRIMARY;
  if (hob_button(ctx, "Open read-only", &b)) {
    // Closes the modal and posts the open action together, so the closing step finds that action
    // and keeps the form for it.
    c->modal[GUI_MODAL_OPEN_CONN] = 0;
    gui_connection_note_leaving();
    gui_post_action(kOpenConnection);
  }
  hob_modal_footer_end(ctx);
}

// Runs once per opening and clears list-side leftovers such as the search and a half-typed group.
// The form is not touched.
void OnFirstFrame() {
  gui_connect_state& s = g_connect;
  s.search[0] = 0;
  s.group_delete_confirm = 0;
  s.new_group_open = 0;
  s.new_group[0] = 0;
  s.navigating = 0;
}

// Posts at most one profile load per frame, with load_request ahead of auto_load. A flag is
// cleared only when its load is posted, so a request made while the connection is busy waits for
// an idle frame.
void LoadOnSelect(gui_conn* c) {
  gui_connect_state& s = g_connect;
  bool idle = !c->busy && c->action == GUI_ACTION_NONE;
  if (s.load_request && idle && s.selected >= 0) {
    s.load_request = 0;
    gui_post_action(kLoadProfile);
  } else if (s.auto_load && idle && s.selected >= 0) {
    s.auto_load = 0;
    gui_post_action(kLoadProfile);
  }
}

}  // namespace

float gui_open_conn_body_height(float window_h, int server_only, int project_line,
                                int project_row) {
  // A window of 900 with project line and row gives 900 - 236 - 44 - 72 = 548. The result is held
  // between 300 and 640: a plain window of 1000 gives 764 and is cut to 640.
  float h =
      window_h - 236 - (server_only ? 72 : 0) - (project_line ? 44 : 0) - (project_row ? 72 : 0);
  return h > 640 ? 640 : (h < 300 ? 300 : h);
}

void gui_open_conn_on_open(void) {
  // Keeps a footer message from an earlier opening out of this one.
  g_connect.message[0] = 0;
  g_connect.focus_search = 1;
  gui_profile_select_form();
}

void gui_open_conn_dialog(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  gui_connect_state& s = g_connect;
  if (!c) return;
  // Taken before anything is drawn, so a close by any control in this frame can be noticed
  // afterwards.
  s.open_at_start = c->modal[GUI_MODAL_OPEN_CONN];
  if (!s.open_at_start) {
    s.was_open = 0;
    return;
  }
  if (!s.was_open) {
    OnFirstFrame();
    // Must be read before the modal is drawn, while the focus is still on the element to return
    // to.
    s.return_focus = hob_focused_id(ctx);
  }
  // The form's status line is one tab's: another tab's dialog opens without it.
  if (s.status_tab != c) s.status[0] = 0;
  s.status_tab = c;
  s.was_open = 1;
  hob_modal_opts m{};
  m.width = 1080;
  m.description = "Named connections / read-only SQLite, PostgreSQL, MySQL, MariaDB and SQL Server";
  const char* title = g_gui.server_only_notice ? "Restore remote connection###open-conn"
                                               : "Open database connection###open-conn";
  // The modal gets the address of the open flag. On a zero return nothing more is drawn, and
  // hob_modal_end is skipped too.
  if (!hob_modal(ctx, title, &c->modal[GUI_MODAL_OPEN_CONN], &m)) return;
  // Locks everything up to the matching pop while the connection is busy.
  hob_push_disabled(ctx, c->busy);
  if (g_gui.server_only_notice) {
    hob_alert_opts a{};
    a.kind = 3;
    a.body = "Enter the sign-in and TLS settings again.";
    (void)hob_alert(ctx, "Only the server address was saved", &a);
  }
  ProjectLine(ctx);
  ProjectRow(ctx);
  LoadOnSelect(c);
  // Computed after ProjectLine, so a row toggled in this frame is already allowed for.
  float body_h =
      gui_open_conn_body_height(hob_viewport_size(ctx).y, g_gui.server_only_notice,
                                s.project_name[0] != 0, s.project_row && s.store_available);
  hob_box_desc body{};
  body.gap = 16;
  body.width = hob_size{HOB_SIZE_GROW, 1};
  body.cross_align = HOB_ALIGN_START;
  hob_row_begin(ctx, &body);
  gui_open_conn_profiles(ctx, body_h);
  RightColumn(ctx, body_h);
  hob_close(ctx);
  hob_pop_disabled(ctx);
  Footer(ctx, c);  // its buttons follow the busy state themselves; "Cancel sign-in" stays enabled
  hob_modal_end(ctx);
}

void gui_open_conn_closing(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  gui_connect_state& s = g_connect;
  if (!c) return;
  bool open_now = c->modal[GUI_MODAL_OPEN_CONN] != 0;
  bool closed = s.open_at_start && !open_now;
  // Updating the note makes the cleanup run once per close, even if this is called again before
  // the next frame.
  s.open_at_start = open_now;
  if (!closed) return;
  s.was_open = 0;
  gui_pick_dialog_closed(c);
  if (ctx && s.return_focus) hob_set_focus(ctx, s.return_focus);
  s.load_request = 0;
  // Opening closes the modal as well, but the posted action still needs the form and its secrets,
  // so nothing is wiped.
  if (c->action == kOpenConnection) return;
  // A dismissed dialog keeps nothing it was given to open with.
  s.form_changed = 0;
  gui_wipe(&s.saved, sizeof(s.saved));
  gui_wipe(&s.leaving, sizeof(s.leaving));
  s.leaving_set = 0;
  gui_connection_clear_secrets();
  // A form without an id is emptied completely; one with an id skips this step.
  if (!s.form.id[0]) gui_form_empty();
}
