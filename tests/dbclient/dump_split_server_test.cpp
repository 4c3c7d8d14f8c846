// Dump files made by the servers' own dump tools, cut by the splitter: there are as many pieces
// as statements the engine's client sends when it restores the file, and sending each piece
// alone rebuilds what the client's restore builds (the dump tools compare the two).
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <mysql.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dbclient/sql/script_split.h"
#include "dbclient/sql/statement_check.h"
#include "engine_cli.h"
#include "pg_exec_one.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

// Lower-case prefixes and digits form a plain identifier, so the name can be put into CREATE
// DATABASE unquoted and still match the name in the connection URL. The random part, below
// 1000000000, keeps runs that share a server apart.
std::string UniqueName(const char* prefix) {
  std::random_device rd;
  return std::string(prefix) + std::to_string(rd() % 1000000000u);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t Count(const std::string& text, std::string_view what) {
  size_t n = 0;
  // The search goes on one byte after each match, so overlapping matches would count too: "aa"
  // occurs twice in "aaa". The banner searched for below can't overlap itself in a log of separate
  // lines.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The text without the lines that start with one of `prefixes` (comments, random keys).
std::string WithoutLines(const std::string& text,
                         std::initializer_list<std::string_view> prefixes) {
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    bool drop = false;
    for (auto p : prefixes) drop = drop || line.starts_with(p);
    // getline removes the line feed and this puts it back, also after a last line that had none,
    // so both texts of a comparison are normalized alike.
    if (!drop) out += line + "\n";
  }
  return out;
}

// The pieces of a dump that are SQL (client meta-command lines aside), each as sent alone.
struct Pieces {
  // Both keep the order of the dump. That matters for sql, as a view or trigger needs its table to
  // exist already.
  std::vector<std::string> sql, meta;
};

Pieces Cut(const std::string& dump, std::string_view dialect) {
  Pieces out;
  auto split = splitStatements(dump, dialect);
  EXPECT_TRUE(split) << split.error().message();
  // EXPECT does not stop the function, so the result must be tested again before it is used.
  if (!split) return out;
  EXPECT_FALSE(split->lexError) << split->lexError->message();
  // A span is a half-open byte range in the dump: start is its first byte and end is one past its
  // last.
  for (const span& s : split->spans) {
    std::string text = dump.substr(s.start, s.end - s.start);
    (text.starts_with('\\') ? out.meta : out.sql).push_back(std::move(text));
  }
  return out;
}

// ---------------------------------------------------------------------------------- PostgreSQL

const char kPostgresSchema[] = R"sql(
CREATE TABLE items (id int PRIMARY KEY, name text, price numeric(10,2));
COMMENT ON TABLE items IS 'prices; in cents; never negative';
CREATE FUNCTION stamp() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  NEW.name := NEW.name || ';';
  RETURN NEW;
END $$;
CREATE FUNCTION twice(a int) RETURNS int LANGUAGE plpgsql AS $body$
BEGIN
  RETURN a * 2; -- a comment; with a semicolon
END;
$body$;
CREATE TRIGGER items_stamp BEFORE INSERT ON items FOR EACH ROW EXECUTE FUNCTION stamp();
CREATE VIEW cheap AS SELECT id, name || ';' AS label FROM items WHERE price < 10;
INSERT INTO items VALUES (1, 'pen', 2.5), (2, 'it''s; a book', 12);
)sql";

// Keeps the URL up to its last slash and puts the new name after it, so an ending of "/main" with
// db "x" becomes "/x". Anything after the old name, such as connection options, is dropped with
// it.
std::string WithDatabase(const std::string& url, const std::string& db) {
  return url.substr(0, url.rfind('/') + 1) + db;
}

