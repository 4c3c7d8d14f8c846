// Request building: what the screens hold at dispatch, read into one `request`.
#include <strings.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

#include "app/loop/connect_calls.h"
#include "app/loop/editor_calls.h"
#include "app/loop/explorer_calls.h"
#include "app/loop/requests.h"
#include "app/loop/results_calls.h"
#include "app/loop/transfer_calls.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_actions.h"
#include "gui/gui_connections.h"
#include "gui/gui_updates.h"

namespace vantel::app {
namespace {

constexpr const char* kWriteNameRefusal =
    "Type the connection name to allow writes. Nothing changed.";

bool tableView(int code) {
  static constexpr int kCodes[] = {GUI_ACTION_BROWSE_TABLE,    GUI_ACTION_LOAD_COLUMNS,
                                   GUI_ACTION_LOAD_INDEXES,    GUI_ACTION_LOAD_CONSTRAINTS,
                                   GUI_ACTION_LOAD_DDL,        GUI_ACTION_COUNT_ROWS,
                                   GUI_ACTION_DESCRIBE_FILTER, GUI_ACTION_LOAD_STRUCTURE};
  return std::ranges::find(kCodes, code) != std::end(kCodes);
}

// The AWS look-ups and the sign-in before them: they ask the AWS profile and region the form
// shows (the AWS database list offers both for a form that does not sign in through AWS yet).
bool awsLookup(int code) {
  return code == GUI_ACTION_LIST_SSM_TARGETS || code == GUI_ACTION_AWS_SSO_SIGN_IN ||
         code == GUI_ACTION_DISCOVER_RDS || code == GUI_ACTION_LIST_AWS_SECRETS;
}

bool within(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

void tableFields(const driver& d, const conn& c, db::Request& q) {
  const screenPort& s = d.screens;
  q.Filter = s.filter();
  q.Page = s.page();
  q.OrderDescending = s.sortDescending() != 0;
  if (int col = s.sortColumn(); within(col, c.data.Columns.size()))
    q.OrderColumn = c.data.Columns[static_cast<size_t>(col)].Name;
  if (int t = s.tableIndex(); within(t, c.tables.size()))
    q.Table = c.tables[static_cast<size_t>(t)];
}

void explorationFields(const driver& d, const conn& c, db::Request& q) {
  const screenPort& s = d.screens;
  q.Table = c.data.Table;
  int col = s.selectedColumn();
  if (!within(col, c.data.Columns.size())) return;
  db::Exploration e;
  static constexpr const char* kModes[] = {"equal", "exclude", "column", "distinct"};
  int mode = s.exploreMode();
  e.Mode = kModes[within(mode, 4) ? mode : 0];
  e.Column = c.data.Columns[static_cast<size_t>(col)];
  int row = s.selectedRow();
  if (within(row, c.dataRows().size())) {
    const db::Row& r = c.dataRows()[static_cast<size_t>(row)];
    if (within(col, r.size())) e.Value = r[static_cast<size_t>(col)];
  }
  q.Exploration = std::move(e);
}

// Code 33; false when the request is refused.
bool writeModeFields(driver& d, const conn& c, db::Request& q) {
  const screenPort& s = d.screens;
  q.WriteMode = s.writeEnabled() == 0;
  std::string typed = s.writeModeText();
  s.writeModeTextClear();
  if (q.WriteMode && c.env == kEnvProduction && typed != c.name) {
    gui_request_finish();
    s.writeReview(kWriteNameRefusal);
    return false;
  }
  return true;
}

// Codes 3, 31, 34, 46 and 116; `fetchMore` when code 3 came from code 44.
void runFields(driver& d, conn& c, request& r, bool fetchMore) {
  const screenPort& s = d.screens;
  db::Request& q = r.req;
  if (fetchMore) {
    q.Query = c.data.Query;
    q.Params = c.data.Params;
    auto rows = static_cast<long>(c.dataRows().size());
    q.Limit = static_cast<int>(std::min<long>(2 * std::max<long>(rows, 1), kMaxFetchLimit));
    if (s.fetchAll() != 0) q.Limit = kMaxFetchLimit;
  } else if (r.action == GUI_ACTION_EXPLAIN_ANALYZE_QUERY) {
    // The statement and values of the confirmed review, not what the draft holds now.
    q.Query = c.analyzeSQL;
    q.Params = c.analyzeParams;
    q.Selection = {0, 0};
  } else {
    q.Selection = {s.editorAnchor(), s.editorCursor()};
  }
  // The run replaces the Data view; only the database name and table list stay.
  db::Response fresh;
  fresh.Database = c.data.Database;
  fresh.Tables = c.data.Tables;
  c.data = std::move(fresh);
  c.dataRowsTab = -1;
  c.ws.Table.clear();
  if (r.action == GUI_ACTION_RUN_STATEMENT)
    s.queryLimit(std::min(std::max(c.rowLimit, q.Limit), kMaxFetchLimit));
}

// Start-up restore of the saved workspace's connection, used once.
void restoreFields(driver& d, conn& c, db::Request& q) {
  if (!d.startupRestore) return;
  d.startupRestore = false;
  q.Action = "restore";
  q.Query.clear();
  if (!d.state.ProfileID.empty()) {
    foundProfile p = findProfile(d, d.state.ProfileID);
    if (p.found) {
      q.Timeout = p.profile.QueryTimeout;
      q.RowLimit = static_cast<int>(p.profile.RowLimit);
    }
  }
  c.restoring = true;
}

// Codes 113 and 114: the organisation the dialog shows and the profile of the selected row (a
// shared profile of the open project first, then a saved one).
void metaFields(driver& d, request& r) {
  gui_profile_meta_record m{};
  gui_profile_meta_get(&m);
  r.meta.Group = m.group_new[0] != '\0' ? m.group_new : m.group;
  r.meta.Color = m.color;
  r.meta.Favorite = m.favorite != 0;
  std::lock_guard hold(*d.profileLock);
  if (r.profileIndex < 0) return;
  auto row = static_cast<std::size_t>(r.profileIndex);
  std::vector<db::Profile> shared = d.project ? d.project->profiles() : std::vector<db::Profile>{};
  if (row < shared.size()) {
    r.metaID = shared[row].ID;
  } else if (row - shared.size() < d.profiles.Profiles.size()) {
    r.metaID = d.profiles.Profiles[row - shared.size()].ID;
  }
}

// The form the user left with edits unsaved, and the profiles checked for export.
void leftForm(driver& d, request& r) {
  std::lock_guard hold(*d.profileLock);
  gui_connection_form f{};
  if (d.profiles.present() && gui_connection_leaving(&f) != 0) {
    profileForm left = connectionFromC(f);
    if (!(left == d.formBaseline)) r.autosave = std::move(left);
  }
  explicit_bzero(f.password, sizeof f.password);
  explicit_bzero(f.passphrase, sizeof f.passphrase);
  if (r.action != GUI_ACTION_EXPORT_PROFILES_TO_PROJECT) return;
  for (std::size_t i = 0; i < d.profiles.Profiles.size(); ++i)
    if (gui_project_export_checked(static_cast<int>(i)) != 0)
      r.exports.push_back(d.profiles.Profiles[i]);
}

// Code 1 and the profile actions: the connection form.
void formFields(driver& d, request& r, bool restore) {
  const screenPort& s = d.screens;
  gui_connection_form f{};
  s.connection(&f);
  profileForm p = connectionFromC(f);
  explicit_bzero(f.password, sizeof f.password);
  explicit_bzero(f.passphrase, sizeof f.passphrase);
  r.profile = std::move(p.profile);
  if (awsLookup(r.action)) {
    r.profile.AWSProfile = f.aws_profile;
    r.profile.AWSRegion = f.aws_region;
  }
  r.password = std::move(p.password);
  r.passphrase = std::move(p.passphrase);
  r.structured = p.structured;
  r.profileIndex = s.profileIndex();
  r.projectPath = s.projectPath();
  if (r.action == GUI_ACTION_MOVE_PROFILE_TO_GROUP || r.action == GUI_ACTION_DELETE_GROUP)
    metaFields(d, r);
  leftForm(d, r);
  r.then = gui_aws_login_then();
  if (r.action == GUI_ACTION_TRUST_SSH_HOST_KEY) {
    r.sshTrust = d.sshTrust;
    r.then = d.sshThen;
  }
  if (r.action != GUI_ACTION_OPEN_CONNECTION) return;
  // A profile keeps its own workspace; only a connection without one that is the saved
  // connection takes the saved profile's.
  if (r.structured) r.workspaceID = r.profile.ID;
  if (r.workspaceID.empty() && restore && r.req.Path == d.state.Connection.Path)
    r.workspaceID = d.state.ProfileID;
  s.clearSecrets();
}

}  // namespace

bool profileAction(int code) {
  const gui_action_info* a = gui_action_get(code);
  return a && a->closed == GUI_CLOSED_PROFILE;
}

desktop::audit::Entry auditIdentity(const conn& c) {
  static constexpr const char* kEnvs[] = {"development", "staging", "production"};
  desktop::audit::Entry e;
  e.Profile = c.name;
  e.ProfileID = c.profileID;
  e.Environment = kEnvs[std::clamp(c.env, 0, 2)];
  return e;
}

std::optional<request> buildRequest(driver& d, conn& c, int code) {
  const screenPort& s = d.screens;
  bool fetchMore = code == GUI_ACTION_FETCH_MORE_ROWS;
  request r;
  r.action = fetchMore ? 3 : code;
  r.fetchMore = fetchMore;
  r.run = code == GUI_ACTION_ASK_AGENT ? c.runID : ++c.runID;
  db::Request& q = r.req;
  q.Action = gui_action_word(r.action);
  q.Path = s.path();
  q.Query = s.query();
  q.Refresh = s.refresh() != 0;
  r.tab = r.action == GUI_ACTION_BROWSE_TABLE ? s.actionTab() : s.activeTab();
  r.mode = s.viewMode();
  bool restore = r.action == GUI_ACTION_OPEN_CONNECTION && d.startupRestore;
  if (r.action == GUI_ACTION_OPEN_CONNECTION) restoreFields(d, c, q);
  if (tableView(r.action)) tableFields(d, c, q);
  if (r.action == GUI_ACTION_BUILD_SELECT) explorationFields(d, c, q);
  if (r.action == GUI_ACTION_RESYNC_CATALOG) q.Refresh = true;
  if (browsingTaskCode(r.action)) browsingFields(c, r);
  if (describeFilterCode(r.action)) describeFilterFields(d, c, r);
  if (r.action == GUI_ACTION_TOGGLE_WRITE_MODE) {
    if (c.bgCancel) c.bgCancel();
    if (!writeModeFields(d, c, q)) return std::nullopt;
  }
  // A read ahead running on its own session would miss the transaction's edits.
  if (r.action == GUI_ACTION_BEGIN_TRANSACTION) cancelPrefetch(c);
  q.InTransaction = s.txOpen() != 0;
  static constexpr int kRuns[] = {GUI_ACTION_RUN_STATEMENT, GUI_ACTION_EXPLAIN_QUERY,
                                  GUI_ACTION_RUN_SCRIPT, GUI_ACTION_RUN_ALL,
                                  GUI_ACTION_EXPLAIN_ANALYZE_QUERY};
  if (std::ranges::find(kRuns, r.action) != std::end(kRuns)) runFields(d, c, r, fetchMore);
  r.sqlCursor = s.sqlCursor();
  r.auditAs = auditIdentity(c);
  if (r.action == GUI_ACTION_OPEN_CONNECTION || profileAction(r.action)) formFields(d, r, restore);
  if (r.action == GUI_ACTION_NEW_PROFILE && !r.autosave) {
    // Nothing to save: no worker runs.
    gui_request_finish();
    gui_connection_status("");
    return std::nullopt;
  }
  if (fileExportCode(r.action) && !exportFields(d, c, r)) return std::nullopt;
  if (importRestoreCode(r.action) && !importRestoreFields(d, c, r)) return std::nullopt;
  if (r.action == GUI_ACTION_COMPLETE_SQL) completionFields(d, r);
  return r;
}

}  // namespace vantel::app
