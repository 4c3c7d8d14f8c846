// Script splitting and statement classes: cuts SQL text into statements for one dialect and
// tells what kind of statement each one is. Runs no SQL.
//
// Terminators: the semicolon, the SQL Server GO line, a MySQL delimiter set by a DELIMITER line,
// and the end of the text. Compound bodies (SQLite trigger bodies, PostgreSQL BEGIN ATOMIC
// bodies, SQL Server modules) stay in one statement.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "dbclient/sql/params.h"
#include "dbclient/sql/sql_lexer.h"

namespace vantel::db {

// Most statements one script may hold.
inline constexpr size_t kMaxScriptStatements = 100'000;
// Longest delimiter a DELIMITER line may set.
inline constexpr size_t kMaxDelimiterBytes = 16;

// One statement found in a text; every position is a byte offset into the text that was split.
struct span {
  size_t lead = 0;   // just after the previous terminator (leading blanks and comments included)
  size_t start = 0;  // start of its first token
  size_t end = 0;    // end of its last token before the terminator
  size_t stop = 0;   // just past its terminator; `end` for an unterminated last statement
  bool terminated = false;  // a terminator followed it
  bool custom = false;      // the delimiter in force when it ended was not ";"
};

// The window of tokens the splitter reads. Over a lexer it lexes on demand and drops the tokens
// of finished statements, so it holds only the statement being built; over a ready list nothing
// is lexed or dropped. The lexer or the list must outlive the source.
class tokenSource {
 public:
  explicit tokenSource(sqlLexer& lexer) : lexer_(&lexer) {}
  explicit tokenSource(std::span<const sqlToken> ready) : ready_(ready) {}

  // Whether token `index` (in the whole token sequence) exists, lexing up to it when needed.
  [[nodiscard]] bool has(size_t index);
  // Token `index`; only after has(index) was true and while it is not dropped. The reference
  // stays valid until the next call of has or dropBefore.
  [[nodiscard]] const sqlToken& at(size_t index) const;
  // Forgets every token before `index` (nothing with a ready list).
  void dropBefore(size_t index);
  // Over a lexer with nothing lexed from `index` on: passes, without making their texts, the
  // tokens up to the next one that starts with ";" or "\\", sets `end` to where the last one
  // passed ended, and gives the index of the token it stopped at (every earlier one dropped).
  // Otherwise, or when none is passed, gives `index` and leaves `end`.
  [[nodiscard]] size_t passOrdinary(size_t index, size_t& end);
  // Over a lexer with nothing lexed from `index` on and a ";" next in the text: passes that
  // token (`index`) without making its text, sets `end` to where it ended and gives true.
  [[nodiscard]] bool passSemicolon(size_t index, size_t& end);
  // Most tokens held at once so far (for the memory figures of the benchmark).
  [[nodiscard]] size_t peak() const { return peak_; }

 private:
  sqlLexer* lexer_ = nullptr;
  std::span<const sqlToken> ready_;
  std::vector<sqlToken> window_;  // window_[head_] is token first_
  size_t head_ = 0;
  size_t first_ = 0;
  size_t peak_ = 0;
};

// The spans of a text and the tokenizer's own error, if it stopped on one (then the last span is
// the unterminated statement read so far).
struct SplitSpans {
  std::vector<span> spans;
  std::optional<Error> lexError;
};

// Splits a text: refuses text over 32 MiB or holding NUL, lexes on demand and calls splitTokens.
[[nodiscard]] Result<SplitSpans> splitStatements(std::string_view text, std::string_view dialect);
[[nodiscard]] Result<SplitSpans> splitStatements(std::string_view text, sqlDialect dialect);

// The splitter proper over `text` and its tokens; fails only on a malformed GO or DELIMITER line
// or text that runs on past a custom delimiter.
[[nodiscard]] Result<std::vector<span>> splitTokens(std::string_view text, sqlDialect dialect,
                                                    tokenSource& source);

// One statement of a script. JSON form {"sql", "line", "kind", "label"}.
struct ScriptStatement {
  std::string SQL;     // first token to last; terminator and leading blanks/comments excluded
  int Line = 0;        // 1-based line of its first token in the whole editor text
  std::string Kind;    // "read", "write", "schema" or "drop"
  std::string Label;   // first word, or verb and object kind ("CREATE TABLE")
  int At = 0;          // 1 + byte offset of its first token in the editor text; 0 unknown
  ParamValues Params;  // values of its :name parameters, filled in by the caller

  [[nodiscard]] std::string MarshalJSON() const;
};

// Splits the editor text, or the selection between anchor and cursor when they differ, into
// classified statements. No partial list on failure.
[[nodiscard]] Result<std::vector<ScriptStatement>> SplitScript(std::string_view text,
                                                               std::string_view dialect,
                                                               long anchor, long cursor);

struct StatementClass {
  std::string kind;
  std::string label;
};
// Kind and label of one statement; the Writing-mode statement check's error unchanged.
[[nodiscard]] Result<StatementClass> classify(std::string_view sql, std::string_view dialect);

// Whether the statement is of kind "schema" or "drop": it may change which tables exist or what
// they hold as columns (TRUNCATE, also "drop", only empties a table).
[[nodiscard]] inline bool changesSchema(const ScriptStatement& statement) {
  return statement.Kind == "schema" || statement.Kind == "drop";
}
// Whether Run All reads the statement's rows rather than executing it for an affected count.
[[nodiscard]] bool returnsRows(const ScriptStatement& statement, std::string_view dialect);
// The same over the statement's tokens, read already.
[[nodiscard]] bool returnsRows(const ScriptStatement& statement, std::string_view dialect,
                               std::span<const sqlToken> tokens);
// Whether the server commits the open transaction around this statement (MySQL schema changes).
[[nodiscard]] bool implicitCommit(const ScriptStatement& statement, std::string_view dialect);
// One sentence on what a run of these statements commits, for the review.
[[nodiscard]] std::string TransactionNote(const std::vector<ScriptStatement>& statements,
                                          std::string_view dialect, bool transactionOpen);

}  // namespace vantel::db
