// The splitter against the real servers: a script cut by SplitScript and sent one statement a
// call (libpq, MariaDB Connector/C) leaves the state psql or mariadb leave after the whole
// script.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <mysql.h>

#include <memory>
#include <random>
#include <string>

#include "dbclient/sql/script_split.h"
#include "engine_cli.h"
#include "pg_exec_one.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

// A random number below 1000000000 follows the prefix, so runs that share a server are unlikely to
// collide on a name. The result goes into SQL unquoted, so the prefix must be a plain lower-case
// identifier.
std::string UniqueName(const char* prefix) {
  std::random_device rd;
  return std::string(prefix) + std::to_string(rd() % 1000000000u);
}

// ---------------------------------------------------------------------------------- PostgreSQL

const char kPostgresScript[] = R"sql(
CREATE TABLE items (id int PRIMARY KEY, name text);
CREATE FUNCTION add_two(a int) RETURNS int LANGUAGE sql
BEGIN ATOMIC
  SELECT a + 1;
  SELECT a + 2;
END;
CREATE FUNCTION note(t text) RETURNS text AS $body$
BEGIN
  RETURN t || ';' || 'x';
END;
$body$ LANGUAGE plpgsql;
INSERT INTO items VALUES (1, note('a')), (2, 'semi;colon');
INSERT INTO items VALUES (3, add_two(1)::text);
/* comment ; here /* nested ; */ */ INSERT INTO items VALUES (4, $q$ $$ ; $q$);
CREATE TABLE log (v text);
DO $$ BEGIN INSERT INTO log VALUES ('did; it'); END $$;
INSERT INTO log VALUES (E'it\'s; escaped');
CREATE FUNCTION sign_word(n int) RETURNS text LANGUAGE sql
BEGIN ATOMIC
  SELECT CASE WHEN n > 0 THEN 'pos;itive' ELSE 'non' END;
END;
INSERT INTO log VALUES (sign_word(3)), (sign_word(-3));
)sql";

using PG = std::unique_ptr<PGconn, decltype(&PQfinish)>;

// A failed connection is recorded as a test failure and the handle is still returned, because
// libpq keeps the error text in it and PQfinish has to free it either way.
PG Connect(const std::string& url, const std::string& schema) {
  PG conn(PQconnectdb(url.c_str()), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    ADD_FAILURE() << PQerrorMessage(conn.get());
    return conn;
  }
  // The script's names carry no schema, so search_path decides which copy of the tables this
  // connection creates and reads. The result of PQexec belongs to the caller, hence the PQclear.
  PQclear(PQexec(conn.get(), ("SET search_path TO " + schema).c_str()));
  return conn;
}

// Flattens a result to one line: the query and a colon, a space before each value, a semicolon
// after each row. The add_two query in PostgresState gives " 7 q;x pos;itive;". A failed query
// becomes " error " and the message, which the test looks for later.
std::string Rows(PGconn* conn, const char* sql) {
  PGresult* r = PQexec(conn, sql);
  std::string out = std::string(sql) + ":";
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    out += " error " + std::string(PQresultErrorMessage(r));
  } else {
    for (int i = 0; i < PQntuples(r); ++i) {
      for (int j = 0; j < PQnfields(r); ++j) {
        out += " ";
        out += PQgetisnull(r, i, j) ? "NULL" : PQgetvalue(r, i, j);
      }
      out += ";";
    }
  }
  PQclear(r);
  return out + "\n";
}

// Calling the three functions compares what their bodies do, not just that they exist: add_two(5)
// is 7 only if both SELECTs of its atomic body arrived, since the last one gives the result.
std::string PostgresState(PGconn* conn) {
  return Rows(conn, "SELECT id, name FROM items ORDER BY id") +
         Rows(conn, "SELECT v FROM log ORDER BY v") +
         Rows(conn, "SELECT add_two(5), note('q'), sign_word(1)");
}

