#include "dbclient/sql/statement_check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "dbclient/sql/script_split.h"
#include "dbclient/sql/sql_names.h"

namespace vantel::db {

namespace {

constexpr const char* kReadOnlyRefusal =
    "only SELECT, WITH and EXPLAIN are supported; no session control or scripts";
constexpr const char* kReadOnlyRefusalSQLServer =
    "only SELECT and WITH are supported; no session control or scripts";
constexpr const char* kOneStatement =
    "Writing mode runs one statement at a time; use Run All for scripts";
constexpr const char* kWriteRefusal =
    "only data changes, schema changes and DO/CALL run in Writing mode; no session control, "
    "transactions or administration";
constexpr const char* kAdministration =
    "schema changes support tables, views, indexes, triggers, routines, sequences, types and "
    "(PostgreSQL) schemas; databases, users, roles, extensions, servers and other administration "
    "stay blocked";

constexpr std::array<std::string_view, 17> kObjectKinds = {
    "TABLE",    "VIEW", "INDEX",     "TRIGGER",   "FUNCTION",  "PROCEDURE",
    "SEQUENCE", "TYPE", "DOMAIN",    "SCHEMA",    "COLUMN",    "CONSTRAINT",
    "POLICY",   "RULE", "AGGREGATE", "COLLATION", "STATISTICS"};

// How many tokens after the verb schemaObject looks at.
constexpr size_t kObjectLookahead = 12;

// Functions a read may not call, by dialect: their effect outlives the read's rolled-back
// transaction (session locks, server files, sequences, settings), reaches other sessions
// (signals, notifications, locks they wait on), or changes the server
// (its configuration, logs, WAL, replication slots and origins, statistics). A read that runs
// other SQL text (dblink, query_to_xml) is refused too: its text is not checked. Upper case.
constexpr std::string_view kPostgresEffects[] = {
    // session locks, sequences, settings and files
    "PG_ADVISORY_LOCK",
    "PG_ADVISORY_LOCK_SHARED",
    "PG_TRY_ADVISORY_LOCK",
    "PG_TRY_ADVISORY_LOCK_SHARED",
    "SET_CONFIG",
    "NEXTVAL",
    "SETVAL",
    "LO_IMPORT",
    "LO_EXPORT",
    "PG_FILE_WRITE",
    "PG_FILE_RENAME",
    "PG_FILE_UNLINK",
    "PG_FILE_SYNC",
    // other sessions
    "PG_CANCEL_BACKEND",
    "PG_TERMINATE_BACKEND",
    "PG_LOG_BACKEND_MEMORY_CONTEXTS",
    "PG_NOTIFY",
    // the server: configuration, logs, WAL, recovery and backups
    "PG_RELOAD_CONF",
    "PG_ROTATE_LOGFILE",
    "PG_SWITCH_WAL",
    "PG_SWITCH_XLOG",
    "PG_CREATE_RESTORE_POINT",
    "PG_PROMOTE",
    "PG_WAL_REPLAY_PAUSE",
    "PG_WAL_REPLAY_RESUME",
    "PG_BACKUP_START",
    "PG_BACKUP_STOP",
    "PG_START_BACKUP",
    "PG_STOP_BACKUP",
    // replication slots and origins
    "PG_CREATE_PHYSICAL_REPLICATION_SLOT",
    "PG_CREATE_LOGICAL_REPLICATION_SLOT",
    "PG_DROP_REPLICATION_SLOT",
    "PG_COPY_PHYSICAL_REPLICATION_SLOT",
    "PG_COPY_LOGICAL_REPLICATION_SLOT",
    "PG_REPLICATION_SLOT_ADVANCE",
    "PG_LOGICAL_SLOT_GET_CHANGES",
    "PG_LOGICAL_SLOT_GET_BINARY_CHANGES",
    "PG_LOGICAL_EMIT_MESSAGE",
    "PG_REPLICATION_ORIGIN_CREATE",
    "PG_REPLICATION_ORIGIN_DROP",
    "PG_REPLICATION_ORIGIN_ADVANCE",
    "PG_REPLICATION_ORIGIN_SESSION_SETUP",
    "PG_REPLICATION_ORIGIN_SESSION_RESET",
    "PG_REPLICATION_ORIGIN_XACT_SETUP",
    "PG_REPLICATION_ORIGIN_XACT_RESET",
    // statistics
    "PG_STAT_RESET",
    "PG_STAT_RESET_SHARED",
    "PG_STAT_RESET_SINGLE_TABLE_COUNTERS",
    "PG_STAT_RESET_SINGLE_FUNCTION_COUNTERS",
    "PG_STAT_RESET_SLRU",
    "PG_STAT_RESET_REPLICATION_SLOT",
    "PG_STAT_RESET_SUBSCRIPTION_STATS",
    "PG_STAT_STATEMENTS_RESET",
    // other SQL text and other servers
    "QUERY_TO_XML",
    "QUERY_TO_XMLSCHEMA",
    "QUERY_TO_XML_AND_XMLSCHEMA",
    "DBLINK",
    "DBLINK_EXEC",
    "DBLINK_CONNECT",
    "DBLINK_CONNECT_U",
    "DBLINK_SEND_QUERY",
};
constexpr std::string_view kMySQLEffects[] = {
    // user locks: they outlive the transaction, and other sessions wait on them
    "GET_LOCK",
    "RELEASE_LOCK",
    "RELEASE_ALL_LOCKS",
    // sequences
    "NEXTVAL",
    "SETVAL",
};
constexpr std::string_view kSQLServerEffects[] = {
    "OPENROWSET",
    "OPENDATASOURCE",
    "OPENQUERY",
};
constexpr std::string_view kSQLiteEffects[] = {
    "LOAD_EXTENSION",
    "WRITEFILE",
    "EDIT",
};

std::span<const std::string_view> effectFunctions(sqlDialect d) {
  switch (d) {
    case sqlDialect::postgres:
      return kPostgresEffects;
    case sqlDialect::mysql:
      return kMySQLEffects;
    case sqlDialect::sqlserver:
      return kSQLServerEffects;
    case sqlDialect::sqlite:
      return kSQLiteEffects;
    case sqlDialect::other:
      break;
  }
  return {};
}

// The refusal of a read that calls `name` (upper case, as the table holds it): what it calls
// and why the read-only session does not run it.
std::string refusedCall(std::string name) {
  const bool runsText =
      name.starts_with("DBLINK") || name.starts_with("QUERY_TO_XML") || name.starts_with("OPEN");
  for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return "this read calls " + name + ", which the read-only session does not run: " +
         (runsText ? "it runs SQL text that is not checked" : "its effect outlives the read");
}

// What a read does that its rolled-back transaction cannot take back, as the refusal that says
// so; empty when it does nothing of the kind. It calls a function of the dialect's table, takes
// a sequence's next value, or (MySQL) writes a file or a variable.
std::string sideEffect(std::string_view sql, std::span<const sqlToken> tokens, sqlDialect d) {
  const auto functions = effectFunctions(d);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& w = tokens[i].text;
    if (w == "(" && i > 0) {
      std::string name = nameEndingAt(sql, tokens, i - 1, d).text;
      if (!name.empty() && std::find(functions.begin(), functions.end(), name) != functions.end()) {
        return refusedCall(std::move(name));
      }
    }
    if ((d == sqlDialect::mysql || d == sqlDialect::sqlserver) && w == "NEXT" &&
        i + 2 < tokens.size() && tokens[i + 1].text == "VALUE" && tokens[i + 2].text == "FOR") {
      return "this read takes a sequence's next value, which the read-only session does not run: "
             "its effect outlives the read";
    }
    if (d == sqlDialect::mysql) {
      // SELECT … INTO OUTFILE, DUMPFILE or @variable; @variable := value.
      if (w == "INTO")
        return "this read writes a file or a variable with INTO, which the read-only session "
               "does not run";
      if (w == ":" && i + 1 < tokens.size() && tokens[i + 1].text == "=" &&
          tokens[i + 1].start == tokens[i].end) {
        return "this read sets a variable with :=, which the read-only session does not run";
      }
    }
  }
  return {};
}

bool isReadWord(std::string_view w, sqlDialect d) {
  return w == "SELECT" || w == "WITH" || (w == "EXPLAIN" && d != sqlDialect::sqlserver);
}

bool isSchemaVerb(std::string_view w) {
  return w == "CREATE" || w == "ALTER" || w == "DROP" || w == "TRUNCATE" || w == "COMMENT" ||
         w == "RENAME";
}

// The Writing-mode allow-list for first words other than the schema verbs.
bool isWriteWord(std::string_view w, sqlDialect d) {
  using enum sqlDialect;
  if (w == "SELECT" || w == "WITH" || w == "INSERT" || w == "UPDATE" || w == "DELETE" ||
      w == "CALL" || w == "VACUUM" || w == "ANALYZE" || w == "ANALYSE") {
    return true;
  }
  if (w == "EXPLAIN" || w == "VALUES") return d != sqlserver;
  if (w == "MERGE") return d == postgres || d == sqlserver;
  if (w == "REPLACE") return d == mysql || d == sqlite;
  if (w == "DO") return d == postgres;
  if (w == "EXEC" || w == "EXECUTE") return d == sqlserver;
  return false;
}

// A SET that changes what outlives the session or touches accounts.
constexpr std::string_view kSettingAdministration[] = {
    "GLOBAL", "PERSIST", "PERSIST_ONLY", "PASSWORD", "ROLE", "AUTHORIZATION",
};
// A SET that would break a write run's undo, its affected counts or how its literals are read.
constexpr std::string_view kSettingSessionControl[] = {
    "TRANSACTION", "AUTOCOMMIT", "IMPLICIT_TRANSACTIONS", "XACT_ABORT",    "NOCOUNT",      "NOEXEC",
    "PARSEONLY",   "FMTONLY",    "SHOWPLAN_ALL",          "SHOWPLAN_TEXT", "SHOWPLAN_XML", "NAMES",
    "CHARACTER",   "CHARSET",    "CLIENT_ENCODING",
};

// Writing mode runs a SET of a session setting on the server engines; SQLite and plug-in
// engines have no such statement to run.
Status checkSetting(std::span<const sqlToken> tokens, sqlDialect d) {
  using enum sqlDialect;
  if (d != postgres && d != mysql && d != sqlserver) return Fail(kWriteRefusal);
  auto holds = [&](std::span<const std::string_view> words) {
    return std::any_of(tokens.begin() + 1, tokens.end(), [&](const sqlToken& t) {
      return std::find(words.begin(), words.end(), t.text) != words.end();
    });
  };
  if (holds(kSettingAdministration)) return Fail(kAdministration);
  if (holds(kSettingSessionControl)) return Fail(kWriteRefusal);
  return Ok();
}

}  // namespace

