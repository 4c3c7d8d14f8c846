// The driver's side of saving the workspace: the writer of the run, the hooks it calls and the
// three places that save (every frame, the quit, start-up's switch-off after a failed
// migration).
#pragma once

#include <memory>

#include "stores/workspace_store.h"

namespace vantel::app {

struct driver;

// Makes the run's writer over the opened store (null: nothing is ever saved) and installs the
// saveWorkspace and saveWorkspaceAtExit hooks. `off` switches saving off for the run.
void startWorkspaceSaving(driver& d, std::unique_ptr<store::workspaceFileStore> file, bool off);
// The save request of one frame: throttled, captured unless the shown tab is fresh.
void saveWorkspace(driver& d);
// The forced, synchronous save at quit.
void saveWorkspaceAtExit(driver& d);

}  // namespace vantel::app
