// The file exports of a tab (codes 22 loaded rows, 23 a query run again, 24 one cell's value,
// 25 a whole table): the job read from the export dialog at dispatch, its run on the tab's
// request worker, and the dialog's outcome. An export runs to its end: a view posted
// meanwhile waits behind it, and its outcome reaches the dialog whatever ran after it.
#pragma once

#include <string>

#include "app/loop/completion.h"
#include "app/loop/driver.h"
#include "app/loop/request.h"
#include "app/loop/transfer_calls.h"
#include "base/context.h"
#include "base/error.h"

namespace vantel::app {

// The dialog's text for an export's outcome: the message, the error's text, or the texts of
// a cancellation and of a passed time limit.
[[nodiscard]] std::string exportOutcome(int action, const completion& done);

}  // namespace vantel::app