Status validateTokens(std::string_view sql, std::span<const sqlToken> tokens, sqlDialect dialect,
                      bool writesAllowed, bool oneStatement) {
  tokenSource source(tokens);
  VANTEL_TRY(auto spans, splitTokens(sql, dialect, source));
  if (spans.empty()) return Fail("query is empty");
  if (oneStatement) spans.resize(1);
  const std::string& first = tokens.front().text;
  if (!writesAllowed) {
    if (spans.size() == 1 && isReadWord(first, dialect)) {
      // A read that calls or does what the session does not run says what and why.
      std::string effect = sideEffect(sql, tokens, dialect);
      if (effect.empty()) return Ok();
      return Fail(std::move(effect));
    }
    return Fail(dialect == sqlDialect::sqlserver ? kReadOnlyRefusalSQLServer : kReadOnlyRefusal);
  }
  if (spans.size() != 1) return Fail(kOneStatement);
  if (isSchemaVerb(first)) {
    VANTEL_TRY(auto kind, schemaObject(tokens, dialect));
    (void)kind;
    return Ok();
  }
  if (first == "SET") return checkSetting(tokens, dialect);
  if (isWriteWord(first, dialect)) return Ok();
  return Fail(kWriteRefusal);
}

Status validateStatement(std::string_view sql, std::string_view dialect, bool writesAllowed) {
  const sqlDialect d = dialectOf(dialect);
  VANTEL_TRY(auto tokens, sqlTokens(sql, d));
  return validateTokens(sql, tokens, d, writesAllowed);
}

