// What the loop calls in the results area: the described filter, the reads ahead, the actions on
// loaded rows, the grid bridge, the filter sync and the references. Declared here so that the loop
// names no area's header; defined in the area (the file named above each group).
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

// results/filter_describe.cpp
[[nodiscard]] bool describeFilterCode(int code);

// UI thread: the description, the Data view of the request's tab with the tab's dialect, and
// the model and access level of the agent settings and the tab.
void describeFilterFields(driver& d, const conn& c, request& r);

// Worker thread: the condition as `filterSQL`, or the failure of either step as `countError`.
void runDescribeFilter(const Context& ctx, const request& r, completion& out);

// UI thread, with the screens' target on the tab.
void applyDescribedFilter(const completion& done);

// results/prefetch.cpp
// The catalog changed: a tab that has a twin gets a new one.
void renewTwin(conn& c);

// Cancels the tab's running task, if any; its last record clears the cancel function.
void cancelPrefetch(conn& c);

void installPrefetch(driver& d);

// results/loaded_results.cpp
// True for the codes run here.
[[nodiscard]] bool loadedResultCode(int code);

// Runs one of them on `c` (addressed in the screens).
void runLoadedResultAction(driver& d, conn& c, int code);

// Code 2, before request building: the page's result reaches the tab the action targeted.
void tablePageTarget(driver& d);

// results/grid_bridge.cpp
// Hands the rows that new runs took the place of to the release thread. A completion does it;
// so does closing a tab, whose run may never complete.
void releaseRetiredRows();

// Plugs the step into the frame loop's per-slot hook.
void installGridBridge(driver& d);

// results/filter_sync.cpp
// Adds syncFilter to the per-turn services.
void installFilterSync(driver& d);

// results/reference_lookup.cpp
// Binds referencesToC into the grid bridge's services.
void installReferences(driver& d);

}  // namespace vantel::app
