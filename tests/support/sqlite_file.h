// Set-up SQL on a test's own SQLite file, outside the program under test.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace vantel::testing {

// Runs `statements` on the SQLite file at `path` (made when missing). A tab's own sessions may be
// reading the file at this moment: a busy file is waited for, up to 10 s.
inline void RunOnSQLiteFile(const std::filesystem::path& path, const char* statements) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return;
  }
  sqlite3_busy_timeout(db, 10000);
  EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK) << statements;
  sqlite3_close(db);
}

}  // namespace vantel::testing
