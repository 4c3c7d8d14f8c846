// The saved workspace in memory: what workspace.json holds. Plain values owned by the UI
// thread; workspace_codec.h turns them into the file's JSON and back, workspace_validate.h
// checks them, workspace_store.h opens the file and workspace_migrate.h lifts old versions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::store {

// One SQL draft of a connection workspace.
struct draftState {
  std::string Query;  // the SQL, at most 32 MiB; written empty when File is set
  std::string File;   // name of the draft file holding the SQL, or empty
  std::string Path;   // the SQL file the draft belongs to, or empty
  std::int64_t Cursor = 0;
  std::int64_t Anchor = 0;
  bool Open = false;
  bool Dirty = false;
  std::uint32_t Revision = 0;  // bumped by the screens on every change; never written
};

// A connection workspace's draft list. The top-level workspace and the entry of "workspaces"
// under the current profile id may share one list (the writer makes them); `drafts` of the
// state then counts it once. Never null in a valid state.
using draftList = std::shared_ptr<std::vector<draftState>>;

// One entry of a query history kept in files before version 7.
struct historyState {
  std::string Query;  // shorter than 65,536 bytes
  std::string Label;  // shorter than 128 bytes
};

// The workspace of one connection tab.
struct connectionWorkspace {
  std::string Layout;  // the dock layout text
  draftList Drafts = std::make_shared<std::vector<draftState>>();
  std::int64_t ActiveDraft = 0;
  std::string Table;
  std::string Search;
  std::int64_t Tab = 0;
  std::int64_t ExplorerCursor = 0;
  std::int64_t Row = 0;
  std::int64_t Column = 0;
  std::string Split;
  std::int64_t SplitTab = 0;
  bool SyncScroll = false;
  std::vector<historyState> History;     // only in files before version 7
  std::string AgentAccess;               // "", "none", "schema", "ask" or "results"
  std::optional<std::string> AgentMask;  // absent: kDefaultAgentMask applies
  std::string AgentDeny;
  // The panel zoomed to fill the window, -1 for none. Written at the top level always and in an
  // entry of "workspaces" only when a panel is zoomed, so an entry without it opens unzoomed.
  std::int64_t Zoom = -1;
};

// The masked column patterns of the agent when a workspace names none.
inline constexpr const char* kDefaultAgentMask =
    "*email*, *phone*, *password*, *passwd*, *token*, *secret*, *api_key*, ssn, *_ssn";

// The saved connection locator: a file path or a URL without password. Only "Path" is saved.
struct savedConnection {
  std::string Path;
};

// Agent settings; their meaning belongs to the agent controller.
struct agentSettings {
  std::int64_t Provider = 0;
  std::string Model;
  std::string ClaudeModel;
  std::string BedrockProfile;
  std::string BedrockRegion;
  std::string BedrockModel;
  std::string LocalBaseURL;
  std::string LocalModel;
  std::string OpenCodeZenModel;
  std::string OpenCodeGoModel;
  std::int64_t MaxCalls = 0;
};

// One MCP gateway client. The token itself is never stored, only its SHA-256 (`Hash`).
struct gatewayClient {
  std::string ID;
  std::string Name;
  std::string Hash;        // lower-case hex SHA-256 of the token
  std::string Profile;     // profile id of the connection it uses
  std::string Label;       // that connection's display name
  std::int64_t Limit = 0;  // 0 to 2, an index into the access levels 3, 2 and 1
  bool Write = false;
  std::string Used;  // RFC 3339 time of the last use, or empty
};

// MCP gateway settings, saved under "mcp_gateway".
struct gatewaySettings {
  bool On = false;
  std::int64_t Port = 0;
  std::vector<gatewayClient> Clients;
  std::int64_t Reads = 0;  // "allow_reads_minutes"
};

// One grid's column layout.
struct columnLayout {
  std::uint32_t Key = 0;
  std::vector<double> Widths;
  std::vector<std::int64_t> Order;
  std::vector<std::int64_t> Hidden;
};

// The saved workspace: the shown tab's connection workspace at the top level, then the rest.
struct workspaceState : connectionWorkspace {
  std::int64_t Version = 1;
  savedConnection Connection;
  std::string ProfileID;                                  // empty or 32 hex digits
  std::map<std::string, connectionWorkspace> Workspaces;  // by workspaceKey
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  std::string Query;  // the single SQL text of version 1 files
  std::int64_t Theme = 0;
  agentSettings Agent;
  gatewaySettings Gateway;
  std::int64_t ActivePanel = 0;
  std::int64_t EditorCursor = 0;
  std::int64_t EditorAnchor = 0;
  std::vector<historyState> LegacyHistory;  // only in files before version 7
  std::vector<columnLayout> Columns;
  std::vector<std::string> RecentCompletions;
};

// Copies the agent settings (access level, masked columns, denied tables) of `from` into `to`.
void takeAgentSettings(connectionWorkspace& to, const connectionWorkspace& from);

// What a key of "workspaces" starts with when the connection has no saved profile; the saved
// connection path follows it. Files of older runs kept every such connection under "".
inline constexpr std::string_view kLocatorKeyPrefix = "locator:";

// The key of a connection's workspace: its profile id, or "locator:" and its saved connection
// path (a URL without password, query or fragment, or an absolute file path) without one. The
// query history, chats and notes of the connection use the same key.
[[nodiscard]] std::string workspaceKey(std::string_view profileID, std::string_view savedPath);
// The key of the shown tab's workspace: that of "profile_id" and "connection".
[[nodiscard]] std::string workspaceKey(const workspaceState& state);

// Every draft of the state once: the top level's, then those of each entry of `Workspaces`,
// skipping an entry whose list is the top level's own. Valid while the state is unchanged.
[[nodiscard]] std::vector<draftState*> drafts(workspaceState& state);

}  // namespace vantel::store
