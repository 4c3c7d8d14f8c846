// The performance tool: the server's own statistics and catalog, never table rows. Each area is
// one or two fixed statements per dialect on the read-only session; redundant and missing
// indexes are worked out here from the index and foreign-key lists. Every answer passes the
// deny rules before it reaches the model.
#include "sqlagent/performance.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "dbclient/catalog/read_statement.h"
#include "dbclient/catalog/references.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

// Answers one named area at a time with rows of text cells and a note on how to read them.
// Toolbox::performance checks the area, picks a statement by dialect and runs it through read; the
// two index areas load the index list instead, and missing_indexes adds declared foreign keys and
// full scan counts. Successful paths end in performanceResult, which filters the rows, builds the
// JSON and fills the step, while refusals go through failed. Index, key and scan rows are read by
// column position, but the deny filter finds its columns by name, so both order and aliases in the
// SQL matter.
constexpr std::string_view kSQLiteNone =
    "SQLite records no statement, session, lock or index usage statistics";
constexpr std::string_view kPerformanceSchemaOff =
    "performance_schema is off on this server (the MariaDB default), so there are no statement "
    "or index usage statistics; an administrator can set performance_schema=ON and restart";
constexpr std::string_view kNoPgStatStatements =
    "pg_stat_statements is not installed in this database; an administrator can add it to "
    "shared_preload_libraries and run CREATE EXTENSION pg_stat_statements";
// Goes into the answer as statement_text when the text columns were left out of the SQL, so that
// their absence is not taken for a lack of statements.
constexpr std::string_view kWithheld =
    "withheld: the connection's access level is Schema; statement text needs Queries";
// Starts with a full stop because privilegeHint appends it straight to the server's error message.
constexpr std::string_view kPrivilegeHint =
    ". The connection's account may not read these statistics: an administrator can grant it "
    "PROCESS and SELECT ON performance_schema.* (MySQL, MariaDB) or the pg_read_all_stats role "
    "(PostgreSQL).";
constexpr std::string_view kRedundantNote =
    "Each index's columns lead the covering index, so the covering one can serve its lookups; "
    "dropping it saves writes and space. Unique, expression and partial indexes are left out.";
constexpr std::string_view kMissingNote =
    "A foreign key no index starts with makes joins on it and deletes from the referenced table "
    "scan the whole table.";
// The leading space matters: missingIndexes appends this after whatever the note holds by then.
constexpr std::string_view kConfirmNote =
    " Confirm with explain on the queries that touch these tables before adding an index.";

// Splits on each separator and keeps empty pieces, so "a,,b" gives three entries. Empty text gives
// an empty list rather than one empty string, which lets an index or key without columns have a
// column count of zero.
std::vector<std::string> splitAt(std::string_view text, char sep) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(sep, start);
    out.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// Accepts the spellings of true that the dialects and drivers may show for a boolean or a 0/1
// expression. Anything else is false, including the empty text rowText returns for NULL.
bool flag(std::string_view text) { return text == "1" || text == "true" || text == "t"; }

// Reads a cell by position; a NULL or a column past the end of the row becomes empty text.
// indexList relies on this to recognise an index whose column list came back NULL.
std::string rowText(const db::Row& row, size_t column) {
  if (column >= row.size() || row[column].Kind == db::Kind::Null) return {};
  return row[column].Display();
}

// Looks up the reading hint for an area and dialect. A pair without an entry, such as locks on
// postgres, gets an empty note. The two index areas are not listed because they pass notes of
// their own to performanceResult.
std::string areaNote(std::string_view area, std::string_view dialect) {
  struct entry {
    std::string_view area, dialect, note;
  };
  static constexpr entry kNotes[] = {
      {"slow_statements", "postgres",
       "Since pg_stat_statements was last reset; constants are normalized to $n."},
      {"slow_statements", "mysql",
       "Since the server started or the digests were truncated; constants are normalized to ?. "
       "rows_examined far above rows_sent, or runs_without_index, suggests a missing index."},
      {"slow_statements", "sqlserver",
       "Since the plan cache was last cleared (a restart clears it); the text is the whole batch, "
       "not just the slow statement."},
      {"running", "mysql",
       "Needs the PROCESS privilege to see other users' sessions. A state of 'Waiting for table "
       "metadata lock' is blocked by a schema change or an open transaction."},
      {"running", "postgres",
       "Sessions other than this app's; 'idle in transaction' holds locks and blocks vacuum."},
      {"running", "sqlserver",
       "Sessions other than this app's; needs VIEW SERVER STATE. open_transactions above 0 "
       "without a request is 'idle in transaction', which holds locks."},
      {"locks", "mysql",
       "InnoDB row lock waits; needs the PROCESS privilege. Metadata lock waits show under "
       "running."},
      {"locks", "sqlserver",
       "Lock waits reported by the server; needs VIEW SERVER STATE. A blocking session not itself "
       "running a request is idle in an open transaction."},
      {"unused_indexes", "mysql",
       "Never used since the server started (performance_schema must be ON); unique indexes are "
       "left out because they enforce constraints."},
      {"unused_indexes", "postgres",
       "Scans count since 'since' (empty: since the cluster was created); unique and primary key "
       "indexes are left out because they enforce constraints. Check replicas before dropping: "
       "they keep their own counts."},
      {"unused_indexes", "sqlserver",
       "Scans count since the server restarted or the statistics were cleared; unique and "
       "primary key indexes are left out because they enforce constraints."},
      {"table_health", "mysql",
       "free_bytes is space OPTIMIZE TABLE could return (InnoDB reports free space of the whole "
       "tablespace for shared ones)."},
      {"table_health", "postgres",
       "Many dead rows mean bloat (VACUUM); many changes since the last ANALYZE mean stale "
       "plans."},
      {"table_health", "sqlserver",
       "free_bytes is unused space inside allocated pages. SQL Server has no row-version bloat; "
       "check sys.dm_db_stats_properties for statistics freshness."},
      {"table_health", "sqlite",
       "analyzed 0: no ANALYZE statistics, so the planner guesses; free pages are reclaimed by "
       "VACUUM."},
  };
  for (const entry& e : kNotes) {
    if (e.area == area && e.dialect == dialect) return std::string(e.note);
  }
  return {};
}

