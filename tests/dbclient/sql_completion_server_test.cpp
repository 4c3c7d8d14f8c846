// On the PostgreSQL and MariaDB servers of scripts/test: completion through a real Workspace
// on PostgreSQL (schema qualifiers, quoted catalog names, ambiguous references, case rules,
// foreign-key joins), and formatted fixture scripts that psql and mariadb run to the same end
// state as the originals.
#include <gtest/gtest.h>

#include "dbclient/catalog/sql_completion.h"
#include "dbclient/core/workspace.h"
#include "engine_cli.h"
#include "format_check.h"
#include "server_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using namespace testing;

// ASSERT_ returns from the function that holds it, so this must be void, and a failed statement
// ends Exec alone: the caller goes on with the failure recorded. The message shows at most 120
// bytes of the SQL.
void Exec(const std::string& url, const std::string& sql) {
  Status s = RawExec(url, sql);
  ASSERT_TRUE(s.has_value()) << sql.substr(0, 120) << ": " << Chain(s.error());
}

// A database of its own on one server, dropped again at the end.
class ServerDatabase {
 public:
  // DDL runs over base_, since a server connection cannot create or drop the database through a
  // URL that names it as its own. The DROP before the CREATE clears a leftover of the same name,
  // and url_ is derived only once both statements have run.
  ServerDatabase(std::string base, const std::string& prefix)
      : base_(std::move(base)), name_(Unique(prefix)) {
    Exec(base_, "DROP DATABASE IF EXISTS " + name_);
    Exec(base_, "CREATE DATABASE " + name_);
    url_ = WithDatabase(base_, name_);
  }
  // The result is dropped on purpose, so a refused DROP does not fail the test. PostgreSQL refuses
  // it while another session is in the database, so whatever connects to url() has to be gone by
  // then.
  ~ServerDatabase() { (void)RawExec(base_, "DROP DATABASE IF EXISTS " + name_); }
  const std::string& url() const { return url_; }

 private:
  std::string base_, name_, url_;
};

// The first "|" marks the caret and is removed before the call, so the caret is a byte offset into
// the remaining SQL. The marker is required: without it erase() throws std::out_of_range. SQL
// using "||" ahead of the caret cannot be written this way.
Result<SQLCompletion> Complete(Workspace& w, std::string marked) {
  const size_t caret = marked.find('|');
  marked.erase(caret, 1);
  return CompleteSQL(w, Context::Background(), marked, static_cast<long>(caret), {});
}

// An error becomes the single entry "error: ...", so callers can compare without checking first
// and a mismatch prints the message.
std::vector<std::string> Items(const Result<SQLCompletion>& c, size_t n = SIZE_MAX) {
  if (!c) return {"error: " + c.error().message()};
  std::vector<std::string> out;
  for (size_t i = 0; i < c->Items.size() && i < n; ++i) {
    out.push_back(c->Items[i].Label + " / " + c->Items[i].Detail + " / " + c->Items[i].Insert);
  }
  return out;
}

