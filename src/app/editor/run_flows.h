// The statement-run actions between the action take and request building: transaction words,
// the parameter step, the Writing-mode review preparation and the explain-analyze review. UI
// thread only; each flow ends in a refusal on the tab message line, a dialog, or a code that
// goes on to request building.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/loop/driver.h"
#include "dbclient/drivers/values.h"

namespace vantel::app {

// What a statement-run action hands to request building: the code it has become and the
// parameter values the statement runs with.
struct runStep {
  int code = 0;
  db::ParamValues params;
};

// True for the codes whose flow runs here before request building (3, 31, 35, 115).
[[nodiscard]] bool statementRunCode(int code);

// Runs the flow of `code` on tab c. None when the action stopped: the busy state has ended and
// its message or dialog is shown; nothing has been handed to the worker.
[[nodiscard]] std::optional<runStep> prepareStatementRun(driver& d, conn& c, int code);

// The parameter step for `text`: the values (none without parameters), or none after opening
// the dialog for `action` or refusing an unfilled name. Shared with Run All and proposals.
[[nodiscard]] std::optional<db::ParamValues> paramStep(driver& d, int action,
                                                       const std::string& text,
                                                       const std::string& dialect);

}  // namespace vantel::app
