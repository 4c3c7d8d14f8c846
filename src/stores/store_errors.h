// The error identities of the configuration stores. Each kind's name is the lower-case message
// its errors carry; callers compare with `err.Is(kUnsafeConfigFile)` and show their own notice.
#pragma once

#include "base/error.h"

namespace vantel::store {

// Private configuration files (private_file.h).
inline constexpr ErrorKind kUnsafeWorkspaceDirectory{"unsafe workspace directory"};
inline constexpr ErrorKind kUnsafeConfigFile{"unsafe configuration file"};
inline constexpr ErrorKind kConfigFileChanged{"configuration file changed while opening"};
inline constexpr ErrorKind kCannotReadConfig{"cannot read configuration"};
inline constexpr ErrorKind kUnsafeWorkspaceFile{"unsafe workspace file"};
inline constexpr ErrorKind kWriteWorkspace{"write workspace"};

// The workspace file (workspace_store.h).
inline constexpr ErrorKind kMalformedWorkspace{"unsupported or malformed workspace"};
inline constexpr ErrorKind kInvalidWorkspaceText{"invalid workspace text"};
inline constexpr ErrorKind kInvalidQueryWorkspace{"invalid query workspace"};
inline constexpr ErrorKind kInvalidProfileIdentity{"invalid workspace profile identity"};
inline constexpr ErrorKind kInvalidConnectionWorkspace{"invalid connection workspace"};
inline constexpr ErrorKind kInvalidSavedConnection{"invalid saved connection"};
inline constexpr ErrorKind kInvalidSQLDraft{"invalid SQL draft"};
inline constexpr ErrorKind kInvalidAgentAccess{"invalid agent access level"};
inline constexpr ErrorKind kInvalidQueryHistory{"invalid query history"};
inline constexpr ErrorKind kQueryHistoryTooLarge{"query history too large"};
inline constexpr ErrorKind kInvalidDraftFileName{"invalid draft file name"};
inline constexpr ErrorKind kDraftFileMissing{"a draft file of the workspace is missing or invalid"};

// The gateway settings' own check (workspace_state.h).
inline constexpr ErrorKind kInvalidGatewaySettings{"invalid MCP gateway settings"};
inline constexpr ErrorKind kInvalidGatewayClient{"invalid MCP gateway client"};

}  // namespace vantel::store
