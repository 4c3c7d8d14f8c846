/*
 * Handles the file dialog and the start and cancel of a backup without blocking the UI thread: the
 * dialog waits on its own thread, and a backup is handed to startBackup. The driver's pickPending
 * and backupRunning limit each to one at a time. Both are set here before the work starts and are
 * not cleared here, so they hold until the result has been taken from its queue in d.q.
 */
#include "app/transfer/transfer_actions.h"

#include <string>
#include <string_view>

#include "app/loop/pick_options.h"
#include "app/loop/wake.h"
#include "app/transfer/backup_job.h"
#include "base/thread.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_jobs.h"
#include "gui/gui_results.h"

namespace vantel::app {
namespace {

constexpr const char* kWaitForRequest = "Wait for the current request to finish, then back up.";
constexpr const char* kNoConnection = "open a SQLite file or PostgreSQL/MySQL connection first";

backupStateFn g_backupState = nullptr;
pickFn g_pick;

constexpr int kPickBackup = 11;

// Code 88: one dialog at a time for the whole program, on a task of its own. The way out
// ends the task's context, which closes a dialog still open.
void pickFile(driver& d, const conn& c) {
  if (d.pickPending) return;
  const int target = gui_pick_target();
  std::string format = gui_export_format();
  // Only a backup of a whole SQLite database asks for the "sqlite" format; with schema only or one
  // table chosen, the dialog's export format stands.
  if (target == kPickBackup && c.dialect == "sqlite" && gui_backup_schema_only() == 0 &&
      gui_backup_table_only() == 0)
    format = "sqlite";
  std::optional<desktop::filepicker::Options> options =
      pickOptions(target, gui_pick_current(), format);
  if (!options) {
    // No thread was started and pickPending is still false, so the GUI is told here that the pick
    // is over, with neither path nor error.
    gui_pick_done(target, "", "");
    return;
  }
  pickFn pick = g_pick ? g_pick : pickFn(desktop::filepicker::Pick);
  // The thread is detached and may outlive this call, so it gets its own copies of the queue and
  // the shutdown signal and no reference to the driver or the tab.
  queue<pickResult> picks = d.q.picks;
  std::shared_ptr<Signal> shutdown = d.q.shutdown;
  pickResult answer;
  // The slot and target travel with the answer, because another tab may be shown by the time the
  // user has chosen.
  answer.slot = c.slot;
  answer.target = target;
  d.pickPending = true;
  startThread("pick", [pick = std::move(pick), options = std::move(*options), picks, shutdown,
                       answer = std::move(answer)]() mutable {
    Result<std::string> path = pick(shutdown->ctx(), options);
    if (path) {
      answer.path = std::move(*path);
    } else {
      answer.error = std::move(path.error());
    }
    // The UI is woken only if the answer was really queued.
    if (sendToUI(*picks, *shutdown, std::move(answer))) wakeUI();
  }).detach();
}

void backupState(int running, const char* message, int failed) {
  (g_backupState ? g_backupState : gui_backup_state)(running, 0, 0, message, failed, 0);
}

std::string trimmed(std::string_view s) {
  // For " /tmp/a.sql\n" first is 1 and last is 10, so 10 characters are kept. Text of blanks alone
  // gives an empty string.
  size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

void startBackupOf(driver& d, conn& c) {
  if (d.backupRunning) return;
  db::BackupOptions options;
  options.OutputPath = trimmed(gui_backup_path());
  options.SchemaOnly = gui_backup_schema_only() != 0;
  options.Overwrite = gui_backup_overwrite() != 0;
  if (gui_backup_table_only() != 0) options.Table = gui_table();
  if (c.runsRequest()) {
    backupState(0, kWaitForRequest, 1);
    return;
  }
  std::shared_ptr<db::Client> client = c.w ? c.w->client() : nullptr;
  if (!client) {
    backupState(0, kNoConnection, 1);
    return;
  }
  // c.slot must be a valid index of d.slots; it is not checked here.
  d.backupSlot = d.slots[static_cast<size_t>(c.slot)];
  // Starts from the background context, so the backup does not end with a request of the tab;
  // run.cancel is what stops it.
  CancelableContext run = WithCancel(Context::Background());
  d.backupCancel = run.cancel;
  backupState(1, "", 0);
  d.backupRunning = true;
  startBackup(d.closes, run.cancel, d.q.backups, d.q.shutdown, std::move(client), run.ctx,
              std::move(options));
}

}  // namespace

void setBackupStateForTest(backupStateFn fn) { g_backupState = fn; }
void setPickForTest(pickFn fn) { g_pick = std::move(fn); }

bool transferUICode(int code) {
  return code == GUI_ACTION_PICK_FILE || code == GUI_ACTION_START_BACKUP ||
         code == GUI_ACTION_CANCEL_BACKUP;
}

void runTransferAction(driver& d, int code, conn& c) {
  if (code == GUI_ACTION_PICK_FILE) pickFile(d, c);
  if (code == GUI_ACTION_START_BACKUP) startBackupOf(d, c);
  if (code == GUI_ACTION_CANCEL_BACKUP && d.backupCancel) d.backupCancel();
  // If the tab has a request running, the busy state belongs to that request and must stay until
  // its own completion.
  if (!c.runsRequest()) gui_request_finish();
}

}  // namespace vantel::app
