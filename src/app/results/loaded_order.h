// The order of a result tab's loaded rows after a sort or value filter (actions 6, 7 and 8).
// A result of a few thousand rows is ordered at once; a larger one is copied out (the sort and
// filter columns only) and ordered on a thread of its own while frames go on, the screens
// telling that it is being sorted. Its order reaches the grid in the step after it is ready,
// and only when the tab still shows the same result: a newer sort or filter, another result
// or another view leaves it unused. UI thread only.
#pragma once

#include <cstddef>

#include "app/loop/driver.h"

namespace vantel::app {

// Results with more loaded rows than this are ordered off the UI thread.
inline constexpr std::size_t kInlineOrderRows = 10'000;

// Orders the loaded rows of `r`, the result the active tab shows in its current view, by the
// screens' sort and value filters.
void orderLoadedRows(driver& d, conn& c, const db::Response& r);
// The step's part: a finished order of `c` goes to the grid when it is still current.
void takeLoadedOrder(driver& d, conn& c);

}  // namespace vantel::app
