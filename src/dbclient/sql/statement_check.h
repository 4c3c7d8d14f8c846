// Statement checks: which statements a read-only session or Writing mode may run, which reads
// are plain, transaction words, the explain-analyze wrapper and the statement at the caret.
// Every check tokenizes with the dialect's rules; none runs SQL.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "dbclient/sql/sql_lexer.h"

namespace vantel::db {

// No error when the text is one statement the mode may run. Read-only: one SELECT, WITH or
// (outside SQL Server) EXPLAIN that calls none of the dialect's functions whose effect outlives
// a rolled-back transaction (session locks, server files, sequences, settings; on MySQL also no
// INTO and no variable assignment). Writing mode: one data change, schema change (object kinds of
// schemaObject), DO or CALL, or on the server engines a SET of a session setting (not one that
// is global, persisted or of an account, nor one of transactions, counts, parsing or the
// character set); no session control, transactions or administration.
[[nodiscard]] Status validateStatement(std::string_view sql, std::string_view dialect,
                                       bool writesAllowed);
// The read-only check with the backslash rule of the connection that runs the read (MySQL's
// NO_BACKSLASH_ESCAPES mode turns the escape off): true or false as the server reads quotes;
// unknown (nullopt) makes the text pass under both rules.
[[nodiscard]] Status validateRead(std::string_view sql, std::string_view dialect,
                                  std::optional<bool> backslashEscapes);
// The same over the text's ready tokens (all of them, as sqlTokens gives them). `oneStatement`
// skips the statement count for a text already known to be one statement (a statement a custom
// MySQL delimiter ended, whose body holds semicolons).
[[nodiscard]] Status validateTokens(std::string_view sql, std::span<const sqlToken> tokens,
                                    sqlDialect dialect, bool writesAllowed,
                                    bool oneStatement = false);

// True when the statement passes the read-only check and neither changes data, writes files,
// locks rows nor analyzes (no INTO, LOCK, MERGE, SHARE, OUTFILE, DUMPFILE, ANALYZE, ANALYSE,
// UPDATE or DELETE token; INSERT or REPLACE only as the functions of those names).
[[nodiscard]] bool PlainRead(std::string_view sql, std::string_view dialect);
[[nodiscard]] bool plainReadTokens(std::string_view sql, std::span<const sqlToken> tokens,
                                   sqlDialect dialect);

// The object kind word of a schema statement (its verb first in `tokens`): "TABLE" for
// TRUNCATE, else the first kind word among the 12 tokens after the verb.
[[nodiscard]] Result<std::string> schemaObject(std::span<const sqlToken> tokens,
                                               std::string_view dialect);
[[nodiscard]] Result<std::string> schemaObject(std::span<const sqlToken> tokens,
                                               sqlDialect dialect);

// "begin", "commit" or "rollback" for the plain transaction statements (BEGIN [TRAN|WORK|
// TRANSACTION], START TRANSACTION, COMMIT ..., ROLLBACK ...; semicolons ignored); else empty.
[[nodiscard]] std::string TransactionControl(std::string_view statement, std::string_view dialect);

// The statement wrapped to measure real timings: "EXPLAIN ANALYZE " on MySQL, "EXPLAIN
// (ANALYZE, BUFFERS, FORMAT JSON) " on PostgreSQL, unchanged elsewhere. Only for one plain
// SELECT or WITH read.
[[nodiscard]] Result<std::string> ExplainAnalyzeSQL(std::string_view statement,
                                                    std::string_view dialect);

// The statement to run from a draft: the selection when anchor and caret differ, else the
// statement holding the caret, else the last one; `offset` is its byte offset in the draft.
struct StatementAt {
  std::string sql;
  size_t offset = 0;
};
[[nodiscard]] Result<StatementAt> SQLAtExecution(std::string_view draft, std::string_view dialect,
                                                 long anchor, long caret);

}  // namespace vantel::db
