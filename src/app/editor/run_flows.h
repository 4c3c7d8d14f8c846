// The statement-run actions between the action take and request building: transaction words,
// the parameter step, the Writing-mode review preparation and the explain-analyze review. UI
// thread only; each flow ends in a refusal on the tab message line, a dialog, or a code that
// goes on to request building.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/loop/driver.h"
#include "app/loop/editor_calls.h"
#include "dbclient/drivers/values.h"

namespace vantel::app {

// The parameter step for `text`: the values (none without parameters), or none after opening
// the dialog for `action` or refusing an unfilled name. Shared with Run All and proposals.
[[nodiscard]] std::optional<db::ParamValues> paramStep(driver& d, int action,
                                                       const std::string& text,
                                                       const std::string& dialect);

}  // namespace vantel::app
