// The rules by which a saved workspace is accepted. Every limit is an exact byte or entry
// count; texts must also hold no NUL byte and be valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/error.h"
#include "stores/workspace_state.h"

namespace vantel::store {

inline constexpr std::uint64_t kWorkspaceReadLimit = 536'870'912;  // 512 MiB
inline constexpr std::uint64_t kDraftTextLimit = 33'554'432;       // 32 MiB, inclusive
inline constexpr std::size_t kLayoutBound = 4096;     // layouts and paths: shorter than
inline constexpr std::size_t kSearchBound = 128;      // shorter than
inline constexpr std::size_t kTextBound = 65'536;     // tables, splits, queries: shorter than
inline constexpr std::size_t kAgentListBound = 1024;  // agent mask and deny: shorter than
inline constexpr std::size_t kLabelBound = 128;       // history labels: shorter than
inline constexpr std::size_t kMaxDrafts = 32;
inline constexpr std::size_t kMaxWorkspaces = 129;
inline constexpr std::size_t kMaxColumnLayouts = 64;
inline constexpr std::size_t kMaxHistoryEntries = 32;
inline constexpr std::size_t kMaxHistoryBytes = 262'144;
inline constexpr std::size_t kMaxGatewayClients = 32;

// Checks one connection workspace: its texts ("invalid connection workspace"), 1 to 32
// drafts with an open active draft ("invalid connection workspace"), each draft ("invalid SQL
// draft"), the agent access word ("invalid agent access level") and its history.
[[nodiscard]] Status validate(const connectionWorkspace& workspace);

// Checks a legacy history: each entry ("invalid query history"), then at most 32 entries and
// 262,144 bytes of query text ("query history too large").
[[nodiscard]] Status validateHistory(const std::vector<historyState>& history);

// The gateway settings' own check: port 0 to 65535, at most 32 clients, a read window of 0,
// 5, 15, 60 or 480 minutes ("invalid MCP gateway settings"); each client a limit of 0 to 2 and
// texts of at most 256 bytes ("invalid MCP gateway client").
[[nodiscard]] Status validateGateway(const gatewaySettings& settings);

}  // namespace vantel::store
