// Keeps a table tab's two forms of its filter in step, once a turn for the shown tab: edited
// filter rows are built into the WHERE text, or a changed WHERE text is parsed back into rows.
// At most one conversion a turn. UI thread only.
#pragma once

#include "app/loop/driver.h"
#include "app/loop/results_calls.h"

namespace vantel::app {

void syncFilter(driver& d);

}  // namespace vantel::app