// The statement texts of running and locks, read only at the access level results.
std::string texts(bool on, std::string_view columns) {
  // The fragment is dropped from the SQL itself, so below that access level the text is not even
  // fetched. Fragments carry their own leading or trailing comma, which keeps the statement well
  // formed either way.
  return on ? std::string(columns) : std::string();
}

// MySQL's lock waits through the older InnoDB view, for servers without data_lock_waits.
std::string mysqlLockFallback(bool withTexts) {
  // The aliases match those of the data_lock_waits statement in areaStatement, so the answer has
  // the same columns from either source and withoutDenied still finds waiting_statement and
  // blocking_statement.
  return "SELECT r.trx_mysql_thread_id AS waiting_id, b.trx_mysql_thread_id AS blocking_id, "
         "TIMESTAMPDIFF(SECOND, r.trx_wait_started, NOW()) AS waiting_s, b.trx_state AS "
         "blocking_state" +
         texts(withTexts,
               ", LEFT(r.trx_query, 300) AS waiting_statement, LEFT(b.trx_query, 300) AS "
               "blocking_statement") +
         " FROM information_schema.innodb_lock_waits w JOIN information_schema.innodb_trx r ON "
         "r.trx_id = w.requesting_trx_id JOIN information_schema.innodb_trx b ON b.trx_id = "
         "w.blocking_trx_id LIMIT 50";
}

// The MySQL table_health statement without the join to mysql.innodb_table_stats, used when the
// fuller one fails, for example because the account cannot read the mysql schema. It lacks
// statistics_updated; the other columns are the same.
constexpr std::string_view kMySQLHealthPlain =
    "SELECT t.table_name AS table_name, t.engine AS engine, t.table_rows AS estimated_rows, "
    "t.data_length + t.index_length AS total_bytes, t.data_free AS free_bytes, ROUND(100 * "
    "t.data_free / GREATEST(t.data_length + t.index_length, 1), 1) AS free_pct FROM "
    "information_schema.tables t WHERE t.table_schema = DATABASE() AND t.table_type = 'BASE "
    "TABLE' ORDER BY t.data_free DESC LIMIT 30";

// Lists tables read mostly without an index. missingIndexes reads the result by position, with the
// table name first and the counters in the order its detail text prints them, so a change of
// column order here needs the same change there. Empty for a dialect without such counters, which
// missingIndexes takes to mean SQLite.
std::string fullScanStatement(std::string_view dialect) {
  if (dialect == "mysql") {
    // In this view a row with a NULL index_name counts the reads that used no index. There is no
    // minimum table size here, unlike in the other two dialects.
    return "SELECT object_name, count_read, sum_timer_wait FROM "
           "performance_schema.table_io_waits_summary_by_index_usage WHERE object_schema = "
           "DATABASE() AND index_name IS NULL AND count_read > 0 ORDER BY count_read DESC LIMIT "
           "20";
  }
  if (dialect == "postgres") {
    // A table needs at least 1,000 live rows and over ten times as many rows read by sequential
    // scans as fetched through indexes. With 4,000 rows fetched by index, 50,000 scanned rows
    // qualify and 40,000 do not. coalesce covers tables without indexes, whose index counters are
    // NULL.
    return "SELECT relname, seq_scan, seq_tup_read, coalesce(idx_scan, 0), n_live_tup FROM "
           "pg_stat_user_tables WHERE seq_scan > 0 AND n_live_tup >= 1000 AND seq_tup_read > 10 "
           "* coalesce(idx_tup_fetch, 0) ORDER BY seq_tup_read DESC LIMIT 20";
  }
  if (dialect == "sqlserver") {
    // Index ids 0 and 1 are the heap and the clustered index, so a scan of either reads the table
    // itself. Scans must exceed ten times the seeks and lookups: with 5 seeks and lookups, 51
    // scans qualify and 50 do not. Row counts are summed over the partitions.
    return "SELECT TOP 20 o.name, u.user_scans, u.user_seeks + u.user_lookups, (SELECT "
           "SUM(p.rows) FROM sys.partitions p WHERE p.object_id = u.object_id AND p.index_id IN "
           "(0, 1)) AS live_rows FROM sys.dm_db_index_usage_stats u JOIN sys.objects o ON "
           "o.object_id = u.object_id WHERE u.database_id = DB_ID() AND u.index_id IN (0, 1) AND "
           "u.user_scans > 0 AND u.user_scans > 10 * (u.user_seeks + u.user_lookups) AND (SELECT "
           "SUM(p.rows) FROM sys.partitions p WHERE p.object_id = u.object_id AND p.index_id IN "
           "(0, 1)) >= 1000 ORDER BY u.user_scans DESC";
  }
  return {};
}

// The one path by which this code runs its own SQL. A failure comes back in Response::Error, so
// callers look there before they trust an empty row list. The index list passes a limit because
// its statements have none of their own.
db::Response read(db::Workspace& w, const Context& ctx, std::string sql, int limit = 0) {
  db::Statement st;
  st.SQL = std::move(sql);
  st.Limit = limit;
  return db::ReadStatement(w, ctx, st);
}

}  // namespace

// Keeps the server's message whole and adds advice only for recognised permission errors. Other
// errors pass through unchanged, so a call on any error text does no harm to its meaning.
std::string privilegeHint(std::string_view error) {
  std::string out(error);
  // 1142 and 1227 are MySQL's codes for a denied table command and a missing privilege; SQLSTATE
  // 42501 is PostgreSQL's insufficient_privilege.
  if (error.find("Error 1142") != std::string_view::npos ||
      error.find("Error 1227") != std::string_view::npos ||
      error.find("SQLSTATE 42501") != std::string_view::npos) {
    out += kPrivilegeHint;
  }
  return out;
}

