// The Agent panel's chat entries seen from the driver: tool steps with their result tables and
// charts, drafted SQL and proposed writes, the parameter list of a write review and the user's
// answer to an approval. UI thread only; the caller has chosen the tab with gui_conn_use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dbclient/core/request.h"
#include "dbclient/drivers/values.h"
#include "sqlagent/records.h"
#include "sqlagent/write_proposal.h"

namespace vantel::app {

// Entry kinds of the chat.
enum agentEntry : int {
  kEntryQuestion = 0,
  kEntryStatus = 1,
  kEntryStep = 2,
  kEntryAnswer = 3,
  kEntryDraft = 5,
  kEntryWrite = 6,
  kEntryNote = 7,
  kEntryRunning = 9,
};

// Panel limits of an attachment.
inline constexpr int kPanelRows = 64;
inline constexpr int kPanelColumns = 16;
inline constexpr int kPanelCategories = 64;
inline constexpr int kPanelDays = 400;
inline constexpr int kWriteParamsShown = 16;

[[nodiscard]] inline int boolC(bool flag) { return flag ? 1 : 0; }
// The text itself when it has at most n bytes; else its first n bytes made valid UTF-8 and "...".
[[nodiscard]] std::string clip(std::string_view text, size_t n);

void agentAdd(int kind, int index, bool flag, std::string_view title, std::string_view text,
              std::string_view body);
// The entries of one finished tool step at `position` in the tab's step list.
void stepToC(int position, const agent::Step& step);
// Attaches the result table to the last entry, with the step's chart or one inferred from it.
void resultToC(const agent::Chart* chart, bool autoAllowed, bool show, const db::Response& r);
void chartToC(bool explicitChart, const db::Response& r, const agent::Chart& chart);
// The chart a result gets without one asked for: a bar chart (a line for a time axis) of the
// first numeric column over the first one, for 2 to 64 rows; none otherwise.
[[nodiscard]] std::optional<agent::Chart> inferChart(const db::Response& r);

// The parameter list of a write review (dialog 0 the agent's, 1 the gateway's), and its edited
// values read back on top of `values`; none when the dialog has none and nothing is current.
void writeParamsToC(int dialog, const agent::WriteApproval& approval);
[[nodiscard]] std::optional<db::ParamValues> writeParams(int dialog, const db::ParamValues& values);
// The user's answer to the approval prompt; only approvals and reviews carry edited values.
[[nodiscard]] agent::Decision agentDecision(const db::ParamValues& values);

}  // namespace vantel::app
