// Test helpers for the server engines: URLs with another host or query, clients opened from a
// URL, reads collected on a session, and listeners that refuse or never answer; the sessions
// and raw statements of support/server_sessions.h.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "dbclient/core/client.h"
#include "dbclient/core/session.h"
#include "dbclient/drivers/config.h"
#include "sqlite_fixture.h"
#include "support/server_sessions.h"

namespace vantel::db::testing {

// What a read-only session answers a statement that is not a plain read.
inline constexpr const char* kReadRefusal =
    "only SELECT, WITH and EXPLAIN are supported; no session control or scripts";
// Whether `message` refuses a read that calls or does what the session does not run: it says
// what the read does.
inline bool refusesEffect(const std::string& message) {
  return message.starts_with("this read ") &&
         message.find(", which the read-only session does not run") != std::string::npos;
}

// `base` made unique to this test process, so parallel test runs share no tables or statements.
inline std::string Unique(const std::string& base) {
  return base + "_" + std::to_string(::getpid());
}

// `url` with its host replaced (the port kept).
inline std::string WithHost(const std::string& url, const std::string& host) {
  const size_t at = url.find('@') + 1;
  const size_t colon = url.find(':', at);
  return url.substr(0, at) + host + url.substr(colon);
}

// `url` with its path (database) replaced.
inline std::string WithDatabase(const std::string& url, const std::string& escaped) {
  const size_t slash = url.find('/', url.find("://") + 3);
  return url.substr(0, slash + 1) + escaped;
}

// `url` with a scheme of another engine of the same dialect ("mariadb" for "mysql").
inline std::string WithScheme(const std::string& url, const std::string& scheme) {
  return scheme + url.substr(url.find("://"));
}

inline std::string WithQuery(const std::string& url, const std::string& query) {
  return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

inline Result<std::shared_ptr<Client>> OpenURL(const std::string& url, int connectSeconds = 0,
                                               std::shared_ptr<Tunnel> tunnel = nullptr) {
  Config c;
  c.Path = url;
  c.Pool.ConnectTimeout = std::chrono::seconds(connectSeconds);
  c.Tunnel = std::move(tunnel);
  return Client::Open(Context::Background(), c);
}

inline std::string ErrorOf(const Result<std::shared_ptr<Client>>& r) {
  return r ? std::string() : r.error().message();
}

// Every message of an error's chain, for failure output.
inline std::string Chain(const Error& e) {
  std::string out;
  for (const Error* c = &e; c != nullptr; c = c->cause())
    out += (out.empty() ? "" : " <- ") + c->message();
  return out;
}

// Rows of one read on `session` (the query's default row limit unless `limit`).
inline Result<std::vector<Row>> Rows(Session& session, const std::string& sql, int limit = 0,
                                     QuerySummary* summary = nullptr) {
  Events events;
  auto r = session.query(Context::Background(), false, Duration::zero(), events.handler(),
                         Read(sql, limit));
  if (!r) return Fail(std::move(r).error());
  if (summary != nullptr) *summary = *r;
  return events.rows();
}

// The first cell of a one-row read, as text.
inline std::string Scalar(Session& session, const std::string& sql) {
  auto rows = Rows(session, sql);
  EXPECT_TRUE(rows.has_value()) << (rows ? "" : rows.error().message());
  if (!rows || rows->empty() || rows->front().empty()) return "<none>";
  return rows->front().front().Data;
}

using ::vantel::testing::OpenServerSessions;
using ::vantel::testing::RawExec;

// A port on 127.0.0.1 where nothing listens. The socket stays bound, without listening, until
// the test process ends: a connect is refused, and no other test's listener (nor an outgoing
// connection's own end) can take the port meanwhile.
inline int ClosedPort() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// A listener on 127.0.0.1 that accepts connections (in the kernel's backlog) and never answers.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// `url` pointing at 127.0.0.1:port.
inline std::string AtPort(const std::string& url, int port) {
  const size_t at = url.find('@') + 1;
  const size_t slash = url.find('/', at);
  return url.substr(0, at) + "127.0.0.1:" + std::to_string(port) + url.substr(slash);
}

}  // namespace vantel::db::testing