// Returns the fixed statement for an area, or empty text when the dialect has none here. SQLite's
// table_health is built in Toolbox::performance because it depends on a lookup. Keep the aliases
// statement, waiting_statement, blocking_statement, table_name, schemaname and schema_name:
// withoutDenied matches on them, and a renamed column would no longer be filtered.
std::string areaStatement(std::string_view area, std::string_view dialect, bool withTexts) {
  if (dialect == "postgres") {
    // The blanking runs before left() cuts at 400 characters; cut first, a password literal
    // crossing the limit would lose its closing quote and no longer match. A doubled quote counts
    // as part of the literal, so PASSWORD 'it''s' becomes PASSWORD '[redacted]'. greatest(..., 1)
    // keeps the hit ratio from dividing by zero. withTexts has no effect on this area.
    if (area == "slow_statements") {
      // Utility statements keep their literals; a password given to ALTER or CREATE ROLE is
      // blanked before the text leaves the server.
      return "SELECT left(regexp_replace(s.query, '(password\\s+)''([^'']|'''')*''', "
             "'\\1''[redacted]''', 'gi'), 400) AS statement, s.calls, "
             "round(s.total_exec_time::numeric, 1) AS total_ms, round(s.mean_exec_time::numeric, "
             "2) AS mean_ms, round(s.max_exec_time::numeric, 1) AS max_ms, s.rows, round(100.0 * "
             "s.shared_blks_hit / greatest(s.shared_blks_hit + s.shared_blks_read, 1), 1) AS "
             "cache_hit_pct FROM pg_stat_statements s WHERE s.dbid = (SELECT oid FROM pg_database "
             "WHERE datname = current_database()) ORDER BY s.total_exec_time DESC LIMIT 20";
    }
    // The comparison with 'idle' also drops rows whose state is NULL, since NULL <> 'idle' is not
    // true. 'idle in transaction' is a different value and stays in.
    if (area == "running") {
      return "SELECT pid, usename AS user_name, application_name, state, wait_event_type, "
             "wait_event, round(extract(epoch FROM now() - query_start)::numeric, 1) AS running_s, "
             "round(extract(epoch FROM now() - xact_start)::numeric, 1) AS transaction_s" +
             texts(withTexts, ", left(query, 400) AS statement") +
             " FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
             "pg_backend_pid() AND state <> 'idle' ORDER BY query_start LIMIT 50";
    }
    // pg_blocking_pids gives an array that unnest turns into one row per blocker, so a session
    // waiting on two others appears twice. A session that waits on nobody has an empty array and
    // disappears in the join.
    if (area == "locks") {
      return "SELECT w.pid AS waiting_pid, b.pid AS blocking_pid, w.wait_event_type, "
             "round(extract(epoch FROM now() - w.query_start)::numeric, 1) AS waiting_s, b.state "
             "AS blocking_state" +
             texts(withTexts,
                   ", left(w.query, 300) AS waiting_statement, left(b.query, 300) AS "
                   "blocking_statement") +
             " FROM pg_stat_activity w CROSS JOIN LATERAL unnest(pg_blocking_pids(w.pid)) AS "
             "k(pid) JOIN pg_stat_activity b ON b.pid = k.pid WHERE w.datname = "
             "current_database() ORDER BY waiting_s DESC LIMIT 50";
    }
    // Each row carries the statistics reset time as since, because zero scans mean little when
    // counting began recently.
    if (area == "unused_indexes") {
      return "SELECT s.schemaname, s.relname AS table_name, s.indexrelname AS index_name, "
             "s.idx_scan AS scans, pg_relation_size(s.indexrelid) AS index_bytes, (SELECT "
             "stats_reset FROM pg_stat_database WHERE datname = current_database()) AS since FROM "
             "pg_stat_user_indexes s JOIN pg_index i ON i.indexrelid = s.indexrelid WHERE "
             "s.idx_scan = 0 AND NOT i.indisunique AND NOT i.indisprimary ORDER BY index_bytes "
             "DESC LIMIT 50";
    }
    // greatest() ignores NULL in PostgreSQL, so a table handled only by autovacuum still gets a
    // date; it is NULL when neither kind of run took place. The dead share is of live plus dead
    // rows: 900 live and 100 dead give 10.0.
    if (area == "table_health") {
      return "SELECT schemaname, relname AS table_name, n_live_tup AS live_rows, n_dead_tup AS "
             "dead_rows, round(100.0 * n_dead_tup / greatest(n_live_tup + n_dead_tup, 1), 1) AS "
             "dead_pct, n_mod_since_analyze AS changed_since_analyze, greatest(last_analyze, "
             "last_autoanalyze) AS last_analyzed, greatest(last_vacuum, last_autovacuum) AS "
             "last_vacuumed FROM pg_stat_user_tables ORDER BY n_dead_tup DESC, "
             "n_mod_since_analyze DESC LIMIT 30";
    }
  }
  if (dialect == "mysql") {
    // The timers count picoseconds, so dividing by 1e9 gives milliseconds: 2,500,000,000 becomes
    // 2.5. The digest text has its constants replaced already, and withTexts does not change this
    // statement.
    if (area == "slow_statements") {
      return "SELECT LEFT(digest_text, 400) AS statement, count_star AS calls, "
             "ROUND(sum_timer_wait / 1e9, 1) AS total_ms, ROUND(avg_timer_wait / 1e9, 2) AS "
             "mean_ms, ROUND(max_timer_wait / 1e9, 1) AS max_ms, sum_rows_examined AS "
             "rows_examined, sum_rows_sent AS rows_sent, sum_no_index_used AS runs_without_index "
             "FROM performance_schema.events_statements_summary_by_digest WHERE schema_name = "
             "DATABASE() ORDER BY sum_timer_wait DESC LIMIT 20";
    }
    // Sleeping connections and background threads are left out, and so is the connection that runs
    // this statement.
    if (area == "running") {
      return "SELECT id AS id, user AS user, command AS command, time AS running_s, state AS "
             "state" +
             texts(withTexts, ", LEFT(info, 400) AS statement") +
             " FROM information_schema.processlist WHERE command NOT IN ('Sleep', 'Daemon', "
             "'Binlog Dump') AND id <> CONNECTION_ID() ORDER BY time DESC LIMIT 50";
    }
    // Reads performance_schema.data_lock_waits; where that fails, Toolbox::performance tries
    // mysqlLockFallback. Each pair of waiting and blocking transactions is one row.
    if (area == "locks") {
      return "SELECT r.trx_mysql_thread_id AS waiting_id, b.trx_mysql_thread_id AS blocking_id, "
             "TIMESTAMPDIFF(SECOND, r.trx_wait_started, NOW()) AS waiting_s, b.trx_state AS "
             "blocking_state" +
             texts(withTexts,
                   ", LEFT(r.trx_query, 300) AS waiting_statement, LEFT(b.trx_query, 300) AS "
                   "blocking_statement") +
             " FROM performance_schema.data_lock_waits w JOIN information_schema.innodb_trx r ON "
             "r.trx_id = w.requesting_engine_transaction_id JOIN information_schema.innodb_trx b "
             "ON b.trx_id = w.blocking_engine_transaction_id LIMIT 50";
    }
    // information_schema.statistics has a row per index column, so seq_in_index = 1 keeps a
    // three-column index from being listed three times. The join is there for non_unique, which
    // the usage view does not have.
    if (area == "unused_indexes") {
      return "SELECT u.object_name AS table_name, u.index_name AS index_name FROM "
             "performance_schema.table_io_waits_summary_by_index_usage u JOIN "
             "information_schema.statistics s ON s.table_schema = u.object_schema AND "
             "s.table_name = u.object_name AND s.index_name = u.index_name AND s.seq_in_index = 1 "
             "WHERE u.object_schema = DATABASE() AND u.index_name IS NOT NULL AND u.index_name <> "
             "'PRIMARY' AND u.count_star = 0 AND s.non_unique = 1 ORDER BY u.object_name, "
             "u.index_name LIMIT 50";
    }
    // The LEFT JOIN keeps tables without an InnoDB statistics row, with statistics_updated NULL.
    // free_pct compares free space with data plus indexes, so 25 MB free beside 100 MB gives 25.0,
    // and the value can pass 100.
    if (area == "table_health") {
      return "SELECT t.table_name AS table_name, t.engine AS engine, t.table_rows AS "
             "estimated_rows, t.data_length + t.index_length AS total_bytes, t.data_free AS "
             "free_bytes, ROUND(100 * t.data_free / GREATEST(t.data_length + t.index_length, 1), "
             "1) AS free_pct, s.last_update AS statistics_updated FROM information_schema.tables t "
             "LEFT JOIN mysql.innodb_table_stats s ON s.database_name = t.table_schema AND "
             "s.table_name = t.table_name WHERE t.table_schema = DATABASE() AND t.table_type = "
             "'BASE TABLE' ORDER BY t.data_free DESC LIMIT 30";
    }
  }
  if (dialect == "sqlserver") {
    // CROSS APPLY stays at either access level because the WHERE clause needs t.dbid; only the
    // text column is switched. Elapsed times are in microseconds, and dividing by 1000.0 rather
    // than 1000 keeps the fraction: 1,500 becomes 1.5 ms.
    if (area == "slow_statements") {
      // The text is the whole batch, literals included: only at the level that shows results.
      return "SELECT TOP 20 " + texts(withTexts, "LEFT(t.text, 400) AS statement, ") +
             "s.execution_count AS calls, "
             "CAST(s.total_elapsed_time / 1000.0 AS decimal(18, 1)) AS total_ms, "
             "CAST(s.total_elapsed_time / 1000.0 / s.execution_count AS decimal(18, 2)) AS "
             "mean_ms, CAST(s.max_elapsed_time / 1000.0 AS decimal(18, 1)) AS max_ms, "
             "s.total_rows AS rows, s.total_physical_reads + s.total_logical_reads AS reads FROM "
             "sys.dm_exec_query_stats s CROSS APPLY sys.dm_exec_sql_text(s.sql_handle) t WHERE "
             "t.dbid = DB_ID() ORDER BY s.total_elapsed_time DESC";
    }
    // The text column and the OUTER APPLY that supplies its alias t are switched by the same flag;
    // one without the other would leave t undefined or do needless work.
    if (area == "running") {
      return "SELECT TOP 50 r.session_id, s.login_name AS user_name, r.status, r.wait_type, "
             "DATEDIFF(SECOND, r.start_time, GETDATE()) AS running_s, s.open_transaction_count AS "
             "open_transactions" +
             texts(withTexts, ", LEFT(t.text, 400) AS statement") +
             " FROM sys.dm_exec_requests r JOIN sys.dm_exec_sessions s ON s.session_id = "
             "r.session_id" +
             texts(withTexts, " OUTER APPLY sys.dm_exec_sql_text(r.sql_handle) t") +
             " WHERE r.session_id <> @@SPID AND r.status NOT IN ('background', 'done') ORDER BY "
             "r.start_time";
    }
    // The blocker's own request is reached by LEFT JOIN and OUTER APPLY, so a blocker that is
    // running nothing keeps its row, with a NULL blocking_statement. The extra joins appear only
    // together with the text columns that use them.
    if (area == "locks") {
      return "SELECT TOP 50 r.session_id AS waiting_id, r.blocking_session_id AS blocking_id, "
             "r.wait_type AS wait, DATEDIFF(SECOND, r.start_time, GETDATE()) AS waiting_s, "
             "b.status AS blocking_state" +
             texts(withTexts,
                   ", LEFT(wt.text, 300) AS waiting_statement, LEFT(bt.text, 300) AS "
                   "blocking_statement") +
             " FROM sys.dm_exec_requests r JOIN sys.dm_exec_sessions b ON b.session_id = "
             "r.blocking_session_id" +
             texts(withTexts,
                   " OUTER APPLY sys.dm_exec_sql_text(r.sql_handle) wt LEFT JOIN "
                   "sys.dm_exec_requests br ON br.session_id = r.blocking_session_id OUTER APPLY "
                   "sys.dm_exec_sql_text(br.sql_handle) bt") +
             " WHERE r.blocking_session_id <> 0 ORDER BY waiting_s DESC";
    }
    // An index untouched since counting began may have no usage row at all, so the LEFT JOIN with
    // ISNULL counts it as zero. index_id > 1 leaves out heaps and clustered indexes, which hold
    // the table's data. Pages are 8,192 bytes.
    if (area == "unused_indexes") {
      return "SELECT TOP 50 sc.name AS schema_name, o.name AS table_name, i.name AS index_name, "
             "ISNULL(MAX(u.user_seeks + u.user_scans + u.user_lookups), 0) AS scans, "
             "SUM(a.used_pages) * 8192 AS index_bytes FROM sys.indexes i JOIN sys.objects o ON "
             "o.object_id = i.object_id JOIN sys.schemas sc ON sc.schema_id = o.schema_id LEFT "
             "JOIN sys.dm_db_index_usage_stats u ON u.database_id = DB_ID() AND u.object_id = "
             "i.object_id AND u.index_id = i.index_id JOIN sys.partitions p ON p.object_id = "
             "i.object_id AND p.index_id = i.index_id JOIN sys.allocation_units a ON "
             "(a.type IN (1, 3) AND a.container_id = p.hobt_id) OR (a.type = 2 AND "
             "a.container_id = p.partition_id) WHERE i.index_id > 1 AND i.is_unique = 0 AND "
             "i.is_primary_key = 0 AND ISNULL(u.user_seeks + u.user_scans + u.user_lookups, 0) = "
             "0 GROUP BY sc.name, o.name, i.name ORDER BY index_bytes DESC";
    }
    // Rows are summed for the heap or clustered index alone, since every nonclustered index would
    // add the table's rows again. Free space does count the pages of all the table's indexes.
    if (area == "table_health") {
      return "SELECT TOP 30 sc.name AS schema_name, o.name AS table_name, SUM(CASE WHEN "
             "p.index_id IN (0, 1) AND a.type IN (1, 3) THEN p.rows ELSE 0 END) AS "
             "estimated_rows, SUM(a.total_pages - a.used_pages) * 8192 AS free_bytes, "
             "o.modify_date AS last_modified FROM sys.objects o JOIN sys.schemas sc ON "
             "sc.schema_id = o.schema_id JOIN sys.partitions p ON p.object_id = o.object_id JOIN "
             "sys.allocation_units a ON (a.type IN (1, 3) AND a.container_id = p.hobt_id) OR "
             "(a.type = 2 AND a.container_id = p.partition_id) WHERE o.type = 'U' GROUP BY "
             "sc.name, o.name, o.modify_date ORDER BY free_bytes DESC";
    }
  }
  // Reached for any other dialect and for an area without a statement; performance answers such a
  // case with an empty result.
  return {};
}

