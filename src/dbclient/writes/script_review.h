// The review of a script before it runs in Writing mode: the statements as they will run, each
// headed by its kind and estimated impact, a summary, the transaction note, the warnings and the
// word to type to confirm a dangerous script. Runs nothing but the impact preview's counts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "dbclient/core/workspace.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/writes/write_impact.h"

namespace vantel::db {

struct ScriptReview {
  std::string SQL;       // the listing: statements with comment headers, then the parameter note
  std::string Message;   // the single statement's impact, or the count summary
  std::string Note;      // the transaction note
  std::string Warning;   // the warnings joined by single blanks; empty when none
  std::string Phrase;    // "DROP", "TRUNCATE", "DO", "CALL", "ALL ROWS" or empty
  bool AllRows = false;  // some previewed write has no WHERE or matches every row
};

// Most INSERT, UPDATE and DELETE statements a review counts; the listing stops after the
// statement that passes kReviewListingBytes; a statement list names up to kReviewListed numbers.
inline constexpr int kReviewCounted = 10;
inline constexpr size_t kReviewListingBytes = 60'000;
inline constexpr size_t kReviewListed = 20;

// The impact preview a review asks, one statement at a time.
using impactPreview = std::function<WriteImpact(std::string_view sql, const ParamValues& params)>;

// The review over a preview of one's choosing (`transactionOpen`: the writer has one open).
[[nodiscard]] ScriptReview reviewStatements(const std::vector<ScriptStatement>& statements,
                                            std::string_view dialect, bool transactionOpen,
                                            const impactPreview& preview);

// The review of a tab's script, counting through PreviewWrite on the workspace.
[[nodiscard]] ScriptReview ReviewScript(Workspace& workspace, const Context& ctx,
                                        const std::vector<ScriptStatement>& statements);

}  // namespace vantel::db
