// Fault and race injection for the private-file tests. The tests run as root, where file modes
// cannot make a write fail, so the failures are injected here. Not for production code.
#pragma once

#include <filesystem>
#include <functional>

namespace vantel::store::testing {

struct privateFileHooks {
  // Called by `read` between inspecting the path and opening it (to swap the file).
  std::function<void(const std::filesystem::path&)> afterInspect;
  // An errno value (0 for none) that the named step of `write` fails with, in the writes
  // after the first `skipWrites` since the hooks were installed: the next `failWrites` of
  // them, or all when it is 0.
  int skipWrites = 0;
  int failWrites = 0;
  int writeError = 0;
  int flushError = 0;
  int closeError = 0;
  int renameError = 0;
  int folderSyncError = 0;  // the flush of the folder after the rename or a mkdir
};

// Installs hooks for the whole process until the next call; nullptr removes them. The object
// must outlive its installation. Only for single-threaded tests.
void setPrivateFileHooks(const privateFileHooks* hooks);

}  // namespace vantel::store::testing
