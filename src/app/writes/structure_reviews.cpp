// The structure editor's writes: the loaded table into the editor, the review of its draft, and
// what the confirmed change's completion refreshes, audits and shows.
#include "app/explorer/explorer.h"
#include "app/loop/requests.h"
#include "app/writes/script_runs.h"
#include "app/writes/write_history.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_structure.h"

namespace vantel::app {

// Reads the draft as the editor holds it at this moment, list 0 for columns and list 1 for
// indexes, and plans it against c.structure, which the last applyStructureLoad set.
Result<db::StructurePlan> planStructureDraft(const conn& c) {
  std::vector<db::ColumnDraft> columns;
  for (int i = 0; i < gui_structure_count(0); ++i)
    columns.push_back(db::ColumnDraft{gui_structure_flag(0, i, 0), gui_structure_flag(0, i, 1) != 0,
                                      gui_structure_text(0, i, 0), gui_structure_text(0, i, 1),
                                      gui_structure_text(0, i, 2),
                                      gui_structure_flag(0, i, 2) != 0});
  std::vector<db::IndexDraft> indexes;
  for (int i = 0; i < gui_structure_count(1); ++i)
    indexes.push_back(db::IndexDraft{gui_structure_flag(1, i, 0), gui_structure_flag(1, i, 1) != 0,
                                     gui_structure_text(1, i, 0), gui_structure_text(1, i, 1),
                                     gui_structure_flag(1, i, 2) != 0});
  return db::PlanStructure(c.dialect, columns, indexes, c.structure);
}

// The plan stays on the connection because startScript copies it from there on confirmation and
// does not read the draft again: edits made after the review are not part of what runs.
void reviewStructure(driver&, conn& c) {
  Result<db::StructurePlan> plan = planStructureDraft(c);
  std::string error;
  if (!plan) {
    error = db::ErrorText(plan.error());
  } else if (c.runsRequest()) {
    error = "wait for the current request to finish";
  } else if (plan->Changes == 0) {
    error = "the draft has no changes";
  }
  gui_request_finish();
  // A failed plan leaves an empty one here, so the plan of an earlier review cannot be confirmed
  // in its place.
  c.structurePlan = plan ? std::move(*plan) : db::StructurePlan{};
  const db::StructurePlan& p = c.structurePlan;
  // One dropped item is enough for the phrase; a plan that only adds or alters passes an empty
  // one.
  const char* phrase = p.Dropped.empty() ? "" : "DROP";
  gui_structure_review(p.SQL.c_str(), p.Summary.c_str(), p.Warning.c_str(), phrase, error.c_str());
}

// runWriteTask fills either the structure or the error. After a failed load the earlier table's
// structure is therefore replaced too, and the editor is reset with the error text.
void applyStructureLoad(conn& c, const completion& done) {
  c.structure = done.structure;
  const db::TableStructure& s = c.structure;
  // The reset passes the counts before the loops fill entries by index, and gui_structure_loaded
  // follows once all are set.
  gui_structure_reset(done.tab, static_cast<int>(s.Columns.size()),
                      static_cast<int>(s.Indexes.size()), db::DisplayText(s.Table).c_str(),
                      s.Note.c_str(), done.structureError.c_str());
  if (!done.structureError.empty()) return;
  for (size_t i = 0; i < s.Columns.size(); ++i) {
    const db::StructureColumn& col = s.Columns[i];
    gui_structure_column_set(static_cast<int>(i), col.Name.c_str(), col.Type.c_str(),
                             col.Default.c_str(), col.NotNull ? 1 : 0, col.PrimaryKey ? 1 : 0,
                             col.Locked.c_str());
  }
  for (size_t i = 0; i < s.Indexes.size(); ++i) {
    const db::StructureIndex& ix = s.Indexes[i];
    gui_structure_index_set(static_cast<int>(i), ix.Name.c_str(), ix.Columns.c_str(),
                            ix.Unique ? 1 : 0, ix.Locked.c_str());
  }
  gui_structure_loaded();
}

// Needs done.script to be set, which applyWriteCompletion checks before the call.
void applyStructureChange(driver& d, conn& c, completion& done) {
  db::ScriptResult& s = *done.script;
  // Every statement of a structure plan changes the table's definition.
  (void)takeRunCatalog(d, c, s, true);
  // Unlike applyScript, this resets the browser whatever the outcome, so the result of
  // takeRunCatalog is not needed. Without a workspace the client is null.
  resetObjectBrowser(c, c.w ? c.w->client() : nullptr);
  recordScriptAudit(d, c, "user", "structure", s.Statements);
  recordStructureHistory(d, c, s);
  markStale(d, c);
  gui_structure_done(s.Committed ? 1 : 0, s.Outcome.c_str());
  workspaceMessage(s.Outcome, scriptNotice(s));
}

}  // namespace vantel::app
