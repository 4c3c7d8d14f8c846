// The transfer actions that run on the UI thread before a tab's status is looked at: the native
// file dialog (code 88), and starting and cancelling a backup of the shown tab's database
// (codes 94 and 95).
#pragma once

#include <cstdint>
#include <functional>

#include "app/loop/driver.h"
#include "app/loop/transfer_calls.h"
#include "desktop/filepicker/filepicker.h"

namespace vantel::app {

// Replaces gui_backup_state, which the backup dialog's state goes to, for tests; nullptr
// restores it.
using backupStateFn = void (*)(int running, std::int64_t bytes, double seconds, const char* message,
                               int failed, int done);
void setBackupStateForTest(backupStateFn fn);

// The native file dialog code 88 shows: Pick unless a test replaced it; empty restores it.
using pickFn =
    std::function<Result<std::string>(const Context&, const desktop::filepicker::Options&)>;
void setPickForTest(pickFn fn);

}  // namespace vantel::app