// Each dialect returns the same seven columns in the order indexList reads them: schema, table,
// index, kind, comma-separated key columns in key order, unique, and a flag for indexes that must
// not be compared. The flag marks partial and expression indexes, because their column list does
// not tell what they can serve. The last return, for SQLite, also serves any dialect not named
// above it.
std::string indexesStatement(std::string_view dialect) {
  if (dialect == "mysql") {
    // A prefix length is kept in the column name, as in name(10), so a prefix index does not
    // compare equal to one on the full column. An expression part has a NULL column_name, which
    // sets the last flag for the whole index.
    return "SELECT table_schema, table_name, index_name, index_type, "
           "GROUP_CONCAT(CONCAT(column_name, IF(sub_part IS NULL, '', CONCAT('(', sub_part, "
           "')'))) ORDER BY seq_in_index SEPARATOR ','), MIN(non_unique) = 0, MAX(column_name IS "
           "NULL) FROM information_schema.statistics WHERE table_schema = DATABASE() GROUP BY "
           "table_schema, table_name, index_name, index_type ORDER BY 1, 2, 3";
  }
  if (dialect == "postgres") {
    // ord <= indnkeyatts keeps INCLUDE columns out of the list: they are stored in the index but
    // do not order it, so they cannot serve a lookup.
    return "SELECT n.nspname, t.relname, c.relname, a.amname, (SELECT string_agg(att.attname, "
           "',' ORDER BY k.ord) FROM unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, ord) "
           "JOIN pg_attribute att ON att.attrelid = i.indrelid AND att.attnum = k.attnum WHERE "
           "k.ord <= i.indnkeyatts), i.indisunique OR i.indisprimary, i.indexprs IS NOT NULL OR "
           "i.indpred IS NOT NULL FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid JOIN "
           "pg_class t ON t.oid = i.indrelid JOIN pg_namespace n ON n.oid = t.relnamespace JOIN "
           "pg_am a ON a.oid = c.relam WHERE n.nspname NOT IN ('pg_catalog', "
           "'information_schema', 'pg_toast') ORDER BY 1, 2, 3";
  }
  if (dialect == "sqlserver") {
    // key_ordinal > 0 leaves out included columns. Each name is preceded by a comma, and STUFF
    // removes the first one, so ",a,b" becomes "a,b". Heaps have no name and are filtered out.
    return "SELECT sc.name, o.name, i.name, CASE i.type WHEN 1 THEN 'clustered' WHEN 2 THEN "
           "'nonclustered' ELSE 'other' END, STUFF((SELECT ',' + c.name FROM sys.index_columns "
           "ic JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id "
           "WHERE ic.object_id = i.object_id AND ic.index_id = i.index_id AND ic.key_ordinal > 0 "
           "ORDER BY ic.key_ordinal FOR XML PATH('')), 1, 1, ''), i.is_unique, i.has_filter FROM "
           "sys.indexes i JOIN sys.objects o ON o.object_id = i.object_id JOIN sys.schemas sc ON "
           "sc.schema_id = o.schema_id WHERE i.name IS NOT NULL AND o.is_ms_shipped = 0 ORDER BY "
           "1, 2, 3";
  }
  return "SELECT 'main', m.name, l.name, 'btree', (SELECT group_concat(x.name, ',') FROM (SELECT "
         "name FROM pragma_index_info(l.name) ORDER BY seqno) x), l.\"unique\", l.partial OR "
         "EXISTS (SELECT 1 FROM pragma_index_info(l.name) e WHERE e.name IS NULL) FROM "
         "sqlite_schema m JOIN pragma_index_list(m.name) l WHERE m.type = 'table' ORDER BY 1, 2, "
         "3";
}

