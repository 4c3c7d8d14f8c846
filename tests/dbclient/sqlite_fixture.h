// Test helpers for the SQLite core tests: files made with the library itself, events
// collected from a read, and clients opened on a file.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "dbclient/core/client.h"
#include "dbclient/core/session.h"
#include "support/sqlite_file.h"

namespace vantel::db::testing {

// Runs a script on a file (created when missing) through the plain library.
inline void Script(const std::filesystem::path& file, const std::string& sql) {
  vantel::testing::RunOnSQLiteFile(file, sql);
}

// Every event of a read, in order.
struct Events {
  std::mutex mu;
  std::vector<Event> list;

  EventHandler handler() {
    return [this](const Context&, const Event& e) -> Status {
      std::lock_guard lock(mu);
      list.push_back(e);
      return Ok();
    };
  }
  // "start 100 100 50 end" style summary of kinds and batch sizes.
  std::string shape() {
    std::lock_guard lock(mu);
    std::string out;
    for (const Event& e : list) {
      if (!out.empty()) out += ' ';
      out += e.Kind == "rows" ? std::to_string(e.Rows.size()) : e.Kind;
    }
    return out;
  }
  std::vector<Row> rows() {
    std::lock_guard lock(mu);
    std::vector<Row> out;
    for (const Event& e : list) out.insert(out.end(), e.Rows.begin(), e.Rows.end());
    return out;
  }
};

inline std::shared_ptr<Client> OpenClient(const std::filesystem::path& file, int pool = 0) {
  Config c;
  c.Path = file.string();
  c.Pool.MaxConnections = pool;
  auto client = Client::Open(Context::Background(), c);
  EXPECT_TRUE(client.has_value()) << (client ? "" : client.error().message());
  return client ? *client : nullptr;
}

inline Statement Read(std::string sql, int limit = 0) {
  Statement st;
  st.SQL = std::move(sql);
  st.Limit = limit;
  return st;
}

}  // namespace vantel::db::testing
