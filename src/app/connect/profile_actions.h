// The profile actions of the connection dialog: their part on the tab's request worker and the
// application of their completions on the UI thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

#include "app/loop/completion.h"
#include "app/loop/connect_calls.h"
#include "app/loop/request.h"
#include "base/context.h"

namespace vantel::store {
class profileStore;
class project;
}  // namespace vantel::store

namespace vantel::app {

struct driver;

}  // namespace vantel::app
