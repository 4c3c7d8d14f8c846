// The reason texts users read for connection failures, in rule order, and PostgreSQL value
// texts whose forms the server tests do not reach (zone offsets, special values).
#include "dbclient/drivers/connection_errors.h"

#include <gtest/gtest.h>

#include "base/context.h"
#include "dbclient/core/route.h"
#include "dbclient/drivers/postgres/postgres_driver.h"
#include "dbclient/drivers/session_errors.h"

namespace vantel::db {
namespace {

TEST(ConnectionReason, RulesApplyInOrder) {
  const Error lib("could not connect: Connection refused");
  struct Case {
    Error error;
    std::string want;
  };
  const Case cases[] = {
      // A connection failure's own reason wins over everything in its cause chain.
      {connectionFailure("Starting SSH tunnel", "enter the SSH host", tagged(errAuthFailed, lib)),
       "enter the SSH host"},
      {Error::Of(kCanceled), "operation cancelled"},
      {sshTunnelEnded(),
       "SSH tunnel ended (the connection dropped or keep-alives went unanswered); it reconnects "
       "on the next request"},
      {Error::Of(kDeadlineExceeded), errConnectTimeout.name},
      {tagged(errAuthFailed, lib), errAuthFailed.name},
      {tagged(errTLSUntrusted, lib), errTLSUntrusted.name},
      {tagged(errNameLookup, lib), errNameLookup.name},
      {tagged(errConnectRefused, lib), errConnectRefused.name},
      {tagged(networkKind(EHOSTUNREACH), lib), errUnreachable.name},
      {lib, errNetwork.name},
  };
  for (const Case& c : cases) EXPECT_EQ(connectionReason(c.error), c.want) << c.error.message();
  EXPECT_TRUE(connectionLost(tagged(errConnectionLost, lib)));
  EXPECT_TRUE(connectionLost(ssmTunnelEnded()));
  EXPECT_TRUE(connectionLost(sshTunnelEnded()));
  EXPECT_FALSE(connectionLost(tagged(errAuthFailed, lib)));
  EXPECT_FALSE(connectionLost(Error("syntax error")));
}

TEST(PostgresValues, TextForms) {
  struct Case {
    unsigned oid;
    const char* raw;
    const char* want;
  };
  const Case cases[] = {
      {1184, "2024-01-02 03:04:05.5+05:30", "2024-01-02T03:04:05.5+05:30"},
      {1184, "2024-01-02 03:04:05+00", "2024-01-02T03:04:05+00:00"},
      {1184, "2024-01-02 03:04:05-08", "2024-01-02T03:04:05-08:00"},
      {1184, "infinity", "infinity"},
      {1114, "0044-03-15 10:00:00 BC", "0044-03-15 10:00:00 BC"},
      {1114, "2024-01-02 03:04:05", "2024-01-02T03:04:05"},
      {16, "f", "false"},
      {701, "-0", "-0"},
      {701, "1e-07", "1e-07"},
      {701, "Infinity", "+Inf"},
      {17, "\\x", ""},
  };
  for (const Case& c : cases) {
    std::string out;
    postgresCellText(c.oid, c.raw, out);
    EXPECT_EQ(out, c.want) << c.raw;
  }
  EXPECT_EQ(postgresKind(1186), Kind::Temporal);
  EXPECT_EQ(postgresKind(600), Kind::Opaque);
}

}  // namespace
}  // namespace vantel::db
