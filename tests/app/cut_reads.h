// Reads that wait half-way on PostgreSQL and MariaDB until the test ends their connection: a
// user's function that sleeps at row 600 once the flag table holds a row, and the way each
// engine ends the connection of the read that waits.
#pragma once

#include <string>
#include <vector>

#include "server_sql.h"

namespace vantel::app {

// One engine's set-up, the read, and how to see and end the read that waits. The names end in
// `tag`, so that tests running at the same time keep apart.
struct engineCase {
  const char* env;
  std::vector<std::string> setUp;
  std::string read;
  std::string waiting;  // the ids of the reads that wait in the function
  std::string cut;      // ends the connection of the read `{id}`, run on a writer
  std::vector<std::string> tearDown;
};

inline engineCase postgresCase(const std::string& tag = "") {
  const std::string flag = "vantel_cut_flag" + tag, wait = "vantel_cut_wait" + tag;
  return {
      "VANTEL_TEST_PG_URL",
      {"DROP TABLE IF EXISTS " + flag, "CREATE TABLE " + flag + " (x int)",
       "CREATE OR REPLACE FUNCTION " + wait +
           "(i int) RETURNS int LANGUAGE plpgsql AS $$ BEGIN IF i = 600 AND EXISTS (SELECT 1 "
           "FROM " +
           flag + ") THEN PERFORM pg_sleep(60); END IF; RETURN i; END $$"},
      "SELECT " + wait + "(i) AS i, repeat('x', 2000) AS pad FROM generate_series(1, 3000) AS i",
      "SELECT pid FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND query LIKE '%" + wait +
          "(i)%'",
      "SELECT pg_terminate_backend({id})",
      {"DROP FUNCTION IF EXISTS " + wait + "(int)", "DROP TABLE IF EXISTS " + flag}};
}

inline engineCase mariadbCase(const std::string& tag = "") {
  const std::string flag = "vantel_cut_flag" + tag, wait = "vantel_cut_wait" + tag,
                    kill = "vantel_cut_kill" + tag;
  return {"VANTEL_TEST_MARIADB_URL",
          {"DROP TABLE IF EXISTS " + flag, "CREATE TABLE " + flag + " (x int)",
           "DROP FUNCTION IF EXISTS " + wait,
           "CREATE FUNCTION " + wait +
               "(i INT) RETURNS INT NOT DETERMINISTIC READS SQL DATA RETURN IF(i = 600 AND (SELECT "
               "count(*) FROM " +
               flag + ") > 0, SLEEP(60) + i, i)",
           "DROP PROCEDURE IF EXISTS " + kill,
           "CREATE PROCEDURE " + kill + "(id BIGINT) KILL CONNECTION id"},
          "SELECT " + wait + "(seq) AS i, REPEAT('x', 2000) AS pad FROM seq_1_to_3000",
          "SELECT id FROM information_schema.processlist WHERE state = 'User sleep' AND info LIKE "
          "'%" +
              wait + "(seq)%'",
          "CALL " + kill + "({id})",
          {"DROP FUNCTION IF EXISTS " + wait, "DROP PROCEDURE IF EXISTS " + kill,
           "DROP TABLE IF EXISTS " + flag}};
}

// Ends the connection of the read that waits in the function, once one does; false while none
// waits yet.
inline bool cutWaitingRead(const std::string& url, const engineCase& e) {
  const std::string id = scalarOnServer(url, e.waiting);
  if (id.empty() || id[0] == '<') return false;
  std::string cut = e.cut;
  cut.replace(cut.find("{id}"), 4, id);
  execOnServer(url, {cut});
  return true;
}

}  // namespace vantel::app
