// "Backup / Dump database" and "Restore database from dump": the process-wide backup state, the
// connection's restore state, their modals and the byte size text both use.
#include <stdio.h>
#include <string.h>

#include "base/text.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_driver.h"
#include "gui/gui_jobs.h"
#include "gui/transfer/job_widgets.h"
#include "gui/transfer/transfer.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Draws the backup and restore modals and turns their buttons into action codes; the work itself
// happens elsewhere and reports back through the gui_backup_ and gui_restore_ functions. Backup
// state is the single g_backup, shared by all connections, while restore state lives in each
// connection's jobs record. The dialogs draw g_gui.shown, but restore reports are written to
// g_gui.target, which may be another connection. A running job holds its dialog open, and the
// focus saved on opening is handed back on closing.
struct BackupState {
  uint8_t open, running, schema_only, table_only, overwrite, failed, done;
  char path[4096], message[1024];
  int64_t bytes;
  double seconds;
  uint32_t return_focus;
} g_backup;

// Tab 0 and a result without a table name both fail. This decides whether the table checkbox is
// drawn and whether gui_backup_open keeps table_only.
bool HasCurrentTable(const gui_conn* c) {
  return c->active_tab >= 1 && c->active_tab <= 8 && c->results.table[0];
}

const char* BackupSubtitle(int dialect) {
  switch (dialect) {
    case 0:
      return "Writes the database with VACUUM INTO, or a built-in SQL dump. Active SSH/SSM "
             "tunnels are forwarded automatically.";
    case 1:
      return "Writes the database with pg_dump. Active SSH/SSM tunnels are forwarded "
             "automatically.";
    default:
      return "Writes the database with mysqldump. Active SSH/SSM tunnels are forwarded "
             "automatically.";
  }
}

void BackupBody(hob_ctx* ctx, gui_conn* c) {
  // The inputs are locked during a run. The matching pop comes before the progress line, so that
  // line is not drawn as disabled.
  hob_push_disabled(ctx, g_backup.running);
  gui_job_row(ctx);
  hob_text_field_opts f{};
  f.label = "Output file";
  // A .sqlite name is suggested just for dialect 0 with neither limit ticked; every other
  // combination suggests a .sql file.
  f.placeholder = c->dialect != 0 || g_backup.schema_only || g_backup.table_only
                      ? "/path/to/dump.sql"
                      : "/path/to/backup.sqlite";
  (void)hob_text_field(ctx, "backup-path", g_backup.path, sizeof(g_backup.path), &f);
  gui_browse_button(ctx, "Browse...##backup", 11, g_backup.path);
  hob_close(ctx);
  (void)hob_checkbox(ctx, "Schema only (DDL without row data)", &g_backup.schema_only, nullptr);
  if (HasCurrentTable(c)) {
    char label[600];
    // The name is capped at 560 bytes: with 21 bytes of fixed text and the terminator that makes
    // 582, so the closing parenthesis always fits in label.
    snprintf(label, sizeof(label), "Current table only (%.560s)", c->results.table);
    (void)hob_checkbox(ctx, label, &g_backup.table_only, nullptr);
  }
  (void)hob_checkbox(ctx, "Overwrite existing file if present", &g_backup.overwrite, nullptr);
  hob_pop_disabled(ctx);
  if (g_backup.running) {
    char size[32], line[96];
    gui_size_text(size, g_backup.bytes);
    snprintf(line, sizeof(line), "Backing up... %s written (%.1fs)", size, g_backup.seconds);
    gui_job_muted(ctx, line);
  } else if (g_backup.message[0]) {
    // A failed file pick arrives here too: gui_backup_pick_failed sets message and failed, so its
    // text appears under "Backup failed" although no backup ran.
    gui_job_alert(ctx, g_backup.failed ? "Backup failed" : "Backup complete", g_backup.message,
                  g_backup.failed ? 4 : 2);
  }
}