// Turns the rows of indexesStatement into index records, in row order. That order decides which
// covering index redundantRows reports first.
std::vector<index> indexList(const db::Response& rows) {
  std::vector<index> out;
  out.reserve(rows.Rows.size());
  for (const db::Row& row : rows.Rows) {
    index ix;
    ix.schema = rowText(row, 0);
    ix.table = rowText(row, 1);
    ix.name = rowText(row, 2);
    ix.kind = rowText(row, 3);
    const std::string columns = rowText(row, 4);
    ix.columns = splitAt(columns, ',');
    ix.unique = flag(rowText(row, 5));
    // An index with no column names would count as a prefix of every other index, so it is skipped
    // as well as the flagged ones.
    ix.skip = flag(rowText(row, 6)) || columns.empty();
    out.push_back(std::move(ix));
  }
  return out;
}

// Starts a result made here rather than read from the server, so it can go through
// performanceResult like any other. Rows added with addTextRow must have one cell per column, in
// this order.
db::Response textResult(const std::vector<std::string>& columns) {
  db::Response out;
  for (const std::string& name : columns) {
    db::Column c;
    c.Name = name;
    c.DatabaseType = "TEXT";
    out.Columns.push_back(std::move(c));
  }
  return out;
}

// Appends one row of text cells. The number of cells is not checked against the columns, so
// callers pass a list as long as the one given to textResult.
void addTextRow(db::Response& result, const std::vector<std::string>& cells) {
  db::Row row;
  row.reserve(cells.size());
  for (const std::string& text : cells) {
    db::Cell cell;
    cell.Data = text;
    cell.Bytes = static_cast<int32_t>(text.size());
    cell.Kind = db::Kind::Text;
    row.push_back(std::move(cell));
  }
  result.Rows.push_back(std::move(row));
}

