#include <gtest/gtest.h>

#include <string>

#include "dbclient/sql/statement_check.h"

namespace vantel::db {
namespace {

std::string Check(std::string_view sql, std::string_view dialect, bool writes) {
  auto got = validateStatement(sql, dialect, writes);
  return got ? "ok" : got.error().message();
}

constexpr const char* kRefusal =
    "only SELECT, WITH and EXPLAIN are supported; no session control or scripts";
constexpr const char* kRefusalSQLServer =
    "only SELECT and WITH are supported; no session control or scripts";
constexpr const char* kWriteRefusal =
    "only data changes, schema changes and DO/CALL run in Writing mode; no session control, "
    "transactions or administration";

TEST(ValidateStatement, ReadOnlyPerDialect) {
  for (const char* dialect : {"sqlite", "postgres", "mysql", "sqlserver", "duckdb"}) {
    const bool sqlserver = std::string_view(dialect) == "sqlserver";
    const char* refusal = sqlserver ? kRefusalSQLServer : kRefusal;
    SCOPED_TRACE(dialect);
    EXPECT_EQ(Check("SELECT 1", dialect, false), "ok");
    EXPECT_EQ(Check("  with x as (select 1) select * from x;", dialect, false), "ok");
    EXPECT_EQ(Check("EXPLAIN SELECT 1", dialect, false), sqlserver ? refusal : "ok");
    EXPECT_EQ(Check("SELECT 1; SELECT 2", dialect, false), refusal);
    EXPECT_EQ(Check("SET x = 1", dialect, false), refusal);
    EXPECT_EQ(Check("BEGIN", dialect, false), refusal);
    EXPECT_EQ(Check("PRAGMA writable_schema = 1", dialect, false), refusal);
    EXPECT_EQ(Check("INSERT INTO t VALUES (1)", dialect, false), refusal);
    // MySQL runs what an executable comment holds: it is read as code there.
    const bool mysql = std::string_view(dialect) == "mysql";
    EXPECT_EQ(Check("SELECT /*! 1 */", dialect, false),
              mysql ? "ok" : "executable SQL comments are not supported");
    EXPECT_EQ(Check("SELECT /*M! 1 */", dialect, false),
              mysql ? "ok" : "executable SQL comments are not supported");
    EXPECT_EQ(Check("", dialect, false), "query is empty");
  }
}

TEST(ValidateStatement, SizeAndNulLimits) {
  std::string sql = "SELECT 1";
  sql.resize(33'554'432, ' ');
  EXPECT_EQ(Check(sql, "sqlite", false), "ok");
  sql += ' ';
  EXPECT_EQ(Check(sql, "sqlite", false), "SQL exceeds 32 MiB or contains NUL");
  EXPECT_EQ(Check(std::string("SELECT '\0'", 11), "postgres", false),
            "SQL exceeds 32 MiB or contains NUL");
}

TEST(ValidateStatement, WritingMode) {
  struct Case {
    const char* dialect;
    const char* sql;
    const char* want;
  };
  const Case cases[] = {
      {"postgres", "INSERT INTO t VALUES (1)", "ok"},
      {"postgres", "UPDATE t SET a = 1 WHERE b", "ok"},
      {"postgres", "DELETE FROM t", "ok"},
      {"postgres", "MERGE INTO t USING s ON true WHEN MATCHED THEN DELETE", "ok"},
      {"mysql", "MERGE INTO t", kWriteRefusal},
      {"mysql", "REPLACE INTO t VALUES (1)", "ok"},
      {"postgres", "REPLACE INTO t VALUES (1)", kWriteRefusal},
      {"postgres", "DO $$BEGIN NULL; END$$", "ok"},
      {"mysql", "DO 1", kWriteRefusal},
      {"mysql", "CALL p()", "ok"},
      {"sqlserver", "EXEC p", "ok"},
      {"postgres", "EXEC p", kWriteRefusal},
      {"sqlite", "VACUUM", "ok"},
      {"postgres", "ANALYZE t", "ok"},
      {"postgres", "CREATE TABLE t (a int)", "ok"},
      {"postgres", "CREATE SCHEMA s", "ok"},
      {"mysql", "CREATE SCHEMA s",
       "schema changes support tables, views, indexes, triggers, routines, sequences, types and "
       "(PostgreSQL) schemas; databases, users, roles, extensions, servers and other "
       "administration stay blocked"},
      {"postgres", "CREATE EXTENSION hstore",
       "schema changes support tables, views, indexes, triggers, routines, sequences, types and "
       "(PostgreSQL) schemas; databases, users, roles, extensions, servers and other "
       "administration stay blocked"},
      {"sqlite", "COMMENT ON TABLE t IS 'x'", "COMMENT ON is PostgreSQL only"},
      {"postgres", "RENAME TABLE a TO b", "RENAME supports MySQL/MariaDB RENAME TABLE only"},
      {"mysql", "RENAME USER a TO b", "RENAME supports MySQL/MariaDB RENAME TABLE only"},
      {"postgres", "INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)",
       "Writing mode runs one statement at a time; use Run All for scripts"},
      {"postgres", "BEGIN", kWriteRefusal},
      {"postgres", "GRANT ALL ON t TO u", kWriteRefusal},
      {"sqlite", "ATTACH 'x.db' AS x", kWriteRefusal},
      {"sqlite", "PRAGMA foreign_keys = OFF", kWriteRefusal},
      {"postgres", "COPY t FROM '/etc/passwd'", kWriteRefusal},
      {"sqlserver", "EXPLAIN SELECT 1", kWriteRefusal},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.sql, c.dialect, true), c.want) << c.sql;
}

// A SET of a session setting runs in Writing mode on the server engines; one that outlives the
// session or touches accounts is administration, and one that breaks a run's undo, its counts or
// its literals is session control.
TEST(ValidateStatement, SessionSettingsInWritingMode) {
  constexpr const char* kAdministration =
      "schema changes support tables, views, indexes, triggers, routines, sequences, types and "
      "(PostgreSQL) schemas; databases, users, roles, extensions, servers and other "
      "administration stay blocked";
  struct Case {
    const char* dialect;
    const char* sql;
    const char* want;
  };
  const Case cases[] = {
      {"postgres", "SET search_path = app", "ok"},
      {"postgres", "SET LOCAL statement_timeout = '5s'", "ok"},
      {"postgres", "SET application_name = 'role'", "ok"},
      {"mysql", "SET @x = 1", "ok"},
      {"mysql", "SET SESSION sql_mode = 'ANSI_QUOTES'", "ok"},
      {"sqlserver", "SET IDENTITY_INSERT t ON", "ok"},
      {"sqlserver", "SET LOCK_TIMEOUT 1000", "ok"},
      {"mysql", "SET GLOBAL max_connections = 10", kAdministration},
      {"mysql", "SET @@global.max_connections = 10", kAdministration},
      {"mysql", "SET PERSIST max_connections = 10", kAdministration},
      {"mysql", "SET PERSIST_ONLY max_connections = 10", kAdministration},
      {"mysql", "SET PASSWORD = 'x'", kAdministration},
      {"postgres", "SET ROLE admin", kAdministration},
      {"postgres", "SET SESSION AUTHORIZATION admin", kAdministration},
      {"postgres", "SET TRANSACTION READ ONLY", kWriteRefusal},
      {"postgres", "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", kWriteRefusal},
      {"postgres", "SET client_encoding = 'LATIN1'", kWriteRefusal},
      {"postgres", "SET NAMES 'LATIN1'", kWriteRefusal},
      {"mysql", "SET autocommit = 0", kWriteRefusal},
      {"mysql", "SET @@session.autocommit = 0", kWriteRefusal},
      {"mysql", "SET CHARACTER SET latin1", kWriteRefusal},
      {"mysql", "SET CHARSET latin1", kWriteRefusal},
      {"sqlserver", "SET IMPLICIT_TRANSACTIONS ON", kWriteRefusal},
      {"sqlserver", "SET XACT_ABORT OFF", kWriteRefusal},
      {"sqlserver", "SET NOCOUNT ON", kWriteRefusal},
      {"sqlserver", "SET NOEXEC ON", kWriteRefusal},
      {"sqlserver", "SET PARSEONLY ON", kWriteRefusal},
      {"sqlserver", "SET FMTONLY ON", kWriteRefusal},
      {"sqlserver", "SET SHOWPLAN_ALL ON", kWriteRefusal},
      {"sqlserver", "SET SHOWPLAN_TEXT ON", kWriteRefusal},
      {"sqlserver", "SET SHOWPLAN_XML ON", kWriteRefusal},
      {"sqlite", "SET x = 1", kWriteRefusal},
      {"duckdb", "SET threads = 4", kWriteRefusal},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.sql, c.dialect, true), c.want) << c.sql;
}