TEST(DumpSplitPostgres, PiecesArePsqlsStatementsAndRebuildTheSameDatabase) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  testing::TempDir dir;
  // Three databases: source is built from the schema and dumped, whole is restored from that dump
  // by psql, and parts is filled piece by piece. The test ends by comparing the dumps of whole and
  // parts.
  const std::string source = UniqueName("dump_src_"), whole = UniqueName("dump_whole_"),
                    parts = UniqueName("dump_parts_");
  std::unique_ptr<PGconn, decltype(&PQfinish)> admin(PQconnectdb(url.c_str()), &PQfinish);
  ASSERT_EQ(PQstatus(admin.get()), CONNECTION_OK) << PQerrorMessage(admin.get());
  for (const auto& db : {source, whole, parts})
    ASSERT_EQ(ExecOne(admin.get(), "CREATE DATABASE " + db), "");
  // -X ignores the user's psql startup file, and ON_ERROR_STOP makes psql exit with a status other
  // than zero at the first failed statement. Without it, the status check below would pass over
  // SQL errors.
  auto cli =
      testing::RunCli({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", WithDatabase(url, source)},
                      kPostgresSchema, {}, dir.path());
  ASSERT_EQ(cli.status, 0) << cli.output;

  auto dump = [&](const std::string& db, std::vector<std::string> flags) {
    std::vector<std::string> argv = {"pg_dump", "--no-owner"};
    argv.insert(argv.end(), flags.begin(), flags.end());
    argv.push_back(WithDatabase(url, db));
    auto run = testing::RunCli(argv, "", {}, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
  };
  // By default pg_dump writes rows as COPY blocks, whose data lines are not SQL and can't be sent
  // as statements. With --inserts each row is a statement of its own.
  const std::string file = dump(source, {"--inserts"});
  ASSERT_NE(file.find("\\restrict "), std::string::npos) << "the dump tool writes no \\restrict";

  const auto log = dir / "psql.log";
  auto restore = testing::RunCli(
      {"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-L", log.string(), WithDatabase(url, whole)},
      file, {}, dir.path());
  ASSERT_EQ(restore.status, 0) << restore.output;
  // With -L psql logs each query it sends under this banner, so the number of banners is the
  // number of statements psql saw in the file.
  const size_t sent = Count(ReadFile(log), "********* QUERY **********");

  Pieces pieces = Cut(file, "postgres");
  EXPECT_EQ(pieces.sql.size(), sent);
  // psql handles these two lines itself and sends nothing for them, which is why they are kept out
  // of the count above.
  ASSERT_EQ(pieces.meta.size(), 2u);
  EXPECT_TRUE(pieces.meta[0].starts_with("\\restrict ")) << pieces.meta[0];
  EXPECT_TRUE(pieces.meta[1].starts_with("\\unrestrict ")) << pieces.meta[1];
  {
    // One connection for all pieces, because the dump opens with SET statements whose effect lasts
    // for the session and which the later statements count on.
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(WithDatabase(url, parts).c_str()),
                                                      &PQfinish);
    for (const auto& sql : pieces.sql) EXPECT_EQ(ExecOne(conn.get(), sql), "") << sql;
  }
  // This dump has no flags, so the rows are compared in the COPY form.
  auto shown = [&](const std::string& db) {
    return WithoutLines(dump(db, {}), {"\\restrict", "\\unrestrict"});
  };
  const std::string rebuilt = shown(parts);
  EXPECT_EQ(shown(whole), rebuilt);
  // Two databases lacking the same object would still compare equal, so the comment with
  // semicolons and the view are looked for by name.
  EXPECT_NE(rebuilt.find("prices; in cents; never negative"), std::string::npos);
  EXPECT_NE(rebuilt.find("CREATE VIEW public.cheap"), std::string::npos) << rebuilt;

  // The current statement at the first SET is that SET alone, never glued to \restrict.
  const size_t set = file.find("SET statement_timeout");
  // Equal anchor and caret mean that nothing is selected, so the statement has to be found from
  // the position alone.
  auto at = SQLAtExecution(file, "postgres", static_cast<long>(set), static_cast<long>(set));
  ASSERT_TRUE(at) << at.error().message();
  EXPECT_EQ(at->sql, "SET statement_timeout = 0");
  // Run All refuses the script with the meta-command named, rather than sending it glued.
  auto script = SplitScript(file, "postgres", 0, 0);
  ASSERT_FALSE(script);
  EXPECT_NE(script.error().message().find("\\restrict is a psql command, not SQL"),
            std::string::npos)
      << script.error().message();
  // FORCE ends any session still open on the database, which would otherwise make the DROP fail.
  // The admin connection uses the database named in the URL, not one of these three.
  for (const auto& db : {source, whole, parts})
    EXPECT_EQ(ExecOne(admin.get(), "DROP DATABASE " + db + " WITH (FORCE)"), "");
}