TEST(SplitAgreesWithPostgres, StatementByStatementLeavesPsqlsState) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  testing::TempDir dir;
  const std::string whole = UniqueName("split_whole_");
  const std::string split = UniqueName("split_parts_");
  // Opened directly and not through Connect, because the schemas that search_path would name don't
  // exist yet.
  PG admin(PQconnectdb(url.c_str()), &PQfinish);
  ASSERT_EQ(PQstatus(admin.get()), CONNECTION_OK) << PQerrorMessage(admin.get());
  // Keeps the server from sending a notice about the objects that DROP SCHEMA ... CASCADE takes
  // along.
  ASSERT_EQ(ExecOne(admin.get(), "SET client_min_messages = warning"), "");
  ASSERT_EQ(ExecOne(admin.get(), "CREATE SCHEMA " + whole), "");
  ASSERT_EQ(ExecOne(admin.get(), "CREATE SCHEMA " + split), "");

  // -X skips the user's psqlrc, and ON_ERROR_STOP makes a failing statement show in the exit
  // status. PGOPTIONS sets the search path from outside, so psql reads exactly the text that
  // SplitScript gets.
  auto cli = testing::RunCli({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", url}, kPostgresScript,
                             {"PGOPTIONS=-c search_path=" + whole}, dir.path());
  EXPECT_EQ(cli.status, 0) << cli.output;

  auto statements = SplitScript(kPostgresScript, "postgres", 0, 0);
  ASSERT_TRUE(statements) << statements.error().message();
  // Semicolons inside the two atomic bodies, the dollar quotes, the strings and the nested comment
  // must not add to the count.
  EXPECT_EQ(statements->size(), 11u);
  {
    PG conn = Connect(url, split);
    for (const auto& s : *statements) EXPECT_EQ(ExecOne(conn.get(), s.SQL), "") << s.SQL;
    PG shell = Connect(url, whole);
    const std::string state = PostgresState(conn.get());
    EXPECT_EQ(PostgresState(shell.get()), state);
    // Two sides that fail with the same message would compare equal, so the shared text must also
    // be free of errors.
    EXPECT_EQ(state.find("error"), std::string::npos) << state;
  }
  for (const auto& schema : {whole, split}) {
    EXPECT_EQ(ExecOne(admin.get(), "DROP SCHEMA " + schema + " CASCADE"), "");
  }
}

// ------------------------------------------------------------------------------------ MariaDB

const char kMariaDBScript[] = R"sql(
CREATE TABLE items (id INT PRIMARY KEY, name TEXT);
DELIMITER //
CREATE PROCEDURE fill(IN n INT)
BEGIN
  INSERT INTO items VALUES (n, 'a;b');
  INSERT INTO items VALUES (n + 1, "c;d");
END//
DELIMITER ;
CALL fill(1);
INSERT INTO items VALUES (10, 'x'); # comment ; here
-- another ; comment
INSERT INTO items VALUES (11, 'it\'s;');
INSERT INTO items VALUES (12, 1--1);
CREATE TABLE audit (id INT);
DELIMITER $$
CREATE TRIGGER items_ai AFTER INSERT ON items FOR EACH ROW
BEGIN
  IF NEW.id > 100 THEN
    INSERT INTO audit VALUES (NEW.id);
  END IF;
END$$
DELIMITER ;
INSERT INTO items VALUES (101, 'audited'), (13, 'not');
)sql";

using testing::MariaURL;
using testing::ParseMariaURL;

using My = std::unique_ptr<MYSQL, decltype(&mysql_close)>;

// An empty database name becomes a null pointer, which connects without a default database.
// CLIENT_MULTI_RESULTS is needed for CALL, whose reply can hold several results. The handle is
// returned even after a failure, as in Connect.
My MariaConnect(const MariaURL& u, const std::string& database) {
  My conn(mysql_init(nullptr), &mysql_close);
  // No CLIENT_MULTI_STATEMENTS: a call that holds more than one statement fails.
  if (!mysql_real_connect(conn.get(), u.host.c_str(), u.user.c_str(), u.password.c_str(),
                          database.empty() ? nullptr : database.c_str(), u.port, nullptr,
                          CLIENT_MULTI_RESULTS)) {
    ADD_FAILURE() << mysql_error(conn.get());
  }
  return conn;
}

