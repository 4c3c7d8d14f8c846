// A filter described in words (code 61): the request takes the description and the tab's Data
// view on the UI thread, the worker asks the tab's model for filter rows and builds them into a
// condition, and the answer goes to the tab's filter note whichever run is current by then.
#pragma once

#include "app/loop/completion.h"
#include "app/loop/request.h"
#include "app/loop/results_calls.h"
#include "base/context.h"

namespace vantel::app {

struct conn;
struct driver;

}  // namespace vantel::app
