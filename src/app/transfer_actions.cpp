/*
 * Starts and cancels a backup on the UI thread, while the backup itself is handed to startBackup.
 * backupRunning in the driver allows one backup at a time for all tabs, and backupCancel keeps the
 * means to stop it after the starting call has returned. A refused start reports its reason
 * through backupState and leaves the driver unchanged.
 */
#include "app/transfer_actions.h"

#include <string>
#include <string_view>

#include "app/bridge/backup_job.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_jobs.h"
#include "gui/gui_results.h"

namespace vantel::app {
namespace {

constexpr const char* kWaitForRequest = "Wait for the current request to finish, then back up.";
constexpr const char* kNoConnection = "open a SQLite file or PostgreSQL/MySQL connection first";

backupStateFn g_backupState = nullptr;

void backupState(int running, const char* message, int failed) {
  (g_backupState ? g_backupState : gui_backup_state)(running, 0, 0, message, failed, 0);
}

std::string trimmed(std::string_view s) {
  // When there is nothing but blanks, find_first_not_of returns npos, which must not reach the
  // length calculation below.
  size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

void startBackupOf(driver& d, conn& c) {
  // A second start is ignored without a message, which leaves the state of the running backup on
  // show.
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
  // This shared pointer is moved into startBackup, so the backup holds the client on its own
  // account and not through the tab.
  std::shared_ptr<db::Client> client = c.w ? c.w->client() : nullptr;
  if (!client) {
    backupState(0, kNoConnection, 1);
    return;
  }
  d.backupSlot = d.slots[static_cast<size_t>(c.slot)];
  CancelableContext run = WithCancel(Context::Background());
  d.backupCancel = run.cancel;
  backupState(1, "", 0);
  // Set before startBackup is called, so a result that comes back quickly cannot be followed by a
  // late "running".
  d.backupRunning = true;
  startBackup(d.closes, run.cancel, d.q.backups, d.q.shutdown, std::move(client), run.ctx,
              std::move(options));
}

}  // namespace

void setBackupStateForTest(backupStateFn fn) { g_backupState = fn; }

bool transferUICode(int code) {
  return code == GUI_ACTION_START_BACKUP || code == GUI_ACTION_CANCEL_BACKUP;
}

void runTransferAction(driver& d, int code, conn& c) {
  if (code == GUI_ACTION_START_BACKUP) startBackupOf(d, c);
  // backupCancel is empty until a first backup has been started, so a cancel before that does
  // nothing.
  if (code == GUI_ACTION_CANCEL_BACKUP && d.backupCancel) d.backupCancel();
  if (!c.runsRequest()) gui_request_finish();
}

}  // namespace vantel::app