TEST(SchemaObject, LooksTwelveTokensAhead) {
  // CREATE then 11 filler words then TABLE: the 12th token after the verb.
  std::string twelve = "CREATE";
  for (int i = 0; i < 11; ++i) twelve += " X";
  auto tokens = sqlTokens(twelve + " TABLE t", "postgres");
  ASSERT_TRUE(tokens);
  auto found = schemaObject(*tokens, "postgres");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, "TABLE");
  auto farther = sqlTokens(twelve + " X TABLE t", "postgres");
  ASSERT_TRUE(farther);
  EXPECT_FALSE(schemaObject(*farther, "postgres"));
  auto truncate = sqlTokens("TRUNCATE t", "mysql");
  ASSERT_TRUE(truncate);
  EXPECT_EQ(*schemaObject(*truncate, "mysql"), "TABLE");
}

// Reads whose effect a rolled-back read-only transaction would not take back: session locks,
// server files, sequences, settings, other sessions and servers.
TEST(ValidateStatement, SideEffectsAreNotReads) {
  struct Case {
    const char* dialect;
    const char* sql;
    bool read;
  };
  const Case cases[] = {
      {"postgres", "SELECT pg_advisory_lock(1)", false},
      {"postgres", "SELECT pg_catalog.pg_try_advisory_lock_shared(1, 2)", false},
      {"postgres", "SELECT pg_advisory_xact_lock(1)", true},
      {"postgres", "SELECT \"set_config\"('x.y', 'z', false)", false},
      {"postgres", "SELECT set_config ('default_transaction_read_only', 'off', false)", false},
      {"postgres", "SELECT current_setting('x.y', true)", true},
      {"postgres", "SELECT nextval('s'), setval('s', 1)", false},
      {"postgres", "SELECT currval('s')", true},
      {"postgres", "SELECT lo_export(1, '/tmp/x')", false},
      {"postgres", "SELECT pg_terminate_backend(1)", false},
      {"postgres", "SELECT * FROM dblink('c', 'DELETE FROM t') AS x(a int)", false},
      {"postgres", "SELECT 'pg_advisory_lock(1)', pg_advisory_lock", true},
      {"mysql", "SELECT GET_LOCK('a', 0)", false},
      {"mysql", "SELECT release_all_locks()", false},
      {"mysql", "SELECT IS_FREE_LOCK('a')", true},
      {"mysql", "SELECT NEXT VALUE FOR s", false},
      {"mysql", "SELECT nextval(s)", false},
      {"mysql", "SELECT 1 INTO @x", false},
      {"mysql", "SELECT @x := 1", false},
      {"mysql", "SELECT @x = 1, a : = b", true},
      {"mysql", "SELECT 1 /*! INTO OUTFILE '/tmp/x' */", false},
      {"mysql", "SELECT 1 /*M!100000 INTO DUMPFILE '/tmp/x' */", false},
      {"mysql", "SELECT /*!40001 SQL_NO_CACHE */ 1", true},
      {"sqlserver", "SELECT NEXT VALUE FOR dbo.s", false},
      {"sqlserver", "SELECT * FROM OPENROWSET('x', 'y', 'z')", false},
      {"sqlserver", "SELECT * FROM OPENQUERY([srv], 'DELETE FROM t')", false},
      {"sqlite", "SELECT load_extension('x')", false},
      {"sqlite", "SELECT writefile('x', 'y')", false},
      {"sqlite", "SELECT readfile_count FROM t", true},
  };
  for (const auto& c : cases) {
    const std::string got = Check(c.sql, c.dialect, false);
    if (c.read) {
      EXPECT_EQ(got, "ok") << c.dialect << ": " << c.sql;
    } else {
      EXPECT_TRUE(got.starts_with("this read ") &&
                  got.find(", which the read-only session does not run") != std::string::npos)
          << c.dialect << ": " << c.sql << ": " << got;
    }
  }
}

