// A filter described in words (code 61): the request takes the description and the tab's Data
// view on the UI thread, the worker asks the tab's model for filter rows and builds them into a
// condition, and the answer goes to the tab's filter note whichever run is current by then.
#pragma once

#include "app/loop/completion.h"
#include "app/loop/request.h"
#include "base/context.h"

namespace vantel::app {

struct conn;
struct driver;

[[nodiscard]] bool describeFilterCode(int code);
// UI thread: the description, the Data view of the request's tab with the tab's dialect, and
// the model and access level of the agent settings and the tab.
void describeFilterFields(driver& d, const conn& c, request& r);
// Worker thread: the condition as `filterSQL`, or the failure of either step as `countError`.
void runDescribeFilter(const Context& ctx, const request& r, completion& out);
// UI thread, with the screens' target on the tab.
void applyDescribedFilter(const completion& done);

}  // namespace vantel::app
