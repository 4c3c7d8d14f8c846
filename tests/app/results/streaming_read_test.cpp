// Every row of a 100,000-row SQLite table reaches the grid whole: row count, NULLs and each
// column's bytes as SQLite itself counts them.
#include <sqlite3.h>

#include "streaming_read.h"

namespace vantel::app {
namespace {

using testing::streamTotals;

// Builds the wide table in a fresh file, lets SQLite total it, closes that connection and compares
// the totals with what readAll collects from the file. Padding of n characters comes from n zero
// bytes: for n = 3 the hex is 000000, each 00 becomes 12 characters, and the first 3 of those 36
// are kept.
std::string sqlitePad(const std::string& n) {
  return "substr(replace(hex(zeroblob(" + n + ")), '00', 'lorem ipsum '), 1, " + n + ")";
}
// The length of a BLOB is its bytes, while that of a text is its characters.
std::string sqliteBytes(const std::string& column) {
  return "length(CAST(" + column + " AS BLOB))";
}

class SQLiteStreamingRead : public testing::StreamingReadTest {};

TEST_F(SQLiteStreamingRead, EveryCellArrivesWhole) {
  const std::filesystem::path where = tmp / "wide.sqlite";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(where.c_str(), &db), SQLITE_OK);
  const std::string make =
      "CREATE TABLE wide AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
      "i < 100000) SELECT " +
      testing::wideColumns(sqlitePad) + " FROM n";
  ASSERT_EQ(sqlite3_exec(db, make.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  streamTotals expected;
  const std::string totals = testing::totalsQuery(sqliteBytes);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, totals.c_str(), -1, &st, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  expected.rows = sqlite3_column_int64(st, 0);
  expected.idSum = sqlite3_column_int64(st, 1);
  // NULL count and byte count alternate from field 2 on, so column 1 reads fields 4 and 5.
  for (int i = 0; i < testing::kStreamColumns; ++i) {
    expected.nulls[static_cast<size_t>(i)] = sqlite3_column_int64(st, 2 + 2 * i);
    expected.bytes[static_cast<size_t>(i)] = sqlite3_column_int64(st, 3 + 2 * i);
  }
  // The statement has to go first, since sqlite3_close refuses to close a connection that still
  // has one.
  sqlite3_finalize(st);
  sqlite3_close(db);
  ASSERT_EQ(expected.rows, testing::kStreamRows);

  EXPECT_EQ(readAll(where.string()), expected);
}

}  // namespace
}  // namespace vantel::app
