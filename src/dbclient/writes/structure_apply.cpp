/*
 * Runs a structure plan as a script and rewrites the outcome text, so the user reads one sentence
 * about the table instead of a script report. An open transaction on the writer session is refused
 * before anything runs.
 */
#include <fmt/format.h>

#include "dbclient/core/session.h"
#include "dbclient/sql/text.h"
#include "dbclient/writes/structure.h"

namespace vantel::db {

ScriptResult ApplyStructure(Workspace& w, const Context& ctx, const StructurePlan& plan) {
  if (std::shared_ptr<Session> writer = w.writer(); writer && writer->Transaction().first) {
    ScriptResult refused;
    refused.Outcome =
        "Commit or roll back the open transaction first; structure changes commit on their own. "
        "Nothing was changed.";
    return refused;
  }
  ScriptResult run = runScript(w, ctx, plan.Statements, true, plan.Rebuild);
  // Committed alone is not taken as success: an outcome containing "failed" falls through to the
  // loop, which names the first statement with an error and clears Committed.
  if (run.Committed && run.Outcome.find("failed") == std::string::npos) {
    run.Outcome = fmt::format("Committed {} structure change(s) to {}.", plan.Changes,
                              DisplayText(plan.Table));
    return run;
  }
  for (size_t i = 0; i < run.Statements.size(); ++i) {
    // A run refused before any statement ran keeps its own outcome.
    if (run.Statements[i].Status != "error" || run.Statements[i].Error.empty()) continue;
    run.Outcome = fmt::format(
        "Structure change failed at statement {} of {}; the table is "
        "unchanged. {}",
        i + 1, run.Statements.size(), run.Statements[i].Error);
    run.Committed = false;
    break;
  }
  return run;
}

}  // namespace vantel::db
