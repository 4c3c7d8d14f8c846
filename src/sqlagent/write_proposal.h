// Writes the agent proposes: the record the user approves, the fate of each statement of an
// approved script, and the rules that keep values the user typed out of the model's answer and
// the audit log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "dbclient/drivers/values.h"
#include "dbclient/writes/script_review.h"
#include "sqlagent/records.h"

namespace vantel::agent {

// What the user is asked to approve for a write.
struct WriteApproval {
  std::string Reason;                 // the model's reason
  db::ScriptReview Review;            // the review with the current values
  std::vector<std::string> Masked;    // masked columns the script names, first appearance order
  std::string Script;                 // the script as the model sent it
  std::vector<std::string> Names;     // the script's parameter names, each once
  db::ParamValues Params;             // the current value of each name that has one
  std::vector<std::string> Supplied;  // names whose value is not the one the model gave
};

// The fate of one statement of an approved script.
struct ran {
  int Statement = 0;  // from 1
  std::string Kind;   // the split's label
  std::string Status;
  int64_t RowsAffected = -1;
  std::string Error;
  std::optional<toolResult> Returned;  // rows it returned, cleaned for the model

  // {"statement","kind","status","rows_affected","error"?,"returned"?}
  [[nodiscard]] Json ToJSON() const;
};

// The longest script a write may carry (bytes).
inline constexpr size_t kWriteScriptBytes = 65'536;
// The placeholder the answer and the audit log show for a value the user supplied.
inline constexpr std::string_view kUserSupplied = "[user-supplied]";

// The names of `names` whose current value is not the one the model gave (the same text, or
// null for both); a name without any value is listed too.
[[nodiscard]] std::vector<std::string> suppliedNames(const std::vector<std::string>& names,
                                                     const db::ParamValues& current,
                                                     const ParamArgs& given);

// ParamsNote of the values with each supplied name's value shown as [user-supplied].
[[nodiscard]] std::string auditParamsNote(const db::ParamValues& values,
                                          const std::vector<std::string>& supplied);

// The reviewed listing for the audit log: its parameter note rewritten by auditParamsNote.
[[nodiscard]] std::string auditReviewSQL(std::string_view reviewSQL, const db::ParamValues& values,
                                         const std::vector<std::string>& supplied);

}  // namespace vantel::agent
