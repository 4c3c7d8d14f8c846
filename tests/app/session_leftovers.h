// Reads that leave something on their session when nothing resets it: a user's function that
// takes a session lock, sets session variables or listens, on PostgreSQL and MariaDB, with the
// reads that show what is left, and the reads the name check refuses in their written forms.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server_sql.h"
#include "support/server_sessions.h"

namespace vantel::app {

// A read through a user's function, the reads that show what it may leave behind (on another
// session and on the tab's own), and whether those reads are run on another session.
struct leftover {
  std::string body;   // CREATE FUNCTION text after the name
  std::string probe;  // a one-value read that shows the leftover
  bool elsewhere;     // the probe runs on another session instead of the one under test
};

// What differs between the two engines.
struct engine {
  const char* env;
  std::string pidRead;  // the session's own id
  std::vector<leftover> (*cases)(const std::string& pid, const std::string& lock);
  std::vector<std::string> refused;  // reads the name check refuses; {pid} is the victim
  std::string function;              // how a function is called in a read
};

inline std::vector<leftover> postgresCases(const std::string& pid, const std::string&) {
  const auto body = [](const std::string& statements) {
    return "() RETURNS int LANGUAGE plpgsql AS $$ BEGIN " + statements + " RETURN 1; END $$";
  };
  const std::string locks =
      "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND pid = " + pid;
  return {
      {body("PERFORM pg_advisory_lock(7311);"), locks, true},
      {body("PERFORM pg_advisory_lock_shared(7312); PERFORM pg_advisory_lock(7313, 1);"), locks,
       true},
      {body("PERFORM set_config('statement_timeout', '4321', false);"),
       "SELECT current_setting('statement_timeout')", false},
      {body("PERFORM set_config('vantel.mark', 'left', false);"),
       "SELECT coalesce(current_setting('vantel.mark', true), '')", false},
      {body("EXECUTE 'LISTEN vantel_left';"), "SELECT count(*) FROM pg_listening_channels()",
       false},
  };
}

inline std::vector<leftover> mariadbCases(const std::string&, const std::string& lock) {
  const auto body = [](const std::string& statements) {
    return "() RETURNS INT NOT DETERMINISTIC BEGIN " + statements + " RETURN 1; END";
  };
  return {
      {body("DO GET_LOCK('" + lock + "', 0);"), "SELECT coalesce(IS_USED_LOCK('" + lock + "'), 0)",
       true},
      {body("SET @vantel_left = 7;"), "SELECT coalesce(@vantel_left, 0)", false},
      {body("SET SESSION div_precision_increment = 9;"), "SELECT @@SESSION.div_precision_increment",
       false},
  };
}

inline engine postgresLeftovers() {
  return {"VANTEL_TEST_PG_URL",
          "SELECT pg_backend_pid()",
          postgresCases,
          {
              "SELECT pg_terminate_backend({pid})",
              "SELECT PG_Terminate_Backend({pid})",
              "SELECT \"pg_terminate_backend\"({pid})",
              "SELECT pg_catalog.pg_cancel_backend({pid})",
              "SELECT U&\"pg_\\0074erminate_backend\"({pid})",
              "SELECT U&\"pg_terminate!005fbackend\" UESCAPE '!' ({pid})",
              "SELECT pg_reload_conf()",
              "SELECT pg_notify('vantel_chan', 'x')",
              "SELECT pg_stat_reset()",
          },
          "SELECT {f}()"};
}

inline engine mariadbLeftovers() {
  return {"VANTEL_TEST_MARIADB_URL",
          "SELECT connection_id()",
          mariadbCases,
          {
              "SELECT GET_LOCK('vantel_gw_refused', 0)",
              "SELECT `get_lock`('vantel_gw_refused', 0)",
              "SELECT /*!50000 GET_LOCK('vantel_gw_refused', 0) */",
              "SELECT Release_All_Locks()",
          },
          "SELECT {f}()"};
}

inline std::string filled(std::string text, const std::string& key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
    text.replace(at, key.size(), value);
  return text;
}

inline engine leftoversOf(int param) {
  return param == 0 ? postgresLeftovers() : mariadbLeftovers();
}

// For each case of `e` on the server at `url`: makes its function (named in `made`), reads the
// probe, runs the function through `read` (a one-value read on the session under test), and
// checks that the probe reads as before. Every read goes through `read` but the probes of other
// sessions.
inline void checkLeftovers(const engine& e, const std::string& url,
                           const std::function<std::string(const std::string&)>& read,
                           std::vector<std::string>& made) {
  const std::string pid = read(e.pidRead);
  const std::vector<leftover> cases = e.cases(pid, Unique("vantel_left_lock"));
  const auto probe = [&](const leftover& l) {
    return l.elsewhere ? scalarOnServer(url, l.probe) : read(l.probe);
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const leftover& l = cases[i];
    SCOPED_TRACE(l.body);
    const std::string name = Unique("vantel_left_" + std::to_string(made.size()));
    made.push_back(name);
    ASSERT_TRUE(vantel::testing::RawExec(url, "CREATE FUNCTION " + name + l.body).has_value());
    const std::string before = probe(l);
    ASSERT_FALSE(before.starts_with("<")) << before;
    EXPECT_EQ(read(filled(e.function, "{f}", name)), "1");
    EXPECT_EQ(probe(l), before);
  }
  // Every read ran on the same pooled session, which the reset kept.
  EXPECT_EQ(read(e.pidRead), pid);
}

// Drops the functions `checkLeftovers` made.
inline void dropLeftovers(const std::string& url, const std::vector<std::string>& made) {
  for (const std::string& f : made)
    (void)vantel::testing::RawExec(url, "DROP FUNCTION IF EXISTS " + f);
}

}  // namespace vantel::app