// ------------------------------------------------------------------------------------ MariaDB

const char kMariaDBSchema[] = R"sql(
CREATE TABLE items (id INT PRIMARY KEY, name TEXT) COMMENT 'names; never empty';
CREATE TABLE audit (id INT, note VARCHAR(40));
DELIMITER ;;
CREATE PROCEDURE fill(IN n INT)
BEGIN
  INSERT INTO items VALUES (n, 'a;b');
  INSERT INTO items VALUES (n + 1, "c;d");
END;;
CREATE TRIGGER items_ai AFTER INSERT ON items FOR EACH ROW
BEGIN
  IF NEW.id > 1 THEN
    INSERT INTO audit VALUES (NEW.id, 'added; twice');
  END IF;
END;;
DELIMITER ;
CREATE VIEW labels AS SELECT id, CONCAT(name, ';') AS label FROM items;
CALL fill(1);
)sql";

using testing::MariaURL;
using testing::ParseMariaURL;

// The client tools accept --no-defaults only as the first option. It keeps option files on the
// machine from changing the dump or the restore. The password is left out here and goes through
// the environment instead.
std::vector<std::string> MariaArgs(const MariaURL& u, const char* tool) {
  return {tool, "--no-defaults", "--host=" + u.host, "--port=" + std::to_string(u.port),
          "--user=" + u.user};
}

std::string MariaExec(MYSQL* conn, const std::string& sql) {
  // The length is passed along, so the text goes to the server as it is, and semicolons inside a
  // procedure body need no DELIMITER.
  if (mysql_real_query(conn, sql.data(), sql.size()) != 0) return mysql_error(conn);
  do {
    // Each result has to be fetched and freed before the connection takes another statement. A
    // null result is normal for statements without rows, such as INSERT.
    MYSQL_RES* r = mysql_store_result(conn);
    if (r) mysql_free_result(r);
  } while (mysql_next_result(conn) == 0);
  // mysql_next_result gives -1 when there are no more results and a positive number on an error.
  // Both end the loop, so only the error number tells them apart.
  return mysql_errno(conn) == 0 ? "" : mysql_error(conn);
}

