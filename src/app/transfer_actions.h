// The transfer actions that run on the UI thread before a tab's status is looked at: starting
// and cancelling a backup of the shown tab's database (codes 94 and 95).
#pragma once

#include <cstdint>

#include "app/driver.h"

namespace vantel::app {

// Codes handled here.
[[nodiscard]] bool transferUICode(int code);

// Runs `code` for tab c, the tab the screens show.
void runTransferAction(driver& d, int code, conn& c);

// Replaces gui_backup_state, which the backup dialog's state goes to, for tests; nullptr
// restores it.
using backupStateFn = void (*)(int running, std::int64_t bytes, double seconds, const char* message,
                               int failed, int done);
void setBackupStateForTest(backupStateFn fn);

}  // namespace vantel::app
