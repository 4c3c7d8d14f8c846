// The server tests' way in: a client of the server at a URL with its sessions open, and one
// statement run on a writer connection of the driver itself, past the Writing-mode checks (for
// fixtures such as procedure bodies).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "dbclient/core/client.h"
#include "dbclient/core/session.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/driver.h"

namespace vantel::testing {

// Opens `client` on the server at `url`, then each listed session on it (a writer when its
// flag is set); the first failure fails the test.
inline void OpenServerSessions(
    const std::string& url, std::shared_ptr<db::Client>& client,
    std::initializer_list<std::pair<std::shared_ptr<db::Session>*, bool>> sessions) {
  db::Config cfg;
  cfg.Path = url;
  auto c = db::Client::Open(Context::Background(), cfg);
  ASSERT_TRUE(c.has_value()) << c.error().message();
  client = *c;
  for (const auto& [session, writer] : sessions) {
    auto s = client->openSession(Context::Background(), writer);
    ASSERT_TRUE(s.has_value()) << s.error().message();
    *session = *s;
  }
}

inline Status RawExec(const std::string& url, const std::string& sql) {
  db::Config c;
  c.Path = url;
  auto loc = c.locator();
  if (!loc) return Fail(std::move(loc).error());
  db::connectTarget t;
  t.url = url;
  t.role = db::connRole::writer;
  auto conn = db::driverFor(loc->URL->Engine->ID)->connect(Context::Background(), t);
  if (!conn) return Fail(std::move(conn).error());
  auto r = (*conn)->exec(sql, {});
  if (!r) return Fail(std::move(r).error());
  return Ok();
}

}  // namespace vantel::testing
