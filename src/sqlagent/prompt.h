// What a turn sends to a model besides the history: the workspace context shared with a
// question, the system prompt, and the fenced blocks of the project's shared context. Building
// never fails and never talks to a model or a database.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.h"
#include "sqlagent/privacy.h"

namespace vantel::agent {

// The workspace context the application shares with a question. (Named apart from the
// cancellation Context of the base library.)
struct WorkspaceContext {
  std::string SQL;           // "sql": SQL the user shared from the editor
  std::string Table;         // "table": the table open in the grid
  std::string Where;         // "where": the grid's filter
  std::string ErrorSQL;      // "failed_sql": the statement that failed last
  std::string Error;         // "last_error": its error text
  std::string SelectedCell;  // "selected_cell_display": the selected cell as shown
  std::string ExplainPlan;   // "explain_plan": a plan snapshot; the turn runs in plan mode

  [[nodiscard]] bool empty() const;
  // The object of the non-empty members, in the order above.
  [[nodiscard]] Json ToJSON() const;
  // The members read back from an object; anything else gives an empty context.
  [[nodiscard]] static WorkspaceContext FromJSON(const Json& value);

  friend bool operator==(const WorkspaceContext&, const WorkspaceContext&) = default;
};

// The system prompt: the base instructions, the write policy (supervised: writes wait for the
// user's approval), the feedback paragraph when the app can take a report, and the privacy
// rules' paragraph.
[[nodiscard]] std::string systemPrompt(bool supervised, bool feedback, const Privacy& privacy);

// The fenced block of the project's shared context; empty for an empty text. A closing tag in
// the text is broken with a backslash so it cannot end the block.
[[nodiscard]] std::string SharedText(std::string_view shared);

// The text unchanged when it fits the limit, else cut to it (a character split by the cut
// dropped) with a line that says it was clipped.
[[nodiscard]] std::string ContextText(std::string_view text, size_t limit);

}  // namespace vantel::agent