// Returns an empty string on success, else the server's message. The loop reads every result,
// because the connection refuses the next query while one is pending, and a CALL ends with a
// status result of its own.
std::string MariaExec(MYSQL* conn, const std::string& sql) {
  if (mysql_real_query(conn, sql.data(), sql.size()) != 0) return mysql_error(conn);
  do {
    MYSQL_RES* r = mysql_store_result(conn);
    if (r) mysql_free_result(r);
  } while (mysql_next_result(conn) == 0);
  // mysql_next_result stops the loop both when nothing is left and when a later result failed; the
  // error number tells the two apart.
  return mysql_errno(conn) == 0 ? "" : mysql_error(conn);
}

std::string MariaRows(MYSQL* conn, const char* sql) {
  std::string out = std::string(sql) + ":";
  if (mysql_query(conn, sql) != 0) return out + " error " + mysql_error(conn) + "\n";
  MYSQL_RES* r = mysql_store_result(conn);
  while (MYSQL_ROW row = mysql_fetch_row(r)) {
    for (unsigned j = 0; j < mysql_num_fields(r); ++j) {
      out += " ";
      out += row[j] ? row[j] : "NULL";
    }
    out += ";";
  }
  mysql_free_result(r);
  return out + "\n";
}

TEST(SplitAgreesWithMariaDB, StatementByStatementLeavesTheClientsState) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
  testing::TempDir dir;
  const MariaURL u = ParseMariaURL(url);
  const std::string whole = UniqueName("split_whole_");
  const std::string split = UniqueName("split_parts_");
  My admin = MariaConnect(u, u.database);
  ASSERT_EQ(MariaExec(admin.get(), "CREATE DATABASE " + whole), "");
  ASSERT_EQ(MariaExec(admin.get(), "CREATE DATABASE " + split), "");

  // The client accepts --no-defaults only as its first option. The password goes through the
  // environment, which keeps it off the command line.
  auto cli = testing::RunCli({"mariadb", "--no-defaults", "--batch", "--host=" + u.host,
                              "--port=" + std::to_string(u.port), "--user=" + u.user, whole},
                             kMariaDBScript, {"MYSQL_PWD=" + u.password}, dir.path());
  EXPECT_EQ(cli.status, 0) << cli.output;

  auto statements = SplitScript(kMariaDBScript, "mysql", 0, 0);
  ASSERT_TRUE(statements) << statements.error().message();
  // Stops the test here on a wrong count, as the next line indexes the list. The four DELIMITER
  // lines steer the splitter and are not statements.
  ASSERT_EQ(statements->size(), 9u);
  EXPECT_EQ((*statements)[1].Label, "CREATE PROCEDURE");
  {
    My conn = MariaConnect(u, split);
    for (const auto& s : *statements) EXPECT_EQ(MariaExec(conn.get(), s.SQL), "") << s.SQL;
    My shell = MariaConnect(u, whole);
    // Row 12 reads 2, because 1--1 subtracts minus one here; taking the dashes for a comment would
    // cut that INSERT short.
    const char* items = "SELECT id, name FROM items ORDER BY id";
    // Filtering by DATABASE() keeps the differing database names out of the text, so both sides
    // can match.
    const char* routines =
        "SELECT ROUTINE_NAME, ROUTINE_TYPE FROM information_schema.ROUTINES WHERE "
        "ROUTINE_SCHEMA = DATABASE()";
    const char* audit = "SELECT id FROM audit ORDER BY id";
    const std::string state = MariaRows(conn.get(), items) + MariaRows(conn.get(), routines) +
                              MariaRows(conn.get(), audit);
    EXPECT_EQ(MariaRows(shell.get(), items) + MariaRows(shell.get(), routines) +
                  MariaRows(shell.get(), audit),
              state);
    // Only an audit row can print as " 101;", since the items row goes on with its name. It shows
    // that the trigger body arrived whole and fired.
    EXPECT_NE(state.find(" 101;"), std::string::npos) << state;
    EXPECT_EQ(state.find("error"), std::string::npos) << state;
  }
  for (const auto& db : {whole, split})
    EXPECT_EQ(MariaExec(admin.get(), "DROP DATABASE " + db), "");
}

}  // namespace
}  // namespace vantel::db
