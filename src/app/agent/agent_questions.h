// The tab's agent before a turn starts, on the UI thread: preparing a question with the
// workspace context it shares, the question about a displayed plan, the send preview, asking
// (the chat saved, then the turn started), a new chat, and one agent step's result shown in the
// result area; with the start-over of a new session and the reopening of its open chat.
#pragma once

#include <string>

#include "app/agent/agent.h"
#include "app/loop/agent_calls.h"
#include "dbclient/core/request.h"
#include "dbclient/core/workspace.h"
#include "sqlagent/privacy.h"

namespace vantel::app {

struct completion;
struct conn;
struct driver;
struct request;

// Context limits in bytes.
inline constexpr size_t kContextSQLBytes = 8192;
inline constexpr size_t kContextCellBytes = 512;
inline constexpr size_t kContextPlanBytes = 32768;

inline constexpr std::string_view kPlanQuestion =
    "Explain this database plan in plain English. Summarize scans, index use, joins and sorts, "
    "explain each numbered step, and suggest improvements grounded in the schema. Do not execute "
    "the original query or EXPLAIN ANALYZE.";

// The selected cell as "column (kind): value", the value "[masked]" when the column is masked or
// the result's table is denied; empty when the position is outside the result.
[[nodiscard]] std::string selectedCellText(const db::Response& r, int row, int column,
                                           const agent::Privacy& privacy, std::string_view dialect);
// The plan as JSON indented by two spaces: {"nodes": [{"parent", "title", "detail"}], "notice"}.
[[nodiscard]] std::string planJSON(const db::Plan& plan);

}  // namespace vantel::app
