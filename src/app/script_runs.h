// Scripts and write reviews in the driver: Run All (46), the review of statements (35), the run
// of a reviewed script (34) and the pick of one statement's result (47), from dispatch through
// the worker task to the completion; and the completions of transaction commands and Writing
// mode. UI thread except runWriteTask.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/driver.h"
#include "dbclient/drivers/values.h"
#include "dbclient/writes/script_run.h"

namespace vantel::app {

// Longest review listing the confirmation opens with.
inline constexpr size_t kMaxReviewBytes = 65'000;

// True for 34, 35, 40, 41, 46, 47, 65 to 67 and the reviews of write_reviews.h, whose flows
// start here.
[[nodiscard]] bool scriptCode(int code);
// Dispatches one of them on tab c; `params` are the values of code 35's parameter step.
void dispatchScript(driver& d, conn& c, int code, std::optional<db::ParamValues> params);
// Builds the request of script action `code` with its statements and source text and hands it
// to the tab's worker.
void startScript(driver& d, conn& c, int code, std::vector<db::ScriptStatement> statements,
                 std::string source);

// True for the codes runWriteTask runs (34, 35, 41, 46, 65, 67).
[[nodiscard]] bool writeTaskCode(int code);
// On the request worker: reviews or runs the request's statements into `out`; the statements
// and the source move from the request into it.
void runWriteTask(db::Workspace& w, const Context& ctx, request& r, completion& out);

// True for the completions applyWriteCompletion applies (33 to 35, 41, 46, 65, 67, 69 to 71).
[[nodiscard]] bool writeCompletion(int action);
// Applies one of them; `current`: the completion is the tab's current run. The caller has
// addressed the tab (gui_conn_use) and ended the busy state of a current run.
void applyWriteCompletion(driver& d, conn& c, completion& done, bool current);

// The grid edits: their review (40) and the completion of their commit (41).
void reviewEdits(driver& d, conn& c);
void applyEditsCompletion(driver& d, conn& c, const completion& done);

// The structure editor: the review of its draft (66), the completions of the load (65) and of
// the change (67), and the plan of the draft as the editor holds it.
void reviewStructure(driver& d, conn& c);
void applyStructureLoad(conn& c, const completion& done);
void applyStructureChange(driver& d, conn& c, completion& done);
[[nodiscard]] Result<db::StructurePlan> planStructureDraft(const conn& c);

// After a script or structure change: the run's re-read catalog becomes the tab's; when the
// run changed it (another table list, or committed schema statements, `ranSchema`) it is
// pushed and the background twin renewed, and the answer is true.
[[nodiscard]] bool takeRunCatalog(driver& d, conn& c, const db::ScriptResult& s, bool ranSchema);

// The kind of a run's outcome notice: a cancel is told as such, a failed or undone statement as
// an error, anything else as done.
[[nodiscard]] notice scriptNotice(const db::ScriptResult& s);

// Shared steps after a write: the table list and catalog to the screens, and the retained
// table tabs marked stale from now on.
void catalogPush(driver& d, conn& c);
void markStale(driver& d, conn& c);

}  // namespace vantel::app
