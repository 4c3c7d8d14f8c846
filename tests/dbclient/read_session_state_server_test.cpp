// A read leaves nothing on its session that a rollback does not undo: a user's function that
// takes a session lock, sets session variables or listens runs inside the read, and afterwards
// another session sees no lock held and the next read on the same session sees the defaults.
// Against the PostgreSQL 15 and MariaDB 10.11 servers of scripts/test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using namespace testing;

// One read through a user's function, what another session then sees of it, and what the
// same session reads afterwards; `clean` is what each must show.
struct leftover {
  std::string function;  // CREATE FUNCTION body after the name
  std::string other;     // read on a second session
  std::string same;      // read on the session that ran the function
  std::string clean;     // what both reads show when nothing was left
};

class ReadSessionState : public ::testing::Test {
 protected:
  void open(const std::string& url) {
    url_ = url;
    OpenServerSessions(url_, client_, {{&read_, false}, {&other_, false}});
  }
  void TearDown() override {
    for (const std::string& f : made_) (void)RawExec(url_, "DROP FUNCTION IF EXISTS " + f);
    if (client_) (void)client_->Close();
  }

  // Creates each case's function, reads it on the session and checks both sides.
  void check(const std::vector<leftover>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const leftover& c = cases[i];
      const std::string name = Unique("vantel_left_" + std::to_string(i));
      made_.push_back(name);
      ASSERT_TRUE(RawExec(url_, "CREATE FUNCTION " + name + c.function).has_value()) << c.function;
      SCOPED_TRACE(c.function);
      EXPECT_EQ(Scalar(*read_, "SELECT " + name + "()"), "1");
      EXPECT_EQ(Scalar(*other_, c.other), c.clean);
      EXPECT_EQ(Scalar(*read_, c.same), c.clean);
    }
  }

  std::string url_;
  std::shared_ptr<Client> client_;
  std::shared_ptr<Session> read_, other_;
  std::vector<std::string> made_;
};

TEST_F(ReadSessionState, PostgresReadsReturnTheSessionClean) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  ASSERT_NO_FATAL_FAILURE(open(url));
  const std::string pid = Scalar(*read_, "SELECT pg_backend_pid()");
  const std::string defaultTimeout = Scalar(*read_, "SELECT current_setting('statement_timeout')");
  const auto body = [](const std::string& statements) {
    return "() RETURNS int LANGUAGE plpgsql AS $$ BEGIN " + statements + " RETURN 1; END $$";
  };
  check({
      {body("PERFORM pg_advisory_lock(7301);"),
       "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND pid = " + pid,
       "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND pid = pg_backend_pid()", "0"},
      {body("PERFORM pg_advisory_lock_shared(7302); PERFORM pg_advisory_lock(7303, 1);"),
       "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND pid = " + pid,
       "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND pid = pg_backend_pid()", "0"},
      {body("PERFORM set_config('statement_timeout', '4321', false);"
            " PERFORM set_config('vantel.mark', 'left', false);"),
       "SELECT '" + defaultTimeout + "'",
       "SELECT current_setting('statement_timeout') || coalesce(nullif(current_setting("
       "'vantel.mark', true), ''), '')",
       defaultTimeout},
      {body("EXECUTE 'LISTEN vantel_left';"),
       "SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid + " AND state = 'active'",
       "SELECT count(*) FROM pg_listening_channels()", "0"},
  });
  // The session is the same one throughout: the reset keeps its connection.
  EXPECT_EQ(Scalar(*read_, "SELECT pg_backend_pid()"), pid);
}

// The functions that end or signal another session, reload the configuration or reset the
// statistics are refused in every written form before they reach the server: the session they
// aim at is still there afterwards.
TEST_F(ReadSessionState, PostgresSignallingFunctionsAreRefusedInEveryForm) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  ASSERT_NO_FATAL_FAILURE(open(url));
  const std::string victim = Scalar(*other_, "SELECT pg_backend_pid()");
  const std::string forms[] = {
      "SELECT pg_terminate_backend(" + victim + ")",
      "SELECT PG_TERMINATE_BACKEND(" + victim + ")",
      "SELECT \"pg_terminate_backend\"(" + victim + ")",
      "SELECT pg_catalog.pg_terminate_backend(" + victim + ")",
      "SELECT \"pg_catalog\" . \"pg_cancel_backend\" (" + victim + ")",
      "SELECT U&\"pg_\\0074erminate_backend\"(" + victim + ")",
      "SELECT U&\"pg_terminate!005fbackend\" UESCAPE '!' (" + victim + ")",
      "SELECT pg_catalog.U&\"\\+000070g_cancel_backend\"(" + victim + ")",
      "SELECT pg_reload_conf()",
      "SELECT Pg_Stat_Reset()",
      "SELECT pg_notify('vantel_chan', 'x')",
      "SELECT * FROM query_to_xml('SELECT pg_terminate_backend(" + victim + ")', true, true, '')",
  };
  for (const std::string& sql : forms) {
    auto r = Rows(*read_, sql);
    ASSERT_FALSE(r.has_value()) << sql;
    EXPECT_TRUE(refusesEffect(r.error().message())) << sql << ": " << r.error().message();
  }
  EXPECT_EQ(Scalar(*other_, "SELECT pg_backend_pid()"), victim);
}

TEST_F(ReadSessionState, MariaDBReadsReturnTheSessionClean) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
  ASSERT_NO_FATAL_FAILURE(open(url));
  const std::string id = Scalar(*read_, "SELECT connection_id()");
  const std::string lock = Unique("vantel_left_lock");
  const std::string precision = Scalar(*read_, "SELECT @@GLOBAL.div_precision_increment");
  const auto body = [](const std::string& statements) {
    return "() RETURNS INT NOT DETERMINISTIC BEGIN " + statements + " RETURN 1; END";
  };
  check({
      {body("DO GET_LOCK('" + lock + "', 0);"), "SELECT coalesce(IS_USED_LOCK('" + lock + "'), 0)",
       "SELECT coalesce(IS_USED_LOCK('" + lock + "'), 0)", "0"},
      {body("SET @vantel_left = 7;"), "SELECT 0", "SELECT coalesce(@vantel_left, 0)", "0"},
      {body("SET SESSION div_precision_increment = 9;"), "SELECT " + precision,
       "SELECT @@SESSION.div_precision_increment", precision},
  });
  // Still the reader's own session, still read-only, and still speaking UTF-8.
  EXPECT_EQ(Scalar(*read_, "SELECT connection_id()"), id);
  EXPECT_EQ(Scalar(*read_, "SELECT @@SESSION.tx_read_only"), "1");
  EXPECT_EQ(Scalar(*read_, "SELECT @@SESSION.character_set_results"), "utf8mb4");
  EXPECT_EQ(Scalar(*read_, "SELECT 'na\xc3\xafve \xe2\x82\xac'"), "na\xc3\xafve \xe2\x82\xac");
}

}  // namespace
}  // namespace vantel::db
