// Set-up SQL on a test's own SQLite file, outside the program under test.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace vantel::testing {

// Runs `statements` on the SQLite file at `path` (made when missing). A tab's own sessions may be
// reading the file at this moment: a busy file is waited for, up to 10 s.
// A failed statement fails the test with SQLite's message.
inline void RunOnSQLiteFile(const std::filesystem::path& path, const std::string& statements) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return;
  }
  sqlite3_busy_timeout(db, 10000);
  char* err = nullptr;
  const int rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &err);
  const std::string text = err != nullptr ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  EXPECT_EQ(rc, SQLITE_OK) << text << "\n" << statements;
}

}  // namespace vantel::testing
