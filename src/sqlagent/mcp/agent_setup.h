// Connecting an outside agent to the MCP gateway: the gateway's address and a client token go
// into the agent's own MCP configuration file. Claude Code and Cursor keep JSON files, Codex a
// TOML file. Each edit touches only this system's server entry, `vantel`, keeps everything
// else in the file, and replaces the file in one step through a temporary file beside it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace vantel::agent {

// The agents whose configuration SetUpAgent writes.
inline constexpr int kAgentClaudeCode = 0;
inline constexpr int kAgentCodex = 1;
inline constexpr int kAgentCursor = 2;

// The tool time-out written for Codex, above the gateway's own wait so the gateway answers
// first.
inline constexpr int kCodexToolTimeoutSeconds = 330;

// Writes the entry for `address` (the gateway's URL) and `token` into the configuration file of
// agent `kind`. Returns the file's path as built (before links are followed), with the error
// too so that a message can name the file; "unknown agent" for a kind other than 0, 1 and 2.
[[nodiscard]] std::pair<std::string, Status> SetUpAgent(int kind, std::string_view address,
                                                        std::string_view token);

// The new content of a file given its current content (empty for a missing file).
using fileEdit = std::function<Result<std::string>(std::string_view content)>;

// Replaces the file at `path` (links followed, so a linked file keeps its link) with the edit's
// output, keeping its permission within 0600 (0600 for a new file). The new content goes to a
// temporary file in the same folder, flushed to disk before it is renamed over the old one; an
// edit error leaves the file untouched.
[[nodiscard]] Status editFile(const std::string& path, const fileEdit& edit);

// `content` without the table [mcp_servers.vantel] and its sub-tables, wherever they stand, and
// with `table` at its end after one empty line (none when nothing else is left).
[[nodiscard]] std::string setTOMLTable(std::string_view content, std::string_view table);

// The JSON edit: `content` with member "vantel" of "mcpServers" set to `entry` (compact JSON).
// `path` names the file in error texts.
[[nodiscard]] Result<std::string> setJSONServer(std::string_view content, std::string_view path,
                                                std::string_view entry);

}  // namespace vantel::agent