Status validateRead(std::string_view sql, std::string_view dialect,
                    std::optional<bool> backslashEscapes) {
  const sqlDialect d = dialectOf(dialect);
  if (d != sqlDialect::mysql) return validateStatement(sql, dialect, false);
  // Under a rule not known for certain, the text must be a read under both.
  for (bool rule : {true, false}) {
    if (backslashEscapes && *backslashEscapes != rule) continue;
    VANTEL_TRY(auto tokens, sqlTokens(sql, d, rule));
    VANTEL_TRY_STATUS(validateTokens(sql, tokens, d, false));
  }
  return Ok();
}

bool plainReadTokens(std::string_view sql, std::span<const sqlToken> tokens, sqlDialect dialect) {
  if (!validateTokens(sql, tokens, dialect, false)) return false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& w = tokens[i].text;
    if (w == "INTO" || w == "LOCK" || w == "MERGE" || w == "SHARE" || w == "OUTFILE" ||
        w == "DUMPFILE" || w == "ANALYZE" || w == "ANALYSE" || w == "UPDATE" || w == "DELETE") {
      return false;
    }
    if ((w == "INSERT" || w == "REPLACE") &&
        !(i + 1 < tokens.size() && tokens[i + 1].text == "(")) {
      return false;
    }
  }
  return true;
}

