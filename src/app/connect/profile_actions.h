// The profile actions of the connection dialog: their part on the tab's request worker and the
// application of their completions on the UI thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

#include "app/loop/completion.h"
#include "app/loop/request.h"
#include "base/context.h"

namespace vantel::store {
class profileStore;
class project;
}  // namespace vantel::store

namespace vantel::app {

struct driver;

// What a profile action reaches besides its request. The store and the project belong to the
// driver; they are read and changed only under `lock`.
struct profileWork {
  std::mutex* lock = nullptr;
  store::profileStore* profiles = nullptr;  // absent (not present) in a demo run
  std::optional<store::project>* project = nullptr;
  std::filesystem::path configDir;
};

// Runs one profile action on the worker's thread and fills `out` (profileOnly set).
void runProfileAction(const Context& ctx, const profileWork& work, const request& r,
                      completion& out);

// UI thread: applies a profile completion to the stores, the form and the dialog.
void applyProfileCompletion(driver& d, completion& done);

}  // namespace vantel::app
