// What the loop calls in the writes area: Run All and the script reviews with their worker task and
// completions, and the structure editor's live preview. Declared here so that the loop names no
// area's header; defined in the area (the file named above each group).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/driver.h"
#include "base/context.h"
#include "base/error.h"

namespace vantel::app {

// writes/script_runs.cpp
// True for 34, 35, 40, 41, 46, 47, 65 to 67 and the reviews of write_reviews.h, whose flows
// start here.
[[nodiscard]] bool scriptCode(int code);

// Dispatches one of them on tab c; `params` are the values of code 35's parameter step.
void dispatchScript(driver& d, conn& c, int code, std::optional<db::ParamValues> params);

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

// writes/write_reviews.cpp
// The frame loop's preview of the shown tab's structure draft, once per edit. It plans like the
// review but keeps nothing: only the review's plan is what a confirmation runs.
void previewStructure(driver& d);

}  // namespace vantel::app