// A SELECT that the read-only session does not run says what it does and why, not that only
// reads are supported.
TEST(ValidateStatement, ARefusedReadSaysWhatItDoes) {
  struct Case {
    const char* dialect;
    const char* sql;
    const char* refusal;
  };
  const Case cases[] = {
      {"sqlite", "SELECT load_extension('x.so')",
       "this read calls load_extension, which the read-only session does not run: its effect "
       "outlives the read"},
      {"postgres", "SELECT U&\"pg_\\0074erminate_backend\"(1)",
       "this read calls pg_terminate_backend, which the read-only session does not run: its "
       "effect outlives the read"},
      {"postgres", "SELECT * FROM dblink('c', 'DELETE FROM t') AS x(a int)",
       "this read calls dblink, which the read-only session does not run: it runs SQL text that "
       "is not checked"},
      {"sqlserver", "SELECT * FROM OPENQUERY([srv], 'DELETE FROM t')",
       "this read calls openquery, which the read-only session does not run: it runs SQL text "
       "that is not checked"},
      {"mysql", "SELECT 1 INTO @x",
       "this read writes a file or a variable with INTO, which the read-only session does not "
       "run"},
      {"mysql", "SELECT @x := 1",
       "this read sets a variable with :=, which the read-only session does not run"},
      {"sqlserver", "SELECT NEXT VALUE FOR dbo.s",
       "this read takes a sequence's next value, which the read-only session does not run: its "
       "effect outlives the read"},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.sql, c.dialect, false), c.refusal) << c.sql;
}