void BackupFooter(hob_ctx* ctx) {
  hob_modal_footer(ctx);
  if (g_backup.running) {
    hob_button_opts d{};
    d.variant = HOB_BUTTON_DANGER;
    if (hob_button(ctx, "Cancel backup", &d)) gui_job_store_action(GUI_ACTION_CANCEL_BACKUP);
  } else {
    if (hob_button(ctx, "Close##backup", nullptr)) g_backup.open = 0;
    hob_button_opts p{};
    p.variant = HOB_BUTTON_PRIMARY;
    p.disabled = g_backup.path[0] == 0;
    if (hob_button(ctx, "Start backup", &p)) {
      // Wipes the last outcome so its alert does not linger beside the new request. running is not
      // set here; the form stays editable until gui_backup_state reports the run.
      g_backup.message[0] = 0;
      g_backup.failed = g_backup.done = 0;
      gui_job_store_action(GUI_ACTION_START_BACKUP);
    }
  }
  hob_modal_footer_end(ctx);
}

const char* RestorePlaceholder(int dialect) {
  if (dialect == 0) return "/path/to/backup.sqlite or dump.sql";
  if (dialect == 1) return "/path/to/dump.sql or dump.dump";
  return "/path/to/dump.sql";
}

void RestoreRunning(hob_ctx* ctx, gui_conn* c) {
  const gui_restore_state& r = c->jobs.restore;
  // A total below 1 means the size is not known: the bar stays at 0 and the division by zero is
  // avoided. With done 256 and total 1024 the value is 0.25.
  float value = r.total >= 1 ? static_cast<float>(static_cast<double>(r.done) / r.total) : 0;
  hob_progress(ctx, value, nullptr);
  char line[160];
  if (r.total < 1) {
    snprintf(line, sizeof(line), "Restoring... %.1fs", r.seconds);
  } else {
    char done[32], total[32];
    gui_size_text(done, r.done);
    gui_size_text(total, r.total);
    snprintf(line, sizeof(line), "Restoring... %s of %s \xC2\xB7 %.1fs", done, total, r.seconds);
  }
  hob_label(ctx, line);
  if (r.status[0]) gui_job_muted(ctx, r.status);
  gui_job_muted(ctx, c->dialect == 2
                         ? "Cancel stops the mysql client. MySQL keeps the statements it already "
                           "ran: the database stays partly restored."
                         : "Cancel stops the restore and rolls all of it back: the database "
                           "stays as it was.");
}

void RestoreSettings(hob_ctx* ctx, gui_conn* c) {
  gui_restore_state& r = c->jobs.restore;
  if (r.finished) {
    // partial matters only together with failed: failed 0 gives "Restored", failed with partial
    // gives "Partly restored", failed alone gives "Nothing restored". The alert's level follows
    // the same three cases.
    const char* title = !r.failed ? "Restored" : r.partial ? "Partly restored" : "Nothing restored";
    gui_job_alert(ctx, title, r.outcome, !r.failed ? 2 : r.partial ? 3 : 4);
  }
  hob_push_disabled(ctx, c->busy);
  gui_job_row(ctx);
  hob_text_field_opts f{};
  f.label = "Dump or database file";
  f.placeholder = RestorePlaceholder(c->dialect);
  (void)hob_text_field(ctx, "restore-path", r.path, sizeof(r.path), &f);
  gui_browse_button(ctx, "Browse...##restore", 12, r.path);
  hob_close(ctx);
  hob_pop_disabled(ctx);
  // At most one of these two alerts shows, read-only first. Either condition also disables the
  // review button in RestoreFooter, so the alert explains why it cannot be clicked.
  if (!c->writing)
    gui_job_alert(ctx, "Read-only", "Switch this connection to Writing to restore into it.", 3);
  else if (c->tx_open)
    gui_job_alert(ctx, "Transaction open",
                  "Commit or roll back the open transaction first; a restore commits on its own.",
                  3);
  if (r.error[0]) gui_job_alert(ctx, "Cannot restore", r.error, 4);
}