TEST(CompletionPostgres, SchemasQuotingAndKeys) {
  VANTEL_REQUIRE_SERVER(base, "VANTEL_TEST_PG_URL");
  ServerDatabase db(base, "vantel_complete_pg");
  // Two tables called users in different schemas set up the ambiguity, orders.user_id gives the
  // one foreign key, and the last table holds a reserved word and a name starting with a digit.
  for (const char* sql : {
           "CREATE TABLE users (id INT PRIMARY KEY, name TEXT, \"UserId\" INT)",
           "CREATE TABLE orders (id INT PRIMARY KEY, user_id INT REFERENCES users (id))",
           "CREATE SCHEMA sales",
           "CREATE TABLE sales.users (id INT PRIMARY KEY, region TEXT)",
           "CREATE TABLE \"My Table\" (\"select\" INT, \"2fa\" INT)",
       }) {
    Exec(db.url(), sql);
  }
  // Declared after db, so it is destroyed first and the database is dropped last.
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = db.url();
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, connect).Error, "");

  // Tables in catalog order with their schema; the qualifier and the typed part are replaced
  // by the quoted qualified name.
  auto all = Complete(w, "SELECT * FROM |");
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->Items.size(), w.tables().size());
  for (size_t i = 0; i < all->Items.size(); ++i) {
    EXPECT_EQ(all->Items[i].Insert, w.tables()[i]);
    EXPECT_EQ(all->Items[i].Detail, w.catalog()[i].Schema);
  }
  auto qualified = Complete(w, "SELECT * FROM public.us|");
  EXPECT_EQ(Items(qualified), (std::vector<std::string>{"users / public / \"public\".\"users\""}));
  ASSERT_TRUE(qualified.has_value());
  // "SELECT * FROM " is 14 bytes and "public.us" 9, so the range 14 to 23 covers the typed schema
  // too; otherwise the insert would double it.
  EXPECT_EQ(qualified->Start, 14);
  EXPECT_EQ(qualified->End, 23);

  // A bare "users" fits both public and sales. Qualifying both is still not enough when neither
  // has an alias, as both are then called users in the statement; the aliases u and s below settle
  // it.
  const std::string ambiguous =
      "error: ambiguous catalog reference; qualify the table with its schema";
  EXPECT_EQ(Items(Complete(w, "SELECT * FROM users WHERE |"), 1),
            std::vector<std::string>{ambiguous});
  EXPECT_EQ(Items(Complete(w, "SELECT * FROM public.users, sales.users WHERE |"), 1),
            std::vector<std::string>{ambiguous});

  // An unquoted name is read in lower case; shared column names come qualified; a name that
  // is not plain lower case, or reserved, is quoted.
  auto cols = Complete(w, "SELECT | FROM public.Users u, sales.USERS s");
  // Five items are the three columns of u and then the two of s. Only id is in both tables, so
  // only id gets its alias.
  EXPECT_EQ(Items(cols, 5),
            (std::vector<std::string>{"id / integer · u / u.id", "name / text · u / name",
                                      "UserId / integer · u / \"UserId\"",
                                      "id / integer · s / s.id", "region / text · s / region"}));
  // With no alias, the detail shows the table's own name.
  EXPECT_EQ(Items(Complete(w, "SELECT | FROM \"My Table\""), 2),
            (std::vector<std::string>{"select / integer · My Table / \"select\"",
                                      "2fa / integer · My Table / \"2fa\""}));
  EXPECT_EQ(Items(Complete(w, "SELECT \"My Table\".| FROM \"My Table\""), 1),
            (std::vector<std::string>{"select / integer · My Table / \"select\""}));

  // Foreign keys: the join offers the other table, the ON condition the key's columns.
  EXPECT_EQ(Items(Complete(w, "SELECT * FROM orders o JOIN |"), 1),
            (std::vector<std::string>{"users ON users.id = o.user_id / foreign key / "
                                      "\"public\".\"users\" ON users.id = o.user_id"}));
  // The alias x stands in for the table name, and the newly joined table is on the left although
  // orders holds the key.
  EXPECT_EQ(Items(Complete(w, "SELECT * FROM orders o JOIN public.users x ON |"), 1),
            (std::vector<std::string>{"x.id = o.user_id / foreign key / x.id = o.user_id"}));
}

// Semicolons sit inside a dollar-quoted body, a BEGIN ATOMIC body and a string. PostgreSQL joins
// 'a;' and 'b' into 'a;b' only because a line break separates them, so formatting must keep that
// break.
constexpr const char* kPostgresScript =
    R"(CREATE TABLE item (id serial PRIMARY KEY, name text, qty int);
CREATE TABLE log (item_id int, note text);
CREATE FUNCTION item_logged() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN INSERT INTO log VALUES (NEW.id, 'added ' || NEW.name); RETURN NEW; END; $body$;
CREATE TRIGGER item_log AFTER INSERT ON item FOR EACH ROW EXECUTE FUNCTION item_logged();
CREATE FUNCTION twice(x int) RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT x * 2; END;
-- seed rows, a string in two parts and an escape string
INSERT INTO item (name, qty) VALUES ('a;' 
  'b', twice(2)), (E'c\'d', $$3$$::int);
