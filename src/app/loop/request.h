// `request`: one piece of work for a tab's request worker, built on the UI thread from what the
// screens hold at dispatch. The worker keeps its own copy; nothing in it points back into the
// screens. It carries the typed password and passphrase of a connect in memory only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/loop/profile_form.h"
#include "base/error.h"
#include "dbclient/catalog/sql_completion.h"
#include "dbclient/core/request.h"
#include "dbclient/drivers/profile.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/writes/edit_plan.h"
#include "dbclient/writes/structure.h"
#include "desktop/logs/audit_log.h"
#include "sqlagent/providers/provider.h"
#include "sqlagent/records.h"
#include "stores/file_export.h"
#include "stores/profile_store.h"

namespace vantel::app {

struct csvImport;
struct restoreJob;

struct request {
  int action = 0;  // the action code; a fetch-more is stored as 3
  std::uint64_t run = 0;
  bool reload = false;        // a reopen from the tab strip
  bool sameTab = false;       // a switch of database: the tab keeps its screens
  bool fetchMore = false;     // code 44, run as code 3
  std::string workspaceID{};  // the profile id the tab's saved workspace is kept under
  int tab = 0;                // result tab 0..39
  int mode = 0;               // view index 0..4
  int sqlCursor = 0;
  int sqlBase = 0;
  db::Request req{};
  desktop::audit::Entry auditAs{};  // the tab's audit identity
  // Connect and profile actions: the connection form as a profile, with its typed secrets.
  db::Profile profile{};
  std::string password{}, passphrase{};
  bool structured = false;
  int profileIndex = 0;
  std::string projectPath{};
  store::profileMeta meta{};              // 113 and 114: the group, colour and favourite flag
  std::string metaID{};                   // 113: the profile they belong to; empty when none
  std::optional<profileForm> autosave{};  // the form left with unsaved edits
  std::vector<db::Profile> exports{};     // 73: the checked personal profiles, in store order
  int then = 0;                           // the action after an SSO sign-in or a trust
  std::optional<Error> sshTrust{};        // 68: the unknown host key to trust

  // Scripts (34, 35, 46): the statements to review or run and their source text.
  std::vector<db::ScriptStatement> statements{};
  std::string source{};
  std::string scriptActor{};          // 34: who the audit names, as the tab held it at the start
  db::EditPlan editPlan{};            // 41: the reviewed grid edits
  db::StructurePlan structurePlan{};  // 67: the reviewed structure change

  // Codes 22 to 25: the export job and, for 23 and 25, its progress counters.
  std::shared_ptr<const store::fileExport> file{};
  std::shared_ptr<db::ExportProgress> exportProgress{};
  // Code 64: the reviewed import with its counters; code 112: the reviewed restore.
  std::shared_ptr<const csvImport> csv{};
  std::shared_ptr<restoreJob> restore{};
  // Code 36: the selected cell, its row indexing `inspect` (the view cut to that row). Code 61:
  // `inspect` is the Data view it describes (columns and dialect, no rows).
  int row = -1, column = -1;
  std::shared_ptr<const db::Response> inspect{};

  // Code 17: the snippets offered beside the catalog.
  std::vector<db::Snippet> snippets{};

  // Code 61: the model and the tab's access level it runs with; `source` holds the description.
  std::shared_ptr<agent::Provider> agent{};
  agent::Access access{};

  request() = default;
  request(const request&) = default;
  request(request&&) noexcept = default;
  request& operator=(const request&) = default;
  request& operator=(request&&) noexcept = default;
  // The typed secrets go with the request.
  ~request() {
    wipeText(password);
    wipeText(passphrase);
  }
};

}  // namespace vantel::app
