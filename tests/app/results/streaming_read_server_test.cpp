// Every row of a 100,000-row PostgreSQL table reaches the grid whole: row count, NULLs and each
// column's bytes as the server itself counts them.
#include <libpq-fe.h>

#include "streaming_read.h"

namespace vantel::app {
namespace {

using testing::streamTotals;

// Has the server build the wide table and total it, then compares those totals with what readAll
// collects from the same table. Padding is cut from 40 repeats of a 12-character phrase, so it
// reaches at most 480 characters.
std::string pgPad(const std::string& n) {
  return "substr(repeat('lorem ipsum ', 40), 1, " + n + ")";
}
// Counts bytes, not characters; the cast to text lets columns of other types be measured too.
std::string pgBytes(const std::string& column) { return "octet_length(" + column + "::text)"; }

class PostgresStreamingRead : public testing::StreamingReadTest {};

TEST_F(PostgresStreamingRead, EveryCellArrivesWhole) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  PGconn* pg = PQconnectdb(url.c_str());
  ASSERT_EQ(PQstatus(pg), CONNECTION_OK) << PQerrorMessage(pg);
  // The caller must clear the returned result. EXPECT is used because ASSERT cannot return from a
  // lambda that yields a value.
  auto exec = [&](const std::string& q) {
    PGresult* res = PQexec(pg, q.c_str());
    ExecStatusType s = PQresultStatus(res);
    EXPECT_TRUE(s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) << PQerrorMessage(pg);
    return res;
  };
  // A table left by a run that stopped early would make the CREATE fail.
  PQclear(exec("DROP TABLE IF EXISTS wide"));
  PQclear(exec("CREATE TABLE wide AS SELECT " + testing::wideColumns(pgPad) +
               " FROM generate_series(1, 100000) AS i"));
  PGresult* res = exec(testing::totalsQuery(pgBytes));
  ASSERT_EQ(PQntuples(res), 1);
  streamTotals expected;
  auto at = [&](int column) { return std::strtoll(PQgetvalue(res, 0, column), nullptr, 10); };
  expected.rows = at(0);
  expected.idSum = at(1);
  // Two totals per column follow the row count and id sum: column 0 reads fields 2 and 3, column 1
  // fields 4 and 5.
  for (int i = 0; i < testing::kStreamColumns; ++i) {
    expected.nulls[static_cast<size_t>(i)] = at(2 + 2 * i);
    expected.bytes[static_cast<size_t>(i)] = at(3 + 2 * i);
  }
  PQclear(res);
  ASSERT_EQ(expected.rows, testing::kStreamRows);

  EXPECT_EQ(readAll(url), expected);
  PQclear(exec("DROP TABLE wide"));
  PQfinish(pg);
}

}  // namespace
}  // namespace vantel::app