// Reports each plain index whose columns are the leading columns of another index in its group. An
// index on (a) is covered by one on (a, b), while an index on (b) is not, because b does not lead
// there.
db::Response redundantRows(const std::vector<index>& indexes) {
  // Candidates share schema, table and kind: one list per such group, in list order.
  std::unordered_map<std::string, std::vector<size_t>> groups;
  // The zero bytes keep the parts apart, so schema "ab" with table "c" and schema "a" with table
  // "bc" get different keys. Kind belongs to the key because, for example, a hash index and a
  // btree do not serve the same lookups.
  const auto groupKey = [](const index& ix) {
    std::string key;
    key.reserve(ix.schema.size() + ix.table.size() + ix.kind.size() + 2);
    key.append(ix.schema).push_back('\0');
    key.append(ix.table).push_back('\0');
    key.append(ix.kind);
    return key;
  };
  for (size_t i = 0; i < indexes.size(); ++i) groups[groupKey(indexes[i])].push_back(i);

  db::Response out =
      textResult({"table_name", "index_name", "columns", "covered_by", "covered_by_columns"});
  for (const index& a : indexes) {
    // A unique index enforces a rule and is not offered for removal, but it remains in its group
    // and may cover others.
    if (a.unique || a.skip) continue;
    for (const size_t j : groups[groupKey(a)]) {
      const index& b = indexes[j];
      // Names are unique within a table, so an equal name means the index itself. The size test
      // must come before std::equal, which would otherwise read past the end of b's shorter list.
      if (b.name == a.name || b.skip || b.columns.size() < a.columns.size()) continue;
      if (!std::equal(a.columns.begin(), a.columns.end(), b.columns.begin())) continue;
      // Of two equal non-unique indexes only the later-named one is the redundant one.
      if (b.columns.size() == a.columns.size() && !b.unique && !(a.name > b.name)) continue;
      // Without the name rule just above, two equal indexes would each be reported as covered by
      // the other, and following both rows would remove both. With ix_1 and ix_2 both on (a), only
      // ix_2 gets a row. A unique twin covers a plain index whatever the names are.
      addTextRow(out, {a.table, a.name, fmt::format("{}", fmt::join(a.columns, ", ")), b.name,
                       fmt::format("{}", fmt::join(b.columns, ", "))});
      // One covering index is enough, so each redundant index gives a single row.
      break;
    }
  }
  return out;
}

// Lists the foreign keys whose columns no index of the same table starts with. Index kind is not
// compared here, and unique indexes count as cover.
db::Response uncoveredKeyRows(const std::vector<index>& indexes, const db::Response& keys) {
  std::unordered_map<std::string, std::vector<size_t>> byTable;
  for (size_t i = 0; i < indexes.size(); ++i) {
    // A partial index lacks some rows and an expression index is not on the plain column, so
    // neither is counted as cover for a key.
    if (indexes[i].skip) continue;
    byTable[indexes[i].schema + '\0' + indexes[i].table].push_back(i);
  }
  db::Response out = textResult({"table_name", "finding", "columns", "detail"});
  std::vector<std::string> lead;
  for (const db::Row& row : keys.Rows) {
    const std::string schema = rowText(row, 0);
    const std::string table = rowText(row, 1);
    std::vector<std::string> columns = splitAt(rowText(row, 4), ',');
    // Order inside the lead does not matter for an equality match on all the key's columns, so
    // both sides are compared sorted. For a key (a, b), an index on (b, a, c) covers it, while (a,
    // c, b) does not because its first two columns are a and c. The unsorted list is kept for
    // display.
    std::vector<std::string> sorted = columns;
    std::sort(sorted.begin(), sorted.end());
    bool covered = false;
    const auto found = byTable.find(schema + '\0' + table);
    if (found != byTable.end()) {
      for (const size_t i : found->second) {
        const index& ix = indexes[i];
        // Also keeps the iterator arithmetic below within the index's column list.
        if (ix.columns.size() < sorted.size()) continue;
        lead.assign(ix.columns.begin(),
                    ix.columns.begin() + static_cast<std::ptrdiff_t>(sorted.size()));
        std::sort(lead.begin(), lead.end());
        if (lead == sorted) {
          covered = true;
          break;
        }
      }
    }
    if (covered) continue;
    // Shows the key's columns in declared order and what they refer to, as in "customer_id ->
    // customers". The detail cell is empty here; only full scan rows fill it.
    addTextRow(out, {table, "foreign key without an index",
                     fmt::format("{} -> {}", fmt::join(columns, ", "), rowText(row, 3)), ""});
  }
  return out;
}