SELECT i.name, i.qty, l.note FROM item i LEFT JOIN log l ON l.item_id = i.id WHERE i.qty >= 1 ORDER BY i.id;
)";

// DELIMITER is a command of the client, not of the server, so the script has to go through the
// command-line client. The ids logged by LAST_INSERT_ID() match item.id, which the final join
// relies on.
constexpr const char* kMariaDBScript =
    R"(CREATE TABLE item (id INT AUTO_INCREMENT PRIMARY KEY, name TEXT, qty INT);
CREATE TABLE log (item_id INT, note TEXT);
DELIMITER //
CREATE PROCEDURE add_item(IN n TEXT, IN q INT) BEGIN INSERT INTO item (name, qty) VALUES (n, q); INSERT INTO log VALUES (LAST_INSERT_ID(), CONCAT('added ', n)); END//
DELIMITER ;
# seed rows
CALL add_item('a;b', 2);
CALL add_item("c", 0);
SELECT i.name, i.qty, l.note FROM item i LEFT JOIN log l ON l.item_id = i.id WHERE i.qty >= 0 ORDER BY i.id;
)";

TEST(FormatScriptServer, PostgresRunsToTheSameRows) {
  VANTEL_REQUIRE_SERVER(base, "VANTEL_TEST_PG_URL");
  const std::string formatted = FormatKeepingStatements(kPostgresScript, "postgres");
  ASSERT_FALSE(formatted.empty());
  vantel::testing::TempDir scratch;
  std::vector<std::string> outputs;
  // Each pass gets a new database, dropped at the end of the pass: the script's CREATE TABLE would
  // fail on a second run in the same one, and the serial ids would go on from the first.
  for (const std::string& script : {std::string(kPostgresScript), formatted}) {
    ServerDatabase db(base, "vantel_format_pg");
    auto r = vantel::testing::RunPsql(db.url(), script, scratch.path());
    ASSERT_EQ(r.status, 0) << r.output;
    auto state = vantel::testing::RunPsql(
        db.url(), "SELECT * FROM item ORDER BY id; SELECT * FROM log ORDER BY item_id;",
        scratch.path());
    // Holds both what the script printed and the rows it left, so a difference in either shows.
    outputs.push_back(r.output + state.output);
  }
  // The two string parts give "a;b", twice(2) gives 4 and the trigger adds the note. Checking the
  // original's output first keeps the comparison below from passing on two equally empty results.
  EXPECT_NE(outputs[0].find("a;b|4|added a;b"), std::string::npos) << outputs[0];
  EXPECT_EQ(outputs[1], outputs[0]);
}

TEST(FormatScriptServer, MariaDBDelimiterScriptRunsToTheSameRows) {
  VANTEL_REQUIRE_SERVER(base, "VANTEL_TEST_MARIADB_URL");
  const std::string formatted = FormatKeepingStatements(kMariaDBScript, "mysql");
  ASSERT_FALSE(formatted.empty());
  // The client reads DELIMITER only at the start of a line, so the formatter must leave it on a
  // line of its own.
  EXPECT_NE(formatted.find("\nDELIMITER //\n"), std::string::npos) << formatted;
  vantel::testing::TempDir scratch;
  std::vector<std::string> outputs;
  // As above, one new database per script, so AUTO_INCREMENT starts over and the ids can be
  // compared.
  for (const std::string& script : {std::string(kMariaDBScript), formatted}) {
    ServerDatabase db(base, "vantel_format_my");
    auto r = vantel::testing::RunMariaDB(db.url(), script, scratch.path());
    ASSERT_EQ(r.status, 0) << r.output;
    auto state = vantel::testing::RunMariaDB(
        db.url(), "SELECT * FROM item ORDER BY id; SELECT * FROM log ORDER BY item_id;",
        scratch.path());
    outputs.push_back(r.output + state.output);
  }
  // The client separates columns with tabs here; the row comes from add_item('a;b', 2), whose
  // procedure writes the note.
  EXPECT_NE(outputs[0].find("a;b\t2\tadded a;b"), std::string::npos) << outputs[0];
  EXPECT_EQ(outputs[1], outputs[0]);
}

}  // namespace
}  // namespace vantel::db
