// Applying one taken completion on the UI thread: matching it to its tab's record and run, the
// steps every completion takes, the handler of its action, and the tail that retires a tab whose
// transaction was lost or starts the request that waited behind the finished one.
#pragma once

#include <string_view>

#include "app/loop/driver.h"

namespace vantel::app {

inline constexpr std::string_view kLostTransaction =
    "The connection dropped during the open transaction. The database rolls back an unfinished "
    "transaction when its connection ends; nothing was committed or retried.";

// Applies `done`; a completion for a record no longer in its slot reaches nothing.
void applyCompletion(driver& d, completion&& done);

// The query, explain and view part: history, diagnostics and the editor's error mark for a
// statement run, the stored result of the tab's view, the catalog fields, and the view shown
// when the user looks at it. The caller has addressed the tab (gui_conn_use).
void applyQueryCompletion(driver& d, conn& c, completion& done);

// The connection and session steps before it: the strip after a connect, a failed connect's
// message, the reset for an answer from a new session (which moves `done` to the result tab it
// now belongs to). True when the session was reset.
bool applyConnectSteps(driver& d, conn& c, completion& done);

// The connect's last steps, after the result is shown: the switch to the saved screens of the
// profile the tab shows now, and the restore chain that reopens their saved and split tables.
void applyRestoreSteps(driver& d, conn& c, completion& done);

// Plugs applyCompletion into the frame loop.
void installCompletionApply(driver& d);

}  // namespace vantel::app
