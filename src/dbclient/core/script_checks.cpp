/*
 * Decides, for each statement of a write run, whether it is refused and whether it is read for
 * rows or run for a count. An atomic state per statement lets the helper thread and the run
 * compete for it: whoever moves it from kOpen to kTaken does the check.
 */
#include "dbclient/core/script_checks.h"

#include <vector>

#include "base/thread.h"
#include "dbclient/sql/sql_lexer.h"
#include "dbclient/sql/statement_check.h"

namespace vantel::db {
namespace {

// For these runStatements reports -1 as the affected count.
bool countlessWord(std::string_view first) {
  return first == "DO" || first == "SET" || first == "VACUUM" || first == "ANALYZE" ||
         first == "ANALYSE";
}

}  // namespace

statementCheck checkScriptStatement(const ScriptStatement& s, std::string_view dialect) {
  const sqlDialect d = dialectOf(dialect);
  statementCheck out;
  Result<std::vector<sqlToken>> tokens = sqlTokens(s.SQL, d);
  if (!tokens) {
    out.error = std::move(tokens).error();
    return out;
  }
  if (Status valid = validateTokens(s.SQL, *tokens, d, true, d == sqlDialect::mysql); !valid) {
    out.error = std::move(valid).error();
    return out;
  }
  out.rows = returnsRows(s, dialect, *tokens);
  out.countless = countlessWord(tokens->front().text);
  return out;
}

checksAhead::checksAhead(const std::vector<ScriptStatement>& statements, std::string_view dialect)
    : statements_(statements),
      dialect_(dialect),
      checks_(statements.size()),
      state_(std::make_unique<std::atomic<uint8_t>[]>(statements.size())) {
  if (statements.size() >= kChecksAheadFrom)
    helper_ = startThread("script checks", [this] { ahead(); });
}

checksAhead::~checksAhead() {
  // The flag only ends the loop early; the join is what keeps the members alive until a check
  // under way is finished.
  stop_.store(true, std::memory_order_relaxed);
  if (helper_.joinable()) helper_.join();
}

void checksAhead::ahead() {
  for (size_t i = 0; i < statements_.size(); ++i) {
    if (stop_.load(std::memory_order_relaxed)) return;
    uint8_t open = kOpen;
    if (!state_[i].compare_exchange_strong(open, kTaken, std::memory_order_acquire)) continue;
    checks_[i] = checkScriptStatement(statements_[i], dialect_);
    // The release store publishes checks_[i] to the acquire load in take; one wake-up is enough
    // because an index is taken once.
    state_[i].store(kDone, std::memory_order_release);
    state_[i].notify_one();
  }
}

// A second take of an index checked here would wait forever, since its state stays kTaken.
statementCheck checksAhead::take(size_t i) {
  uint8_t seen = kOpen;
  if (state_[i].compare_exchange_strong(seen, kTaken, std::memory_order_acquire))
    return checkScriptStatement(statements_[i], dialect_);
  // The helper has it or is making it.
  while (seen != kDone) {
    state_[i].wait(seen, std::memory_order_acquire);
    seen = state_[i].load(std::memory_order_acquire);
  }
  return std::move(checks_[i]);
}

}  // namespace vantel::db
