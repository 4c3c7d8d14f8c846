// The statement a run takes from a draft: the selection, or the statement around the caret.
// Apart from statement_check.cpp since it cuts the draft with the script splitter.

#include "dbclient/sql/script_split.h"
#include "dbclient/sql/statement_check.h"

namespace vantel::db {

Result<StatementAt> SQLAtExecution(std::string_view draft, std::string_view dialect, long anchor,
                                   long caret) {
  const auto size = static_cast<long>(draft.size());
  if (anchor < 0 || caret < 0 || anchor > size || caret > size) {
    return Fail("invalid SQL selection");
  }
  if (anchor != caret) {
    const auto from = static_cast<size_t>(std::min(anchor, caret));
    const auto to = static_cast<size_t>(std::max(anchor, caret));
    const std::string_view selected = draft.substr(from, to - from);
    VANTEL_TRY(auto split, splitStatements(selected, dialect));
    if (split.spans.empty() && !split.lexError) return Fail("query is empty");
    return StatementAt{std::string(selected), from};
  }
  // A later statement that does not tokenize must not keep the user from running an earlier
  // one: the spans read before the error still count. The statement check reports the error
  // when the chosen statement is the faulty one.
  VANTEL_TRY(auto split, splitStatements(draft, dialect));
  if (split.spans.empty()) {
    if (split.lexError) return Fail(*split.lexError);
    return Fail("query is empty");
  }
  const auto at = static_cast<size_t>(caret);
  const span* chosen = nullptr;
  for (const span& s : split.spans) {
    if (s.lead <= at && at <= s.stop) {
      chosen = &s;
      break;
    }
  }
  if (split.lexError &&
      (chosen == nullptr || (chosen == &split.spans.back() && !chosen->terminated))) {
    // The caret is on the text the tokenizer stopped at; running a fragment of it, or another
    // statement, would run something else than what was meant.
    return Fail(*split.lexError);
  }
  if (chosen == nullptr) chosen = &split.spans.back();
  return StatementAt{std::string(draft.substr(chosen->start, chosen->end - chosen->start)),
                     chosen->start};
}

}  // namespace vantel::db