bool PlainRead(std::string_view sql, std::string_view dialect) {
  const sqlDialect d = dialectOf(dialect);
  auto tokens = sqlTokens(sql, d);
  return tokens && plainReadTokens(sql, *tokens, d);
}

Result<std::string> schemaObject(std::span<const sqlToken> tokens, sqlDialect dialect) {
  if (tokens.empty()) return Fail(kAdministration);
  const std::string& verb = tokens.front().text;
  if (verb == "TRUNCATE") return std::string("TABLE");
  if (verb == "COMMENT" && dialect != sqlDialect::postgres) {
    return Fail("COMMENT ON is PostgreSQL only");
  }
  if (verb == "RENAME" &&
      !(dialect == sqlDialect::mysql && tokens.size() > 1 && tokens[1].text == "TABLE")) {
    return Fail("RENAME supports MySQL/MariaDB RENAME TABLE only");
  }
  const size_t last = std::min(tokens.size() - 1, kObjectLookahead);
  for (size_t i = 1; i <= last; ++i) {
    const std::string& w = tokens[i].text;
    for (std::string_view kind : kObjectKinds) {
      if (w != kind) continue;
      // Only PostgreSQL's schemas are namespaces; elsewhere SCHEMA names a database.
      if (kind == "SCHEMA" && dialect != sqlDialect::postgres) return Fail(kAdministration);
      return std::string(kind);
    }
  }
  return Fail(kAdministration);
}

Result<std::string> schemaObject(std::span<const sqlToken> tokens, std::string_view dialect) {
  return schemaObject(tokens, dialectOf(dialect));
}

std::string TransactionControl(std::string_view statement, std::string_view dialect) {
  auto tokens = sqlTokens(statement, dialect);
  if (!tokens) return {};
  std::string words;
  for (const sqlToken& t : *tokens) {
    if (t.text == ";") continue;
    if (t.text.empty()) return {};
    if (!words.empty()) words += ' ';
    words += t.text;
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kForms = {{
      {"BEGIN", "begin"},
      {"BEGIN TRAN", "begin"},
      {"BEGIN WORK", "begin"},
      {"BEGIN TRANSACTION", "begin"},
      {"START TRANSACTION", "begin"},
      {"COMMIT", "commit"},
      {"COMMIT TRAN", "commit"},
      {"COMMIT WORK", "commit"},
      {"COMMIT TRANSACTION", "commit"},
      {"ROLLBACK", "rollback"},
      {"ROLLBACK TRAN", "rollback"},
      {"ROLLBACK WORK", "rollback"},
      {"ROLLBACK TRANSACTION", "rollback"},
  }};
  for (const auto& [form, action] : kForms) {
    if (words == form) return std::string(action);
  }
  return {};
}

Result<std::string> ExplainAnalyzeSQL(std::string_view statement, std::string_view dialect) {
  const sqlDialect d = dialectOf(dialect);
  VANTEL_TRY(auto tokens, sqlTokens(statement, d));
  VANTEL_TRY_STATUS(validateTokens(statement, tokens, d, false));
  const std::string& first = tokens.front().text;
  if (first != "SELECT" && first != "WITH") {
    return Fail(
        "Explain analyze expects a single SELECT or WITH statement; it executes the statement "
        "once to measure real timings");
  }
  if (!plainReadTokens(statement, tokens, d)) {
    return Fail(
        "Explain analyze needs a plain read: no writes, locking or ANALYZE inside the statement");
  }
  std::string prefix;
  if (d == sqlDialect::mysql) prefix = "EXPLAIN ANALYZE ";
  if (d == sqlDialect::postgres) prefix = "EXPLAIN (ANALYZE, BUFFERS, FORMAT JSON) ";
  return prefix + std::string(statement);
}

}  // namespace vantel::db
