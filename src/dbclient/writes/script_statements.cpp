/*
 * Cuts a script, or a selection of it, into statements and sorts each into read, write, schema or
 * drop. It also tells whether a statement returns rows, commits by itself or can be rolled back.
 * Decisions rest on the lexer's tokens, whose words are compared in upper case. SplitScript passes
 * each span to classifyStatement and stores the kind and label in a ScriptStatement, which the
 * later questions take together with the dialect. One refused statement refuses the whole script.
 * The functions share no state and run no SQL.
 */
#include <fmt/format.h>

#include <algorithm>

#include "dbclient/sql/script_split.h"
#include "dbclient/sql/statement_check.h"

namespace vantel::db {

namespace {

// The scan ignores parentheses, so a word inside a subquery counts as much as one at the top
// level.
bool anyToken(std::span<const sqlToken> tokens, size_t from,
              std::initializer_list<std::string_view> words) {
  for (size_t i = from; i < tokens.size(); ++i) {
    if (std::find(words.begin(), words.end(), tokens[i].text) != words.end()) return true;
  }
  return false;
}

// SQL Server reads a write hidden behind SELECT or WITH (WITH x AS (...) DELETE ...): the first
// statement word after the first token decides.
std::optional<StatementClass> sqlServerHiddenWrite(std::span<const sqlToken> tokens) {
  // Token 0 is the SELECT or WITH itself. WITH x AS (SELECT 1) DELETE FROM t passes over
  // everything up to DELETE and yields a write labelled DELETE.
  for (size_t i = 1; i < tokens.size(); ++i) {
    const std::string& w = tokens[i].text;
    if (w == "DROP" || w == "TRUNCATE") return StatementClass{"drop", w};
    if (w == "ALTER" || w == "CREATE") return StatementClass{"schema", w};
    if (w == "MERGE" || w == "INSERT" || w == "UPDATE" || w == "DELETE") {
      return StatementClass{"write", w};
    }
  }
  return std::nullopt;
}

// What a client meta-command line is, named by its first word ("\\restrict").
std::string metaCommandRefusal(std::string_view line, sqlDialect d) {
  size_t n = 1;
  while (n < line.size() && line[n] != ' ' && line[n] != '\t' && line[n] != '\n' &&
         line[n] != '\r' && n < 40)
    ++n;
  return fmt::format("{} is a {} command, not SQL; the server cannot run it", line.substr(0, n),
                     d == sqlDialect::postgres ? "psql" : "mysql client");
}

size_t countLineFeeds(std::string_view text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

namespace {

// classify, for a text that may be known to be one statement already (see validateTokens).
Result<StatementClass> classifyStatement(std::string_view sql, sqlDialect d, bool oneStatement) {
  VANTEL_TRY(auto tokens, sqlTokens(sql, d));
  // The lexer gives a client meta-command line first in a statement as one "\" token.
  if (!tokens.empty() && tokens.front().text == "\\" &&
      (d == sqlDialect::postgres || d == sqlDialect::mysql))
    return Fail(metaCommandRefusal(sql.substr(tokens.front().start), d));
  VANTEL_TRY_STATUS(validateTokens(sql, tokens, d, true, oneStatement));
  const std::string& first = tokens.front().text;
  if (first == "DROP" || first == "ALTER" || first == "CREATE" || first == "RENAME" ||
      first == "COMMENT" || first == "TRUNCATE") {
    StatementClass out{"schema", first};
    // TRUNCATE and COMMENT are labelled by the bare word. For the others the object follows, and
    // an error from schemaObject refuses the statement.
    if (first != "TRUNCATE" && first != "COMMENT") {
      VANTEL_TRY(auto object, schemaObject(tokens, d));
      out.label += ' ';
      out.label += object;
    }
    // Removing something ranks above changing it: ALTER TABLE t DROP COLUMN c gets kind drop while
    // its label still begins with ALTER.
    if (first == "DROP" || first == "TRUNCATE" ||
        (first == "ALTER" && anyToken(tokens, 1, {"DROP"}))) {
      out.kind = "drop";
    }
    return out;
  }
  if (d == sqlDialect::sqlserver && (first == "SELECT" || first == "WITH")) {
    if (auto hidden = sqlServerHiddenWrite(tokens)) return *hidden;
  }
  // Whatever plainReadTokens does not accept as a read counts as a write, so an unfamiliar first
  // word falls on the write side.
  return StatementClass{plainReadTokens(sql, tokens, d) ? "read" : "write", first};
}

}  // namespace

Result<StatementClass> classify(std::string_view sql, std::string_view dialect) {
  return classifyStatement(sql, dialectOf(dialect), false);
}

Result<std::vector<ScriptStatement>> SplitScript(std::string_view text, std::string_view dialect,
                                                 long anchor, long cursor) {
  const auto size = static_cast<long>(text.size());
  if (anchor < 0 || cursor < 0 || anchor > size || cursor > size) {
    return Fail("invalid SQL selection");
  }
  std::string_view script = text;
  size_t lineBase = 1;
  size_t offsetBase = 0;
  // Equal ends mean no selection, so the whole text is split. Otherwise the ends may come in
  // either order: anchor 20 and cursor 5 give offset 5 and 15 bytes, and the first line number
  // counts the line feeds before byte 5.
  if (anchor != cursor) {
    offsetBase = static_cast<size_t>(std::min(anchor, cursor));
    script = text.substr(offsetBase, static_cast<size_t>(std::max(anchor, cursor)) - offsetBase);
    lineBase = 1 + countLineFeeds(text.substr(0, offsetBase));
  }
  const sqlDialect d = dialectOf(dialect);
  VANTEL_TRY(auto split, splitStatements(script, d));
  if (split.lexError) return Fail(*split.lexError);
  if (split.spans.empty()) return Fail("query is empty");
  if (split.spans.size() > kMaxScriptStatements) {
    return Fail(fmt::format("script has {} statements; Run All runs at most {}", split.spans.size(),
                            kMaxScriptStatements));
  }
  std::vector<ScriptStatement> out;
  out.reserve(split.spans.size());
  size_t line = lineBase;
  size_t previousStart = 0;
  for (size_t n = 0; n < split.spans.size(); ++n) {
    const span& s = split.spans[n];
    // Adds only the line feeds since the previous statement's start, so line numbers build up in
    // one pass and include those inside the previous statement's body.
    line += countLineFeeds(script.substr(previousStart, s.start - previousStart));
    previousStart = s.start;
    ScriptStatement st;
    st.SQL.assign(script.substr(s.start, s.end - s.start));
    st.Line = static_cast<int>(line);
    // A statement that a custom delimiter ended is one statement whatever semicolons its body
    // holds; counting them again with ";" would refuse every MySQL routine of a DELIMITER block.
    auto cls = classifyStatement(st.SQL, d, s.custom);
    if (!cls) {
      return Fail(
          Error::WithCause(fmt::format("Statement {} (line {}) cannot run: {}. Nothing was run",
                                       n + 1, line, cls.error().message()),
                           cls.error()));
    }
    st.Kind = std::move(cls->kind);
    st.Label = std::move(cls->label);
    // SQL Server demands a semicolon after MERGE. The label is also MERGE when the word was found
    // behind WITH, so that form gets one too.
    if (d == sqlDialect::sqlserver && st.Label == "MERGE") st.SQL += ';';
    // One-based and relative to the full text, not the selection: offset 5 and a span start of 0
    // give 6.
    st.At = static_cast<int>(offsetBase + s.start + 1);
    out.push_back(std::move(st));
  }
  return out;
}

bool returnsRows(const ScriptStatement& statement, std::string_view dialect) {
  auto tokens = sqlTokens(statement.SQL, dialectOf(dialect));
  return tokens && returnsRows(statement, dialect, *tokens);
}

bool returnsRows(const ScriptStatement& statement, std::string_view dialect,
                 std::span<const sqlToken> tokens) {
  if (changesSchema(statement)) return false;
  const sqlDialect d = dialectOf(dialect);
  if (tokens.empty()) return false;
  const std::string& first = tokens.front().text;
  if (first == "DO" || first == "SET" || first == "VACUUM") return false;
  // On MySQL, ANALYZE TABLE answers with a result table; for the other dialects it is taken to
  // give none.
  if (first == "ANALYZE" || first == "ANALYSE") return d == sqlDialect::mysql;
  if (first == "INSERT" || first == "UPDATE" || first == "DELETE" || first == "MERGE" ||
      first == "REPLACE") {
    // A data change returns rows only through a clause of its own, and OUTPUT is looked for only
    // on SQL Server.
    return anyToken(tokens, 1, {"RETURNING"}) ||
           (d == sqlDialect::sqlserver && anyToken(tokens, 1, {"OUTPUT"}));
  }
  // A first word not listed above counts as returning rows, so a statement kind without a result
  // has to be added to the list.
  return true;
}

bool implicitCommit(const ScriptStatement& statement, std::string_view dialect) {
  const sqlDialect d = dialectOf(dialect);
  if (d != sqlDialect::mysql) return false;
  auto tokens = sqlTokens(statement.SQL, d);
  if (!tokens || tokens->empty()) return false;
  const std::string& first = tokens->front().text;
  if (first == "ANALYZE" || first == "ANALYSE") return true;
  if (changesSchema(statement)) {
    // CREATE TEMPORARY TABLE and DROP TEMPORARY TABLE do not commit in MySQL, hence the look at
    // the second word.
    return !(tokens->size() > 1 && (*tokens)[1].text == "TEMPORARY");
  }
  return false;
}

std::string TransactionNote(const std::vector<ScriptStatement>& statements,
                            std::string_view dialect, bool transactionOpen) {
  const bool vacuum = std::any_of(statements.begin(), statements.end(), [&](const auto& s) {
    return firstTokenIn(s.SQL, dialect, {"VACUUM"});
  });
  // VACUUM is settled first because it cannot join a transaction at all, which would make the
  // later notes untrue for it.
  if (vacuum) {
    if (transactionOpen) {
      return "VACUUM cannot run inside an open transaction; commit or roll back the transaction "
             "first.";
    }
    if (statements.size() == 1) return "Runs outside a transaction block; cannot be rolled back.";
    return "VACUUM must be run on its own outside a transaction, not in a multi-statement script.";
  }
  const bool commits = std::any_of(statements.begin(), statements.end(),
                                   [&](const auto& s) { return implicitCommit(s, dialect); });
  if (commits) {
    if (transactionOpen) {
      return "Runs inside the open transaction. MySQL/MariaDB schema changes commit it, including "
             "earlier work; a new one opens after each.";
    }
    // With INSERT, CREATE TABLE and a failing UPDATE, the INSERT is already committed by the
    // CREATE and only the UPDATE is undone.
    return "MySQL/MariaDB commits at each schema change: on an error, only statements after the "
           "last one roll back.";
  }
  if (transactionOpen)
    return "Runs inside the open transaction; nothing is committed until Commit.";
  if (statements.size() == 1) return "Commits on success; an error rolls it back.";
  return "All or nothing: an error rolls everything back.";
}

}  // namespace vantel::db