// Every way a dialect lets one write a function's name reaches the same check: quoted,
// Unicode-escaped (with and without UESCAPE), qualified, mixed case, spaced or commented before
// the parenthesis. Each refused function reaches other sessions or the server itself.
TEST(ValidateStatement, RefusedFunctionsInEveryWrittenForm) {
  struct Case {
    const char* dialect;
    const char* sql;
  };
  const Case refused[] = {
      {"postgres", "SELECT pg_terminate_backend(1)"},
      {"postgres", "SELECT \"pg_terminate_backend\"(1)"},
      {"postgres", "SELECT PG_Cancel_Backend(1)"},
      {"postgres", "SELECT pg_catalog.pg_reload_conf()"},
      {"postgres", "SELECT \"pg_catalog\".\"pg_rotate_logfile\"()"},
      {"postgres", "SELECT U&\"pg_\\0074erminate_backend\"(1)"},
      {"postgres", "SELECT U&\"pg\\+00005fstat_reset\"()"},
      {"postgres", "SELECT U&\"pg!005fswitch!005fwal\" UESCAPE '!' ()"},
      {"postgres", "SELECT pg_catalog.U&\"pg_notify\"('c', 'x')"},
      {"postgres", "SELECT pg_stat_reset_shared /* c */ ('bgwriter')"},
      {"postgres", "SELECT pg_create_logical_replication_slot('s', 'test_decoding')"},
      {"postgres", "SELECT pg_drop_replication_slot('s')"},
      {"postgres", "SELECT * FROM pg_logical_slot_get_changes('s', NULL, NULL)"},
      {"postgres", "SELECT pg_stat_reset_single_table_counters(1)"},
      {"postgres", "SELECT pg_log_backend_memory_contexts(1)"},
      {"postgres", "SELECT query_to_xml('SELECT pg_terminate_backend(1)', true, true, '')"},
      {"mysql", "SELECT GET_LOCK('a', 0)"},
      {"mysql", "SELECT `get_lock`('a', 0)"},
      {"mysql", "SELECT Release_All_Locks ()"},
      {"mysql", "SELECT /*! get_lock */('a', 0)"},
      {"mysql", "SELECT 1 /*M!100000 , GET_LOCK('a', 0) */"},
  };
  for (const auto& c : refused)
    EXPECT_TRUE(Check(c.sql, c.dialect, false).starts_with("this read calls ")) << c.sql;
  // Names that only look alike, or a string holding the name, are reads.
  const Case reads[] = {
      {"postgres", "SELECT U&\"pg\\0074\" AS pg_terminate_backend"},
      {"postgres", "SELECT 'pg_reload_conf()'"},
      {"postgres", "SELECT pg_stat_get_backend_pid(1)"},
      {"postgres", "SELECT U&'pg_reload_conf' UESCAPE '!'"},
      {"mysql", "SELECT IS_USED_LOCK('a')"},
  };
  for (const auto& c : reads) EXPECT_EQ(Check(c.sql, c.dialect, false), "ok") << c.sql;
}

