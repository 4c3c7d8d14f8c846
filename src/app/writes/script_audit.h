// A confirmed script's audit and result tabs made on its worker: the worker walks the run's
// statements once (audit entries, their lines, the kept result tabs) and frees those it drops,
// so that applying a long run's completion on the UI thread writes prepared lines and touches
// only the kept results.
#pragma once

#include <string>

#include "app/loop/completion.h"
#include "app/loop/conn.h"
#include "app/loop/driver.h"

namespace vantel::app {

// Who the audit names for a confirmed run of `source` on tab c: the agent or the gateway client
// whose proposal it is, else the user.
[[nodiscard]] std::string scriptActor(const conn& c, const std::string& source);

// On the worker, after a script ran into `done.script`: fills `done.prepared` (the outcome, for
// a confirmed run the audit under `as` and `actor`) and keeps the result tabs of scriptTabs.
void prepareScript(completion& done, const desktop::audit::Entry& as, const std::string& actor);

// On the UI thread: writes the run's audit under `actor` and tab c's identity now; lines
// encoded under another identity or actor are encoded again.
void writeScriptAudit(driver& d, const conn& c, preparedScript& p, const std::string& actor);

}  // namespace vantel::app
