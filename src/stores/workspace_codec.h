// workspace.json to and from `workspaceState`. Decoding checks JSON types only (the rules of
// workspace_validate.h come after); encoding writes the file's bytes.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "stores/workspace_state.h"

namespace vantel::store {

// Decodes the file's bytes. Unknown keys are ignored and a null value leaves its field at its
// default. Fails with "unsupported or malformed workspace" for bytes that are not one JSON
// object, a value of the wrong type, or a "version" outside 1 to 7. Draft files are not read
// here (see openWorkspaceStore).
[[nodiscard]] Result<workspaceState> decodeWorkspace(std::string_view bytes);

// The same, consuming the bytes so that their memory is released before the state is built.
[[nodiscard]] Result<workspaceState> decodeWorkspace(std::string&& bytes);

// The state as the file's JSON: one object indented by two spaces, keys in the file's order,
// optional keys left out when empty. Writes "version" as it stands in the state.
[[nodiscard]] std::string encodeWorkspace(const workspaceState& state);

}  // namespace vantel::store