// A read is checked as the connection's server reads quotes: MySQL's NO_BACKSLASH_ESCAPES
// turns the backslash escape off, and a text whose rule is unknown must be a read under both.
TEST(ValidateRead, BackslashRule) {
  const std::string probe = "SELECT 'a\\' /*! INTO OUTFILE 'probe.txt' */ -- '";
  auto check = [](std::string_view sql, std::optional<bool> rule) {
    auto got = validateRead(sql, "mysql", rule);
    return got ? std::string("ok") : got.error().message();
  };
  EXPECT_EQ(check(probe, true), "ok");
  const std::string into =
      "this read writes a file or a variable with INTO, which the read-only session does not run";
  EXPECT_EQ(check(probe, false), into);
  EXPECT_EQ(check(probe, std::nullopt), into);
  EXPECT_EQ(check("SELECT 'a\\'", false), "ok");
  EXPECT_EQ(check("SELECT 'a\\'", true), "unterminated quoted SQL value or identifier");
  EXPECT_EQ(check("SELECT 'a\\'", std::nullopt), "unterminated quoted SQL value or identifier");
  EXPECT_EQ(check("SELECT 'a\\\\b'", std::nullopt), "ok");
  // Other dialects keep their own rule.
  auto pg = validateRead("SELECT 'a\\'", "postgres", false);
  EXPECT_TRUE(pg.has_value());
}