// Entry point of the tool. Refusals that can be decided without the area's own statement come
// first, then the statement runs, then the MySQL fallbacks. An area outside kPerformanceAreas is
// answered with the list of valid ones, so the model can correct its call.
Json Toolbox::performance(const Context& ctx, std::string_view area, Step& step) {
  step.Input = std::string(area);
  if (std::find(std::begin(kPerformanceAreas), std::end(kPerformanceAreas), area) ==
      std::end(kPerformanceAreas)) {
    return failed(step, fmt::format("area must be one of {}", fmt::join(kPerformanceAreas, ", ")));
  }
  const std::string dialect = w->Dialect();
  // Both index areas work from the catalog and not from usage counters, so they must branch off
  // before SQLite and a disabled performance_schema are refused below.
  if (area == "missing_indexes") return missingIndexes(ctx, dialect, step);
  if (area == "redundant_indexes") return redundantIndexes(ctx, dialect, step);
  if (dialect == "sqlite" && area != "table_health") return failed(step, kSQLiteNone);
  // With the schema off its tables hold no data, and the answer would read as if there were no
  // slow statements or unused indexes. The other MySQL areas are not stopped here.
  if (dialect == "mysql" && (area == "slow_statements" || area == "unused_indexes") &&
      !performanceSchema(ctx)) {
    return failed(step, kPerformanceSchemaOff);
  }
  // Decided once and handed to both the main statement and the lock fallback, so the two agree on
  // whether statement text is read.
  const bool withTexts = access >= kAccessResults;
  std::string sql = areaStatement(area, dialect, withTexts);
  // sqlite_stat1 exists only after ANALYZE has run, and SQLite rejects a statement that names a
  // missing table. Its presence is therefore looked up first, and the constant 0 stands in for
  // analyzed when it is absent. The two page counts describe the whole file, so they repeat on
  // each row.
  if (dialect == "sqlite") {
    const db::Response stat =
        read(*w, ctx, "SELECT 1 FROM sqlite_schema WHERE name = 'sqlite_stat1'");
    const std::string analyzed =
        !stat.Rows.empty() ? "EXISTS (SELECT 1 FROM sqlite_stat1 s WHERE s.tbl = m.name)" : "0";
    sql = "SELECT m.name AS table_name, " + analyzed +
          " AS analyzed, (SELECT count(*) FROM pragma_index_list(m.name)) AS indexes, (SELECT "
          "freelist_count FROM pragma_freelist_count) AS free_pages_in_file, (SELECT page_count "
          "FROM pragma_page_count) AS pages_in_file FROM sqlite_schema m WHERE m.type = 'table' "
          "AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY m.name LIMIT 100";
  }
  // A valid area with no statement for this dialect is answered as nothing found, not as a
  // failure.
  if (sql.empty()) return performanceResult(area, "", step, db::Response{});
  if (dialect == "postgres" && area == "slow_statements") {
    const db::Response installed =
        read(*w, ctx, "SELECT 1 FROM pg_extension WHERE extname = 'pg_stat_statements'");
    // Only a lookup that worked and found no row proves the extension absent. If the lookup itself
    // failed, the main statement runs anyway and its error is the one reported.
    if (installed.Error.empty() && installed.Rows.empty()) {
      return failed(step, kNoPgStatStatements);
    }
  }
  db::Response result = read(*w, ctx, sql);
  if (!result.Error.empty() && dialect == "mysql" && area == "locks") {
    db::Response older = read(*w, ctx, mysqlLockFallback(withTexts));
    // The older view's rows or error replace the first failure, unless the error says "Unknown
    // table". In that case this server does not have the older view, and the first error, about
    // data_lock_waits, is the more useful one to keep.
    if (older.Error.empty() || older.Error.find("Unknown table") == std::string::npos) {
      result = std::move(older);
    }
  }
  // The second attempt replaces the first result whatever its outcome, so if both fail the
  // reported error is that of the plain statement.
  if (!result.Error.empty() && dialect == "mysql" && area == "table_health") {
    result = read(*w, ctx, std::string(kMySQLHealthPlain));
  }
  // Checked after both fallbacks, so a first attempt that failed but was replaced by a good one
  // does not fail the call.
  if (!result.Error.empty()) return failed(step, privilegeHint(result.Error));
  return performanceResult(area, areaNote(area, dialect), step, std::move(result));
}

// Asks the server for the setting itself. A failed read counts as off, so callers report missing
// statistics instead of running statements that depend on them.
bool Toolbox::performanceSchema(const Context& ctx) {
  const db::Response r = read(*w, ctx, "SELECT @@performance_schema");
  return r.Error.empty() && cellText(0, 0, r) == "1";
}

// Shared last step of every successful area: filters, builds the JSON for the model and fills the
// step from the same rows. Takes the result by value because it removes rows and then moves what
// remains into the step.
Json Toolbox::performanceResult(std::string_view area, std::string_view note, Step& step,
                                db::Response result) {
  // Must come first: the JSON rows, the row count in the summary and the result kept in the step
  // are all taken from the filtered rows, so none of them shows a denied table.
  result = withoutDenied(std::move(result));
  Json columns = Json::array();
  for (const db::Column& c : result.Columns) columns.push_back(c.Name);
  Json rows = Json::array();
  for (size_t r = 0; r < result.Rows.size(); ++r) {
    Json row = Json::array();
    for (size_t c = 0; c < result.Columns.size(); ++c) row.push_back(cellText(r, c, result));
    rows.push_back(std::move(row));
  }
  // Members in name order.
  Json out = Json::object();
  out["area"] = area;
  out["columns"] = std::move(columns);
  out["note"] = note;
  out["rows"] = std::move(rows);
  // Slow statements lose their text below the results level on SQL Server alone; the other
  // dialects' statements for that area include it at either level.
  const bool batchTexts = area == "slow_statements" && w != nullptr && w->Dialect() == "sqlserver";
  if (access < kAccessResults && (area == "running" || area == "locks" || batchTexts)) {
    out["statement_text"] = kWithheld;
  }
  // Tested after filtering, so an answer whose rows were all denied looks the same as one that had
  // none.
  if (result.Rows.empty()) out["status"] = "nothing found";
  std::string label(area);
  std::replace(label.begin(), label.end(), '_', ' ');
  step.OK = true;
  step.Summary = fmt::format("{}, {} rows", label, result.Rows.size());
  // The result is moved away here, so anything that reads its rows or columns has to come before
  // this line.
  step.Result = std::make_shared<db::Response>(std::move(result));
  return out;
}

