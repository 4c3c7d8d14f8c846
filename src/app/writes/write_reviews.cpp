// Reviews of writes that do not come from the editor's draft: the agent's and a gateway
// client's proposals, a CSV import and a restore; and the structure editor's live preview.
#include "app/writes/write_reviews.h"

#include <memory>
#include <string_view>

#include "app/editor/editor.h"
#include "app/gateway/gateway.h"
#include "app/loop/driver.h"
#include "app/transfer/transfer.h"
#include "app/writes/script_runs.h"
#include "app/writes/script_tabs.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/sql/text.h"
#include "dbclient/transfer/restore.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "gui/gui_jobs.h"
#include "gui/gui_structure.h"

namespace vantel::app {
namespace {

// Shared by the import and restore reviews, which refuse while the tab runs a request;
// reviewProposedWrite makes no such check itself.
constexpr const char* kBusy = "wait for the current request to finish";
constexpr const char* kOtherConnection =
    "this write was proposed for another connection; switch to its tab to review it";
constexpr const char* kProposalGone = "that proposal is no longer available";
constexpr const char* kWritingOffProposal = "turn write mode on to review a proposed write";
constexpr const char* kWritingOffImport = "turn write mode on to import";
constexpr const char* kWritingOffRestore = "turn write mode on to restore";
constexpr const char* kTransactionOpen =
    "commit or roll back the open transaction first; a restore commits on its own";

// The restore dialog's path without the white space around it.
std::string restorePath() {
  // A view into the screen's text; the trimmed part is copied into a string before returning. For
  // "  /tmp/a.sql\n", first is 2 and the last kept index 11, so 11 - 2 + 1 = 10 characters remain.
  std::string_view path = gui_restore_path();
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  size_t first = path.find_first_not_of(kSpace);
  // A blank path must leave here: substr with npos as its start would throw.
  if (first == std::string_view::npos) return {};
  return std::string(path.substr(first, path.find_last_not_of(kSpace) - first + 1));
}

// The confirmation phrase of an import or a restore: asked on production connections only.
const char* productionPhrase(const conn& c, const char* phrase) {
  return c.env == kEnvProduction ? phrase : "";
}

// Code 52: the agent panel's picked step, when it proposed a write.
void reviewAgentWrite(driver& d, conn& c) {
  proposedWrite p;
  p.code = GUI_ACTION_REVIEW_AGENT_WRITE;
  // An index that is negative or past the end, or a null step, leaves p.write empty, which
  // reviewProposedWrite reports as kProposalGone.
  int pick = gui_agent_selected();
  if (pick >= 0 && static_cast<size_t>(pick) < c.agentSteps.size() &&
      c.agentSteps[static_cast<size_t>(pick)])
    p.write = c.agentSteps[static_cast<size_t>(pick)]->Write;
  reviewProposedWrite(d, c, p);
}

// Code 63: the import form's choice planned into the tab's import job.
void reviewImport(driver& d, conn& c) {
  importChoice choice = importRequest(c.tables);
  importReview review;
  // The form's own error wins over the tab's state, and the file is planned only once every check
  // has passed.
  review.error = choice.error;
  if (review.error.empty()) {
    if (c.runsRequest()) {
      review.error = kBusy;
    } else if (d.screens.writeEnabled() == 0) {
      review.error = kWritingOffImport;
    } else if (!c.w) {
      review.error = "not connected";
    } else {
      // Replaces the whole review, error included, so a planning failure reaches the screen the
      // same way as a refusal.
      review = c.csv.review(*c.w, choice.table, choice.path, choice.options);
    }
  }
  // Accepted and refused imports both come through here, so the busy state ends on every path.
  gui_request_finish();
  gui_import_review(review.sql.c_str(), review.message.c_str(), review.note.c_str(),
                    productionPhrase(c, "IMPORT"), review.error.c_str());
}

// Code 111: the checks in order, then the inspected file becomes the tab's restore job.
void reviewRestore(driver& d, conn& c) {
  std::string error;
  restoreReviewText text;
  if (c.runsRequest()) {
    error = kBusy;
  } else if (d.screens.writeEnabled() == 0) {
    error = kWritingOffRestore;
  } else if (d.screens.txOpen() != 0) {
    error = kTransactionOpen;
  } else if (!c.w) {
    error = "not connected";
  } else {
    // Needs the c.w check above, since the client is reached through it. The inspection runs on
    // the calling thread.
    Result<db::RestoreFile> file = db::InspectRestore(c.w->client().get(), restorePath());
    if (!file) {
      error = db::ErrorText(file.error());
    } else {
      // Created only after a successful inspection, so a refused or failed review leaves c.restore
      // as it was.
      auto job = std::make_shared<restoreJob>();
      job->file = std::move(*file);
      job->database = c.database;
      // Built before the move below, which leaves job null.
      text = restoreReview(job->database, job->file);
      c.restore = std::move(job);
    }
  }
  gui_request_finish();
  gui_restore_review(text.sql.c_str(), text.message.c_str(), text.note.c_str(),
                     productionPhrase(c, "RESTORE"), error.c_str());
}

}  // namespace

// Keep this list in step with dispatchWriteReview: a code accepted here but not handled there
// would do nothing.
bool writeReviewCode(int code) {
  return code == GUI_ACTION_REVIEW_AGENT_WRITE || code == GUI_ACTION_REVIEW_GATEWAY_WRITE ||
         code == GUI_ACTION_REVIEW_IMPORT || code == GUI_ACTION_REVIEW_RESTORE;
}

proposedWrite gatewayProposalAt(const driver& d, int pick) {
  proposedWrite p;
  p.code = GUI_ACTION_REVIEW_GATEWAY_WRITE;
  const auto& timeline = d.gateway.timeline;
  // The early return keeps the gateway code with an empty write, so the caller still gets a
  // proposal it can pass on and have refused.
  if (pick < 0 || static_cast<size_t>(pick) >= timeline.size()) return p;
  // The timeline is stored oldest first while pick counts from the newest: with 5 events, pick 0
  // reads index 4 and pick 4 reads index 0.
  const gatewayEvent& e = timeline[timeline.size() - 1 - static_cast<size_t>(pick)];
  p.write = e.step.Write;
  p.profile = e.profile;
  p.client = e.client;
  p.at = e.time;
  return p;
}

void dispatchWriteReview(driver& d, conn& c, int code) {
  if (code == GUI_ACTION_REVIEW_AGENT_WRITE) reviewAgentWrite(d, c);
  if (code == GUI_ACTION_REVIEW_GATEWAY_WRITE)
    reviewProposedWrite(d, c, gatewayProposalAt(d, gui_gateway_selected()));
  if (code == GUI_ACTION_REVIEW_IMPORT) reviewImport(d, c);
  if (code == GUI_ACTION_REVIEW_RESTORE) reviewRestore(d, c);
}

void reviewProposedWrite(driver& d, conn& c, const proposedWrite& p) {
  bool gateway = p.code == GUI_ACTION_REVIEW_GATEWAY_WRITE;
  std::string error;
  // Tested first, so a proposal for another connection is named as such even when its write is
  // empty. An event without a profile skips the test.
  if (gateway && !p.profile.empty() && p.profile != c.profileID) {
    error = kOtherConnection;
  } else if (p.write.empty()) {
    error = kProposalGone;
  } else if (d.screens.writeEnabled() == 0) {
    error = kWritingOffProposal;
  }
  // Starts as a successful empty list; it is dereferenced only after the error return below, so it
  // then holds the real split.
  Result<std::vector<db::ScriptStatement>> split = std::vector<db::ScriptStatement>{};
  if (error.empty()) {
    split = db::SplitScript(p.write, c.dialect, 0, 0);
    if (!split) error = db::ErrorText(split.error());
  }
  if (!error.empty()) {
    gui_request_finish();
    d.screens.writeReview(error);
    return;
  }
  // The statements come from the proposal, not from the draft.
  atDraft(*split, 0);
  // Stored before paramStep, so the tab already holds the proposal when that call yields no values
  // and the review stops.
  if (gateway) c.gatewayWrite = p;
  if (!gateway) c.agentWrite = p.write;
  std::optional<db::ParamValues> params = paramStep(d, p.code, p.write, c.dialect);
  if (!params) return;
  // Every statement gets its own copy of the one set of values gathered for the whole text.
  for (db::ScriptStatement& st : *split) st.Params = *params;
  // Runs under the script review code rather than p.code. The statements are moved out, so split
  // must not be used afterwards.
  startScript(d, c, GUI_ACTION_REVIEW_STATEMENT, std::move(*split), p.write);
}

void previewStructure(driver& d) {
  if (!d.shown) return;
  const conn& c = *d.shown;
  // Selects the shown tab for the structure calls below; the reset to -1 at the end must be
  // reached, so avoid returning in between.
  gui_conn_use(c.slot);
  // Planning happens only when the screen reports a pending request, so other calls leave the
  // preview untouched.
  if (gui_structure_take_plan() != 0) {
    Result<db::StructurePlan> plan = planStructureDraft(c);
    std::string error = plan ? "" : db::ErrorText(plan.error());
    // Exactly one side carries the outcome: the SQL with an empty error, or an empty SQL with the
    // planning error.
    gui_structure_sql(plan ? plan->SQL.c_str() : "", error.c_str());
  }
  gui_conn_use(-1);
}

}  // namespace vantel::app