TEST(PlainRead, Tokens) {
  struct Case {
    const char* dialect;
    const char* sql;
    bool want;
  };
  const Case cases[] = {
      {"mysql", "SELECT insert('a', 1, 1, 'b')", true},
      {"mysql", "SELECT replace('a', 'b', 'c')", true},
      {"mysql", "SELECT * FROM t FOR UPDATE", false},
      {"mysql", "SELECT * FROM t INTO OUTFILE '/tmp/x'", false},
      {"mysql", "SELECT * FROM t LOCK IN SHARE MODE", false},
      {"mysql", "SELECT a INTO DUMPFILE 'x' FROM t", false},
      {"postgres", "SELECT * FROM t FOR SHARE", false},
      {"postgres", "WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", false},
      {"postgres", "EXPLAIN ANALYZE SELECT 1", false},
      {"postgres", "SELECT \"update\", 'delete' FROM t", true},
      {"postgres", "INSERT INTO t VALUES (1)", false},
      {"postgres", "SELECT 1; SELECT 2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainRead(c.sql, c.dialect), c.want) << c.sql;
}

TEST(ExplainAnalyzeSQL, WrapsOrRefuses) {
  EXPECT_EQ(*ExplainAnalyzeSQL("SELECT 1", "mysql"), "EXPLAIN ANALYZE SELECT 1");
  EXPECT_EQ(*ExplainAnalyzeSQL("WITH x AS (SELECT 1) SELECT * FROM x", "postgres"),
            "EXPLAIN (ANALYZE, BUFFERS, FORMAT JSON) WITH x AS (SELECT 1) SELECT * FROM x");
  EXPECT_EQ(*ExplainAnalyzeSQL("SELECT 1", "sqlite"), "SELECT 1");
  EXPECT_EQ(ExplainAnalyzeSQL("EXPLAIN SELECT 1", "postgres").error().message(),
            "Explain analyze expects a single SELECT or WITH statement; it executes the statement "
            "once to measure real timings");
  EXPECT_EQ(ExplainAnalyzeSQL("SELECT * FROM t FOR UPDATE", "postgres").error().message(),
            "Explain analyze needs a plain read: no writes, locking or ANALYZE inside the "
            "statement");
  EXPECT_EQ(ExplainAnalyzeSQL("DELETE FROM t", "postgres").error().message(), kRefusal);
}

TEST(TransactionControl, Forms) {
  struct Case {
    const char* sql;
    const char* want;
  };
  const Case cases[] = {
      {"BEGIN", "begin"},
      {"begin tran", "begin"},
      {"BEGIN WORK;", "begin"},
      {"BEGIN TRANSACTION", "begin"},
      {"start transaction ;", "begin"},
      {"COMMIT", "commit"},
      {"COMMIT TRAN", "commit"},
      {"COMMIT WORK", "commit"},
      {"COMMIT TRANSACTION", "commit"},
      {"ROLLBACK", "rollback"},
      {"ROLLBACK TRAN", "rollback"},
      {"ROLLBACK WORK", "rollback"},
      {"-- undo\nROLLBACK /* all */ TRANSACTION;", "rollback"},
      {"COMMIT AND CHAIN", ""},
      {"ROLLBACK TO SAVEPOINT s", ""},
      {"BEGIN; SELECT 1", ""},
      {"END", ""},
      {"BEGIN 'x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TransactionControl(c.sql, "postgres"), c.want) << c.sql;
}

TEST(SQLAtExecution, PicksTheStatement) {
  const std::string draft = "SELECT 1;\nSELECT 2;\n\n";
  struct Case {
    long anchor, caret;
    const char* sql;
    size_t offset;
  };
  const Case cases[] = {
      {0, 0, "SELECT 1", 0},    {3, 3, "SELECT 1", 0},
      {9, 9, "SELECT 1", 0},     // just after its semicolon
      {10, 10, "SELECT 2", 10},  // start of the next line
      {21, 21, "SELECT 2", 10},  // past the last statement
      {0, 6, "SELECT", 0},       // a selection, as it is
      {13, 10, "SEL", 10},
  };
  for (const auto& c : cases) {
    auto got = SQLAtExecution(draft, "postgres", c.anchor, c.caret);
    ASSERT_TRUE(got) << c.anchor << ":" << got.error().message();
    EXPECT_EQ(got->sql, c.sql) << c.anchor;
    EXPECT_EQ(got->offset, c.offset) << c.anchor;
  }
  EXPECT_EQ(SQLAtExecution(draft, "postgres", -1, 0).error().message(), "invalid SQL selection");
  EXPECT_EQ(SQLAtExecution(draft, "postgres", 0, 23).error().message(), "invalid SQL selection");
  EXPECT_EQ(SQLAtExecution(" ;\n", "postgres", 0, 0).error().message(), "query is empty");
  EXPECT_EQ(SQLAtExecution(draft, "postgres", 19, 21).error().message(), "query is empty");
}

TEST(SQLAtExecution, AFaultLaterOnDoesNotBlockAnEarlierStatement) {
  const std::string draft = "SELECT 1;\nSELECT 'open";
  auto first = SQLAtExecution(draft, "sqlite", 2, 2);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sql, "SELECT 1");
  EXPECT_EQ(SQLAtExecution(draft, "sqlite", 14, 14).error().message(),
            "unterminated quoted SQL value or identifier");
}

}  // namespace
}  // namespace vantel::db