// Loads the index list for both index areas, capped at kIndexRows. A read error becomes a failed
// Result, so callers test that and do not mistake it for a database without indexes.
Result<std::vector<index>> Toolbox::indexes(const Context& ctx, std::string_view dialect) {
  const db::Response r = read(*w, ctx, indexesStatement(dialect), kIndexRows);
  if (!r.Error.empty()) return Fail(r.Error);
  return indexList(r);
}

Json Toolbox::redundantIndexes(const Context& ctx, std::string_view dialect, Step& step) {
  Result<std::vector<index>> list = indexes(ctx, dialect);
  if (!list) return failed(step, list.error().message());
  return performanceResult("redundant_indexes", kRedundantNote, step, redundantRows(*list));
}

// Joins two kinds of finding in one table: foreign keys without an index, worked out here, and
// tables read mostly by full scans, counted by the server. The keys and the index list are
// required, while the scan counts are optional and their absence is explained in the note.
Json Toolbox::missingIndexes(const Context& ctx, std::string_view dialect, Step& step) {
  Result<std::vector<index>> list = indexes(ctx, dialect);
  if (!list) return failed(step, list.error().message());
  const db::Response keys = db::DeclaredForeignKeys(*w, ctx);
  if (!keys.Error.empty()) return failed(step, keys.Error);
  db::Response result = uncoveredKeyRows(*list, keys);

  std::string note(kMissingNote);
  // Collects the reason the scan counts could not be read. It ends up in the note, not in failed,
  // so the foreign key findings are still delivered.
  std::string statsError;
  const std::string sql = fullScanStatement(dialect);
  // Runs before the statement is tried, so a disabled schema is named as the reason instead of
  // yielding no scan rows without a word.
  if (dialect == "mysql" && !performanceSchema(ctx)) {
    statsError = "performance_schema is off";
  } else if (sql.empty()) {
    note += " SQLite records no scan statistics; use explain on the slow query.";
  } else {
    if (dialect == "mysql") {
      note +=
          " Full scans count rows read without an index since the server started "
          "(performance_schema must be ON).";
    } else if (dialect == "postgres") {
      note += " Full scans count since statistics were reset; small tables are left out.";
    } else {
      note +=
          " Full scans count since the server restarted or the statistics were cleared; small "
          "tables are left out.";
    }
    const db::Response scans = read(*w, ctx, sql);
    statsError = scans.Error;
    // The error test in the loop condition means no row of a failed read is used. Cell numbers
    // below follow the column order of fullScanStatement for each dialect.
    for (size_t r = 0; statsError.empty() && r < scans.Rows.size(); ++r) {
      const auto cell = [&](size_t c) { return cellText(r, c, scans); };
      std::string detail;
      if (dialect == "postgres") {
        detail = fmt::format("{} full scans read {} rows; {} index scans; {} live rows", cell(1),
                             cell(2), cell(3), cell(4));
      } else if (dialect == "sqlserver") {
        detail = fmt::format("{} full scans; {} index seeks or lookups; about {} live rows",
                             cell(1), cell(2), cell(3));
      } else {
        detail = fmt::format("{} rows read by full scans", cell(1));
      }
      // Fills the four columns that uncoveredKeyRows set up. The columns cell is empty because the
      // counters show that a table is scanned but not which column an index should lead with.
      addTextRow(result, {cell(0), "read mostly by full scans", "", detail});
    }
  }
  if (!statsError.empty()) {
    note += " Scan statistics are unavailable: " + privilegeHint(statsError);
  }
  note += kConfirmNote;
  return performanceResult("missing_indexes", note, step, std::move(result));
}

// Drops whole rows, not single cells, when the table they name or a table mentioned in their
// statement text is denied. Columns are found by alias, so a result without any of these names
// passes unchanged.
db::Response Toolbox::withoutDenied(db::Response result) {
  // With no deny rules there is nothing to compare, and the catalog read below is avoided.
  if (privacy.Deny.empty()) return result;
  // -1 means the result has no such column; locks and running, for example, have statement text at
  // most and no table_name.
  int schemaColumn = -1, tableColumn = -1;
  std::vector<size_t> statementColumns;
  for (size_t c = 0; c < result.Columns.size(); ++c) {
    const std::string& name = result.Columns[c].Name;
    if (name == "schemaname" || name == "schema_name") schemaColumn = static_cast<int>(c);
    if (name == "table_name") tableColumn = static_cast<int>(c);
    if (name == "statement" || name == "waiting_statement" || name == "blocking_statement") {
      statementColumns.push_back(c);
    }
  }
  // The catalog is read on a context of its own: a cancelled turn still filters what it sends.
  const TableSet known = catalogTables(Context::Background()).second;
  // The scan of statement text gets the dialect as well as the known tables.
  const std::string dialect = w->Dialect();
  std::vector<db::Row> kept;
  kept.reserve(result.Rows.size());
  for (size_t r = 0; r < result.Rows.size(); ++r) {
    bool drop = false;
    if (tableColumn >= 0) {
      const std::string schema =
          schemaColumn >= 0 ? cellText(r, static_cast<size_t>(schemaColumn), result) : "";
      // A result without a schema column, such as those built by redundantRows and
      // uncoveredKeyRows, is checked with an empty schema name.
      drop = privacy.denied(schema, cellText(r, static_cast<size_t>(tableColumn), result));
    }
    // Stops at the first denied mention, and is not entered when the table check has already
    // dropped the row.
    for (size_t i = 0; !drop && i < statementColumns.size(); ++i) {
      drop = !privacy.scan(cellText(r, statementColumns[i], result), known, dialect).denied.empty();
    }
    // The row is moved only after all checks, since cellText reads it from result by the same
    // index. The kept rows stay in the order the server or the index comparison gave them.
    if (!drop) kept.push_back(std::move(result.Rows[r]));
  }
  result.Rows = std::move(kept);
  return result;
}

}  // namespace vantel::agent
