// Moving a connection tab to another database of the same server (code 93), and the connect
// request a tab's reconnect copies from the request that opened it. UI thread.
#pragma once

#include <memory>
#include <string_view>

#include "app/loop/driver.h"
#include "app/loop/request.h"

namespace vantel::app {

// A new connect request for tab c from the one that opened it (`open`, which must be set):
// the next run of the tab, under the tab's profile id. The copy saves no form again: the form
// left behind at that first open was saved then, and saving it now would undo later edits of
// its profile.
[[nodiscard]] std::shared_ptr<request> reconnectRequest(conn& c, bool reload);

// Code 93: checks that the tab can switch now, then reconnects it to the picked database,
// ending its gateway session; a refusal keeps the connection and shows why.
void switchDatabase(driver& d, conn& c);
// The same with the picked name given.
void switchDatabaseTo(driver& d, conn& c, std::string_view picked);

}  // namespace vantel::app
