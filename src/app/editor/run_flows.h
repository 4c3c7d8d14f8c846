// The statement-run actions between the action take and request building: transaction words,
// the parameter step, the Writing-mode review preparation and the explain-analyze review. UI
// thread only; each flow ends in a refusal on the tab message line, a dialog, or a code that
// goes on to request building.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/editor/editor.h"
#include "app/loop/driver.h"
#include "app/loop/editor_calls.h"
#include "dbclient/drivers/values.h"

namespace vantel::app {}  // namespace vantel::app
