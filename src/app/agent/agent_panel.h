// The Agent panel's chat entries seen from the driver: tool steps with their result tables and
// charts, drafted SQL and proposed writes, the parameter list of a write review and the user's
// answer to an approval. UI thread only; the caller has chosen the tab with gui_conn_use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/agent/agent.h"
#include "dbclient/core/request.h"
#include "dbclient/drivers/values.h"
#include "sqlagent/records.h"
#include "sqlagent/write_proposal.h"

namespace vantel::app {

// Panel limits of an attachment.
inline constexpr int kPanelRows = 64;
inline constexpr int kPanelColumns = 16;
inline constexpr int kPanelCategories = 64;
inline constexpr int kPanelDays = 400;
inline constexpr int kWriteParamsShown = 16;

// The entries of one finished tool step at `position` in the tab's step list.
void stepToC(int position, const agent::Step& step);
// Attaches the result table to the last entry, with the step's chart or one inferred from it.
void resultToC(const agent::Chart* chart, bool autoAllowed, bool show, const db::Response& r);
void chartToC(bool explicitChart, const db::Response& r, const agent::Chart& chart);
// The chart a result gets without one asked for: a bar chart (a line for a time axis) of the
// first numeric column over the first one, for 2 to 64 rows; none otherwise.
[[nodiscard]] std::optional<agent::Chart> inferChart(const db::Response& r);

// The user's answer to the approval prompt; only approvals and reviews carry edited values.
[[nodiscard]] agent::Decision agentDecision(const db::ParamValues& values);

}  // namespace vantel::app
