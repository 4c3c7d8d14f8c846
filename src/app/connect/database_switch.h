// Moving a connection tab to another database of the same server (code 93), and the connect
// request a tab's reconnect copies from the request that opened it. UI thread.
#pragma once

#include <memory>
#include <string_view>

#include "app/loop/connect_calls.h"
#include "app/loop/driver.h"
#include "app/loop/request.h"

namespace vantel::app {

// The same with the picked name given.
void switchDatabaseTo(driver& d, conn& c, std::string_view picked);

}  // namespace vantel::app
