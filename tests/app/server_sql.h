// Set-up SQL for the server tests: statements run in order on one session of the server at
// `url`, outside the driver under test.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "base/context.h"
#include "dbclient/core/client.h"
#include "dbclient/core/session.h"
#include "dbclient/drivers/config.h"

namespace vantel::app {

inline void execOnServer(const std::string& url, const std::vector<std::string>& statements) {
  db::Config cfg;
  cfg.Path = url;
  auto client = db::Client::Open(Context::Background(), cfg);
  ASSERT_TRUE(client.has_value()) << client.error().message();
  auto s = (*client)->openSession(Context::Background(), true);
  ASSERT_TRUE(s.has_value()) << s.error().message();
  for (const std::string& sql : statements) {
    auto r = (*s)->Exec(Context::Background(), sql, {});
    EXPECT_TRUE(r.has_value()) << sql << ": " << r.error().message();
  }
  (void)(*s)->Close();
  (void)(*client)->Close();
}

// The first cell of the first row `sql` reads on `session`, or the error in angle brackets.
inline std::string firstValue(db::Session& session, const std::string& sql) {
  db::Statement st;
  st.SQL = sql;
  std::string got = "<no row>";
  auto r = session.query(
      Context::Background(), false, Duration::zero(),
      [&](const Context&, db::Event& e) -> Status {
        if (e.Kind == "rows" && !e.Rows.empty() && !e.Rows[0].empty() && got == "<no row>")
          got = e.Rows[0][0].Data;
        return Ok();
      },
      st);
  return r ? got : "<" + r.error().message() + ">";
}

// `firstValue` of `sql` on a read-only session of its own on the server at `url`.
inline std::string scalarOnServer(const std::string& url, const std::string& sql) {
  db::Config cfg;
  cfg.Path = url;
  auto client = db::Client::Open(Context::Background(), cfg);
  if (!client) return "<" + client.error().message() + ">";
  auto s = (*client)->openSession(Context::Background(), false);
  std::string out = s ? firstValue(**s, sql) : "<" + s.error().message() + ">";
  if (s) (void)(*s)->Close();
  (void)(*client)->Close();
  return out;
}

// A name of `base` that no other test process uses at the same time.
inline std::string Unique(const std::string& base) {
  return base + "_" + std::to_string(::getpid());
}

}  // namespace vantel::app
