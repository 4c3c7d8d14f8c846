// What a tab's request worker delivers to the UI thread: the streamed `envelope`s of a running
// request on the tab's event queue, and one `completion` per request on a completion queue.
//
// Plain values, moved through the queues; the UI thread owns them once taken.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/loop/grid_page.h"
#include "app/loop/lookup_updates.h"
#include "app/loop/profile_form.h"
#include "base/error.h"
#include "dbclient/catalog/er_diagram.h"
#include "dbclient/catalog/sql_completion.h"
#include "dbclient/core/request.h"
#include "dbclient/drivers/records.h"
#include "dbclient/writes/edit_plan.h"
#include "dbclient/writes/script_review.h"
#include "dbclient/writes/script_run.h"
#include "dbclient/writes/structure.h"
#include "desktop/logs/audit_log.h"

namespace vantel::store {
class project;
}  // namespace vantel::store

namespace vantel::app {

struct conn;
struct csvImport;
struct gatewayOutcome;
struct restoreJob;
using connRef = std::shared_ptr<conn>;

// One event of a running request as Execute emitted it (kind "loading", "columns", "rows", ...).
struct envelope {
  std::uint64_t run = 0;
  std::uint64_t session = 0;
  std::string kind{};
  int set = 0;
  std::vector<db::Column> columns{};
  std::vector<db::Row> rows{};
  std::unique_ptr<gridPage> page{};  // the rows' grid cells, packed by the worker ("rows")
};

// A script run as its worker leaves it, so that the UI thread neither walks nor frees every
// statement of a long script: the run's outcome before the result tabs' note (the statements
// beyond the kept tabs are already dropped), and for a confirmed run (34) its audit entries
// without their actor and their lines encoded under the identity and actor of the run's start.
struct preparedScript {
  std::string outcome{};
  std::vector<desktop::audit::Entry> entries{};
  desktop::audit::Entry as{};
  std::string actor{};
  desktop::audit::Encoded lines{};
};

// A finished request, profile action, agent turn or gateway call of one tab. `run` tells the
// current request's completion from a cancelled one's late one.
struct completion {
  connRef c{};
  std::uint64_t run = 0;
  int action = 0;
  int tab = 0;
  int mode = 0;
  db::Response result{};
  std::string connection{};  // the request's path in its saved form; empty when unreadable
  std::string workspaceID{};
  bool refresh = false;
  std::string label{};  // a profile connect's environment text
  bool reload = false;
  bool sameTab = false;
  bool fetchMore = false;        // the run was a fetch of more rows (code 44)
  bool switchWorkspace = false;  // set by the connect steps: the tab shows another profile now
  bool profileOnly = false;      // a profile action, or a profile connect that could not build its
                                 // settings
  std::string notice{};
  std::uint64_t turn = 0;            // an agent turn's number
  std::optional<Error> turnError{};  // an agent turn's error; none when it answered

  // Set by the connect steps: the answer came from a new session, so the tab's open chat returns.
  bool newSession = false;

  // What a profile action leaves for the connection form.
  std::optional<profileForm> left{};       // the form left behind, autosaved first
  std::optional<db::Profile> autosaved{};  // the profile saved from it
  std::optional<db::Profile> profile{};    // the profile the form shows next
  std::string password{}, passphrase{};
  bool shared = false;
  std::string deletedProfile{}, duplicatedFrom{};
  std::shared_ptr<store::project> project{};  // an opened project
  std::optional<awsUpdate> aws{};
  std::optional<rdsUpdate> rds{};
  std::optional<secretsUpdate> secrets{};
  std::optional<Error> sshTrust{};  // an unknown host key met, run `sshThen` once trusted
  int sshThen = 0;

  // Scripts and their reviews (34, 35, 46): the result or the review, what was reviewed or run.
  std::optional<db::ScriptResult> script{};
  db::ScriptReview review{};
  std::vector<db::ScriptStatement> statements{};
  std::string source{};
  // What the worker made of a script run (34, 46) for the UI thread; none when it was not made.
  std::optional<preparedScript> prepared{};
  db::EditPlan edited{};           // 41: the plan that ran
  db::TableStructure structure{};  // 65: the loaded table and its error
  std::string structureError{};

  // Codes 22 to 25: the export's message, or its failure, and its progress counters.
  std::string fileMessage{};
  std::optional<Error> fileError{};
  std::shared_ptr<db::ExportProgress> exportProgress{};
  // Codes 64 and 112: the job that ran and, for an import, how it ended.
  std::shared_ptr<const csvImport> csv{};
  std::optional<Error> csvError{};
  std::shared_ptr<restoreJob> restore{};

  // Answers of the browsing tasks: a row count (60), the server's databases (92), the ER
  // diagram (98); each error is absent on success.
  std::int64_t rowCount = 0;
  std::optional<Error> countError{};
  std::vector<std::string> databases{};
  std::optional<Error> databasesError{};
  db::ERGraph erDiagram{};
  std::optional<Error> erError{};
  // Code 36: the row a key cell refers to, or why it was not read.
  db::ReferencePreview reference{};
  std::optional<Error> referenceError{};

  // Code 13: the cell a question shares, its column's origin named.
  std::shared_ptr<const db::Response> sharedCell{};

  // Code 17: the completion answer, its range in draft offsets.
  std::optional<db::SQLCompletion> suggestions{};

  // A finished gateway call (action -1): the call, the last step its toolbox reported, its error.
  std::shared_ptr<const gatewayOutcome> gateway{};

  // Code 61: the condition built from the described filter; its failure is `countError`.
  std::string filterSQL{};

  // A streamed run: the rows of its last result set that went by its events and so are not in
  // `result`; none when nothing streamed.
  std::optional<std::size_t> streamedRows{};

  completion() = default;
  completion(const completion&) = default;
  completion(completion&&) noexcept = default;
  completion& operator=(const completion&) = default;
  completion& operator=(completion&&) noexcept = default;
  ~completion() {
    wipeText(password);
    wipeText(passphrase);
  }
};

}  // namespace vantel::app