void RestoreFooter(hob_ctx* ctx, gui_conn* c) {
  gui_restore_state& r = c->jobs.restore;
  hob_modal_footer(ctx);
  if (r.running) {
    hob_button_opts d{};
    d.variant = HOB_BUTTON_DANGER;
    if (hob_button(ctx, "Cancel restore", &d)) gui_post_action(GUI_ACTION_CANCEL_REQUEST);
  } else {
    if (hob_button(ctx, "Close##restore", nullptr)) c->modal[GUI_MODAL_RESTORE] = 0;
    hob_button_opts p{};
    p.variant = HOB_BUTTON_PRIMARY;
    p.disabled = c->busy || !r.path[0] || !c->writing || c->tx_open;
    if (hob_button(ctx, "Review restore...", &p)) {
      // Clears the previous error and outcome before asking for the review. The settings form
      // stays on screen, because running changes only when gui_restore_started is called.
      r.error[0] = 0;
      r.finished = 0;
      gui_post_action(GUI_ACTION_REVIEW_RESTORE);
    }
  }
  hob_modal_footer_end(ctx);
}

}  // namespace

// out must have room for 32 bytes: the capacity is fixed here, so a smaller buffer would not be
// noticed.
void gui_size_text(char* out, int64_t bytes) {
  gui_copy_text(out, 32, vantel::ByteSize(bytes).c_str());
}

const char* gui_backup_path(void) { return g_backup.path; }
int gui_backup_schema_only(void) { return g_backup.schema_only; }
int gui_backup_table_only(void) { return g_backup.table_only; }
int gui_backup_overwrite(void) { return g_backup.overwrite; }
int gui_backup_running(void) { return g_backup.running; }

// Each call replaces the whole status, so a null message clears the earlier text. While running is
// set the dialog shows bytes and seconds; message appears once running is 0.
void gui_backup_state(int running, int64_t bytes, double seconds, const char* message, int failed,
                      int done) {
  g_backup.running = running != 0;
  g_backup.bytes = bytes;
  g_backup.seconds = seconds;
  gui_copy_text(g_backup.message, sizeof(g_backup.message), message ? message : "");
  g_backup.failed = failed != 0;
  g_backup.done = done != 0;
}

void gui_backup_pick_failed(const char* error) {
  gui_copy_text(g_backup.message, sizeof(g_backup.message), error);
  g_backup.failed = 1;
}

// Clearing message is enough to remove an old alert, since failed is read only when there is a
// message to show.
void gui_backup_pick_path(const char* path) {
  gui_copy_text(g_backup.path, sizeof(g_backup.path), path);
  g_backup.message[0] = 0;
}

// Drops the path and the options too, along with the open and running flags, unlike
// gui_backup_open, which keeps the path for the next backup.
void gui_backup_reset(void) { g_backup = BackupState{}; }

void gui_backup_open(hob_ctx* ctx, gui_conn* c) {
  g_backup.open = 1;
  // Reopening during a run must not touch the progress. Otherwise the last outcome goes, while
  // path, schema_only and overwrite stay as the user left them.
  if (!g_backup.running) {
    g_backup.message[0] = 0;
    g_backup.failed = g_backup.done = 0;
    g_backup.bytes = 0;
    g_backup.seconds = 0;
    // The checkbox is hidden without a current table, so a tick left from an earlier opening could
    // be neither seen nor removed.
    if (!HasCurrentTable(c)) g_backup.table_only = 0;
  }
  g_backup.return_focus = ctx ? hob_focused_id(ctx) : 0;
  c->modal[GUI_MODAL_BACKUP] = 1;
}

void gui_backup_dialog(hob_ctx* ctx) {
  gui_conn* c = g_gui.shown;
  if (!c) return;
  // The backup may have been closed while another connection was shown. Each connection has its
  // own modal flag, so the shown one is brought in line here.
  if (!g_backup.open) {
    c->modal[GUI_MODAL_BACKUP] = 0;
    return;
  }
  hob_modal_opts o{};
  o.width = 620;
  o.description = BackupSubtitle(c->dialect);
  o.no_dismiss = o.no_close_button = g_backup.running;
  if (g_backup.running) g_backup.open = 1;
  if (hob_modal(ctx, "Backup / Dump database", &g_backup.open, &o)) {
    BackupBody(ctx, c);
    BackupFooter(ctx);
    hob_modal_end(ctx);
  }
  // hob_modal gets the address of open and can clear it. A running backup sets it again before the
  // flag is copied to the connection, so the dialog stays until the run ends.
  if (g_backup.running) g_backup.open = 1;
  c->modal[GUI_MODAL_BACKUP] = g_backup.open;
  // A closed dialog leaves at the early return on later frames, so this line hands the focus back
  // once, on the closing frame.
  if (!g_backup.open && g_backup.return_focus) hob_set_focus(ctx, g_backup.return_focus);
}

