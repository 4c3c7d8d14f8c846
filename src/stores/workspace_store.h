// Opening the saved workspace: workspace.json in the configuration folder, with its draft
// files in the "drafts" folder beside it. A file that breaks any rule is refused as a whole
// and never overwritten during the run (the caller then runs without saving).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "stores/private_file.h"
#include "stores/workspace_state.h"

namespace vantel::store {

// A draft file known to hold a text.
struct draftFile {
  std::string text;  // the draft's SQL
  std::string name;  // the file's name in the drafts folder
};

// The workspace file's store: the private file plus what the background writer keeps.
// Owned by the caller of openWorkspaceStore for the whole run.
struct workspaceFileStore : workspaceStore {
  std::vector<draftFile> files;  // draft files known to hold a text
  bool filesStale = true;        // the drafts folder may hold files nothing refers to
};

// The saved form of a connection locator (`Saved` of `Config`): a URL keeps its user name and
// loses password, query and fragment; a file path becomes absolute; an error for a locator
// that cannot be parsed or made absolute. Supplied by the database side.
using savedLocatorFn = std::function<Result<std::string>(std::string_view locator)>;

// The gateway settings' own check; replaced settings are emptied silently on load.
using gatewayCheckFn = std::function<Status(const gatewaySettings&)>;

struct workspaceOpenOptions {
  std::filesystem::path configDir;  // empty: configDirectory()
  savedLocatorFn savedLocator;      // required
  gatewayCheckFn gatewayCheck;      // empty: validateGateway
};

struct openedWorkspace {
  std::unique_ptr<workspaceFileStore> store;
  std::optional<workspaceState> state;  // none: no file exists yet
};

// Opens workspace.json (at most 512 MiB), reads its draft files and checks every rule. Fails
// with the private-file errors or the workspace's own ("unsupported or malformed workspace",
// "invalid workspace text", "invalid query workspace", "invalid workspace profile identity",
// "invalid connection workspace", "invalid saved connection", "invalid draft file name", "a
// draft file of the workspace is missing or invalid"); a failure gives no store.
[[nodiscard]] Result<openedWorkspace> openWorkspaceStore(const workspaceOpenOptions& options);

// The checks and rewrites of opening that need no file: texts, the version 1 draft, the
// connection workspaces, the gateway settings, the profile identities and the saved
// connection. Changes `state` in place; draft files must already be read into it.
[[nodiscard]] Status checkWorkspace(workspaceState& state, const workspaceOpenOptions& options);

// The "drafts" folder beside the store's file.
[[nodiscard]] std::filesystem::path draftDir(const workspaceStore& store);

// The text of draft file `name` in the drafts folder (at most 32 MiB, UTF-8, no NUL byte).
// Fails with "invalid draft file name" for a name off the pattern, else with "a draft file of
// the workspace is missing or invalid".
[[nodiscard]] Result<std::string> readDraft(const workspaceStore& store, std::string_view name);

}  // namespace vantel::store
