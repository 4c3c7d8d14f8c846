/*
 * Moves a tab to another database of the same server by repeating the request that opened it with
 * only the database changed. All checks and the computation of the new target come first, and each
 * can end in refuse; the tab's running work is dropped only after they pass. The resulting connect
 * request then goes through handOver like any other.
 */
#include "app/connect/database_switch.h"

#include <string>

#include "app/loop/pick_options.h"
#include "app/loop/requests.h"
#include "dbclient/catalog/catalog_objects.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_actions.h"
#include "gui/gui_driver.h"
#include "gui/gui_explorer.h"

namespace vantel::app {
namespace {

constexpr const char* kCannotSwitch = "Cannot switch database on this connection.";
constexpr const char* kFinishFirst =
    "Commit or discard pending edits and finish any open transaction before switching "
    "databases.";
constexpr const char* kBackupRuns =
    "Wait for the backup to finish, or cancel it, before switching databases.";

std::string trimName(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return "";
  return std::string(s.substr(first, s.find_last_not_of(kSpace) - first + 1));
}

// Ends the screens' pending request before showing the warning, since no completion will follow to
// do it.
void refuse(const std::string& message) {
  gui_request_finish();
  workspaceMessage(message, notice::warning);
}

}  // namespace

// Needs c.open to be set. The increased run number makes this the tab's current request, so a late
// answer to an earlier one can be told apart.
std::shared_ptr<request> reconnectRequest(conn& c, bool reload) {
  auto copy = std::make_shared<request>(*c.open);
  // The copied request may still carry the form saved when the tab was opened; repeating that
  // autosave could overwrite newer edits.
  copy->autosave.reset();
  c.runID += 1;
  copy->run = c.runID;
  copy->reload = reload;
  copy->workspaceID = c.profileID;
  return copy;
}

void switchDatabase(driver& d, conn& c) { switchDatabaseTo(d, c, gui_database_selected()); }

void switchDatabaseTo(driver& d, conn& c, std::string_view picked) {
  std::string name = trimName(picked);
  if (name.empty() || !c.open) return refuse(kCannotSwitch);
  if (gui_conn_edits(c.slot) > 0 || gui_conn_tx(c.slot) != 0) return refuse(kFinishFirst);
  if (d.backupRunning && d.backupSlot.get() == &c) return refuse(kBackupRuns);

  // The new database goes into the copy only: the saved profile stays as it is.
  db::Profile profile = c.open->profile;
  std::string path = c.open->req.Path;
  // A structured connection names its database in the profile, a URL connection in its path, so
  // only one of the two is rewritten.
  if (c.open->structured) {
    auto moved = db::WithDatabase(profile, name);
    if (!moved) return refuse(db::ErrorText(moved.error()));
    profile = std::move(*moved);
  } else {
    auto moved = switchURLDatabase(path, name);
    if (!moved) return refuse(db::ErrorText(moved.error()));
    path = std::move(*moved);
  }

  dropConnectionWork(d, c);
  std::shared_ptr<request> r = reconnectRequest(c, false);
  r->profile = std::move(profile);
  r->req.Path = std::move(path);
  r->action = GUI_ACTION_OPEN_CONNECTION;
  r->req.Action = gui_action_word(GUI_ACTION_OPEN_CONNECTION);
  r->req.Query.clear();
  r->sameTab = true;
  // The same tab stays the same connection: no limit or duplicate-profile checks.
  handOver(d, c, std::move(r));
}

}  // namespace vantel::app