TEST(DumpSplitMariaDB, PiecesAreTheClientsStatementsAndRebuildTheSameDatabase) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
  testing::TempDir dir;
  const MariaURL u = ParseMariaURL(url);
  const std::vector<std::string> pw = {"MYSQL_PWD=" + u.password};
  const std::string source = UniqueName("dump_src_"), whole = UniqueName("dump_whole_"),
                    parts = UniqueName("dump_parts_");
  std::unique_ptr<MYSQL, decltype(&mysql_close)> admin(mysql_init(nullptr), &mysql_close);
  ASSERT_TRUE(mysql_real_connect(admin.get(), u.host.c_str(), u.user.c_str(), u.password.c_str(),
                                 nullptr, u.port, nullptr, CLIENT_MULTI_RESULTS))
      << mysql_error(admin.get());
  for (const auto& db : {source, whole, parts})
    ASSERT_EQ(MariaExec(admin.get(), "CREATE DATABASE " + db), "");
  // Feeds the input to the client on standard input. Batch mode prints columns separated by tabs,
  // the form that the search for "Questions\t" depends on.
  auto client = [&](const std::string& db, const std::string& input) {
    auto argv = MariaArgs(u, "mariadb");
    argv.insert(argv.end(), {"--batch", db});
    return testing::RunCli(argv, input, pw, dir.path());
  };
  auto made = client(source, kMariaDBSchema);
  ASSERT_EQ(made.status, 0) << made.output;
  auto dump = [&](const std::string& db) {
    auto argv = MariaArgs(u, "mariadb-dump");
    // Stored procedures are left out of a dump unless --routines asks for them, and fill() would
    // then be missing from both copies without a difference showing.
    argv.insert(argv.end(), {"--routines", "--triggers", "--skip-dump-date", db});
    auto run = testing::RunCli(argv, "", pw, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
  };
  const std::string file = dump(source);
  ASSERT_NE(file.find("/*!50003 CREATE*/"), std::string::npos) << file;

  // The server counts the statements of the session; the SHOW itself is the one more.
  const char* questions = "SHOW SESSION STATUS LIKE 'Questions';\n";
  // The SHOW is appended to the dump so that it runs in the same session; a second client run
  // would start a new count.
  auto restore = client(whole, file + questions);
  ASSERT_EQ(restore.status, 0) << restore.output;
  const size_t count = restore.output.rfind("Questions\t");
  ASSERT_NE(count, std::string::npos) << restore.output;
  // "Questions\t" is 10 characters long, so the number starts at count + 10, and stoul stops at
  // the line end. An answer of 42 means 41 statements from the dump.
  const size_t sent = std::stoul(restore.output.substr(count + 10)) - 1;

  Pieces pieces = Cut(file, "mysql");
  // DELIMITER lines are commands of the client and never reach the server. If the splitter
  // returned one as a piece, it would land in sql, spoil this count and fail when sent below.
  EXPECT_EQ(pieces.sql.size(), sent);
  EXPECT_EQ(pieces.meta.size(), 0u);  // the sandbox line is a comment
  {
    // The dump saves session settings in user variables and restores them at its end, so the
    // pieces must share one connection.
    std::unique_ptr<MYSQL, decltype(&mysql_close)> conn(mysql_init(nullptr), &mysql_close);
    ASSERT_TRUE(mysql_real_connect(conn.get(), u.host.c_str(), u.user.c_str(), u.password.c_str(),
                                   parts.c_str(), u.port, nullptr, CLIENT_MULTI_RESULTS));
    for (const auto& sql : pieces.sql) EXPECT_EQ(MariaExec(conn.get(), sql), "") << sql;
  }
  // The current statement at a caret inside the trigger is the whole comment-wrapped piece.
  const size_t trigger = file.find("/*!50003 CREATE*/");
  // The marker is 17 characters long, so 30 bytes on, the caret is inside the DEFINER comment that
  // follows it, past the first comment's own end.
  auto at = SQLAtExecution(file, "mysql", static_cast<long>(trigger + 30),
                           static_cast<long>(trigger + 30));
  ASSERT_TRUE(at) << at.error().message();
  EXPECT_TRUE(at->sql.starts_with("/*!50003 CREATE*/ /*!50017 DEFINER=")) << at->sql;
  EXPECT_TRUE(at->sql.ends_with("*/")) << at->sql;
  // The caret lookup and the splitter must agree on the limits of the statement, so its text has
  // to be one of the pieces, and only once.
  EXPECT_EQ(std::count(pieces.sql.begin(), pieces.sql.end(), at->sql), 1);
  // The dump's header comments name the database, which differs between the two copies, so lines
  // starting with "--" can't be compared.
  const std::string rebuilt = WithoutLines(dump(parts), {"--"});
  EXPECT_EQ(WithoutLines(dump(whole), {"--"}), rebuilt);
  EXPECT_NE(rebuilt.find("added; twice"), std::string::npos) << rebuilt;
  EXPECT_NE(rebuilt.find("VIEW `labels`"), std::string::npos) << rebuilt;
  for (const auto& db : {source, whole, parts})
    EXPECT_EQ(MariaExec(admin.get(), "DROP DATABASE " + db), "");
}

}  // namespace
}  // namespace vantel::db