// Restore.

const char* gui_restore_path(void) { return g_gui.target ? g_gui.target->jobs.restore.path : ""; }

void gui_restore_progress(int64_t done, int64_t total, double seconds, const char* status) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_restore_state& r = c->jobs.restore;
  r.done = done;
  r.total = total;
  r.seconds = seconds;
  gui_copy_text(r.status, sizeof(r.status), status ? status : "");
}

void gui_restore_review(const char* sql, const char* message, const char* warning,
                        const char* phrase, const char* error) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_copy_text(c->jobs.restore.error, sizeof(c->jobs.restore.error), error ? error : "");
  // An error stays in the restore dialog and no review is filled. A null or empty error has just
  // cleared the earlier one, and the review goes ahead.
  if (error && error[0]) return;
  gui_job_fill_review(c, sql, message, warning, phrase, GUI_REVIEW_RESTORE);
}

// Clearing running takes the dialog from the progress view back to the settings, where finished
// makes the outcome alert appear. The modal flag is not touched.
void gui_restore_finish(const char* message, int failed, int partial) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_restore_state& r = c->jobs.restore;
  r.running = 0;
  r.finished = 1;
  r.failed = failed != 0;
  r.partial = partial != 0;
  gui_copy_text(r.outcome, sizeof(r.outcome), message ? message : "");
}

// Zeroing done and total makes the dialog show elapsed time without a size until
// gui_restore_progress brings a total.
void gui_restore_started(gui_conn* c) {
  gui_restore_state& r = c->jobs.restore;
  r.running = 1;
  r.finished = r.failed = r.partial = 0;
  r.status[0] = r.outcome[0] = 0;
  r.done = r.total = 0;
  r.seconds = 0;
}

void gui_restore_open(hob_ctx* ctx, gui_conn* c) {
  gui_restore_state& r = c->jobs.restore;
  c->modal[GUI_MODAL_RESTORE] = 1;
  // A restore in progress keeps its status when the dialog is reopened; otherwise old results go
  // and the chosen path stays.
  if (!r.running) {
    r.finished = r.failed = r.partial = 0;
    r.error[0] = r.outcome[0] = r.status[0] = 0;
  }
  c->return_focus = ctx ? hob_focused_id(ctx) : 0;
}

void gui_restore_dialog(hob_ctx* ctx) {
  gui_conn* c = g_gui.shown;
  if (!c) return;
  uint8_t* open = &c->modal[GUI_MODAL_RESTORE];
  bool was_open = *open;
  if (c->jobs.restore.running && was_open) *open = 1;
  if (!*open) return;
  bool running = c->jobs.restore.running;
  hob_modal_opts o{};
  o.width = 680;
  o.no_dismiss = o.no_close_button = running;
  o.description =
      "Loads a pg_dump (custom, tar or plain SQL), mysqldump, or SQLite dump or database file "
      "into this connection's database with your installed pg_restore, psql or mysql client. "
      "Active SSH/SSM tunnels are forwarded automatically. Nothing is written until you confirm.";
  if (hob_modal(ctx, "Restore database from dump", open, &o)) {
    char into[420];
    snprintf(into, sizeof(into), "Into %.400s", c->database);
    hob_label(ctx, into);
    if (running)
      RestoreRunning(ctx, c);
    else
      RestoreSettings(ctx, c);
    RestoreFooter(ctx, c);
    hob_modal_end(ctx);
  }
  // Undoes a close made while drawing if the restore was running when the frame began, so its
  // progress and cancel button stay reachable.
  if (running) *open = 1;
  if (was_open && !*open && c->return_focus) hob_set_focus(ctx, c->return_focus);
}
