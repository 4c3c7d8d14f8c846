// The CSV import's preview (code 62) and run (64) and the database restore (112) of a tab: the
// job taken from the dialog at dispatch, its run on the request worker, and its completion. An
// import and a restore run to their end and their completions apply for any run (a preview's
// for the current run only); a restore whose tab was closed meanwhile still writes its audit
// record.
#pragma once

#include "app/loop/completion.h"
#include "app/loop/driver.h"
#include "app/loop/request.h"
#include "app/loop/transfer_calls.h"
#include "base/context.h"

namespace vantel::app {}  // namespace vantel::app
