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

// Checks, without a server, how a connection error becomes the one reason a user reads and how raw
// PostgreSQL value texts become cell texts. The errors are built by hand: tagged puts a known kind
// on a library error, and the reason is then the name of that kind. connectionLost is a separate
// question, true for a dropped connection or an ended tunnel and false for a refused login or a
// statement error.
TEST(ConnectionReason, RulesApplyInOrder) {
  // The text says "Connection refused", yet without a tag this error gives only the general
  // network reason. The message is not searched for clues; the kind decides.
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
  // A timestamp gets a T in place of its blank, and an offset of hours alone gains its minutes, so
  // "-08" becomes "-08:00". Texts outside that pattern, such as "infinity" or a date ending in BC,
  // pass unchanged.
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
  // Float texts a server sends already in FloatText's form pass through; the rest are read and
  // written again. Only a server that writes shortest digits passes more than 15 through.
  struct FloatCase {
    unsigned oid;
    const char* raw;
    // The results with the last argument of postgresCellText false (before12) and true (from12).
    // They differ in one row: "0.10000000000000001" is read and shortened to "0.1" in the first
    // case and passes as sent in the second.
    const char* before12;
    const char* from12;
  };
  // The rows mark where the exponent form begins: 0.000001 stays plain and 0.0000001 becomes
  // "1e-07", while 16777216 is written out and 1e+21 is not. The last row is no float, so "1.50"
  // keeps the zero that the float rows drop.
  const FloatCase floats[] = {
      {701, "0.3333333333333333", "0.3333333333333333", "0.3333333333333333"},
      {701, "0.10000000000000001", "0.1", "0.10000000000000001"},
      {701, "123456789.12345679", "123456789.12345679", "123456789.12345679"},
      {701, "123456789012345", "123456789012345", "123456789012345"},
      {701, "1234567890123456", "1234567890123456", "1234567890123456"},
      {701, "1e-05", "0.00001", "0.00001"},
      {701, "0.000001", "0.000001", "0.000001"},
      {701, "0.0000001", "1e-07", "1e-07"},
      {701, "1e+21", "1e+21", "1e+21"},
      {701, "1.50", "1.5", "1.5"},
      {701, "01", "1", "1"},
      {701, ".5", "0.5", "0.5"},
      {701, "+1", "1", "1"},
      {701, "1.", "1", "1"},
      {701, "-2.5", "-2.5", "-2.5"},
      {701, "0", "0", "0"},
      {701, "-0", "-0", "-0"},
      {701, "NaN", "NaN", "NaN"},
      {701, "-Infinity", "-Inf", "-Inf"},
      {700, "0.33333334", "0.33333334", "0.33333334"},
      {700, "1.6777216e+07", "16777216", "16777216"},
      {1700, "1.50", "1.50", "1.50"},
  };
  for (const FloatCase& c : floats) {
    // The old content shows that the function replaces the text and does not append to it; the
    // second call likewise starts from the first one's result.
    std::string out = "stale";
    postgresCellText(c.oid, c.raw, out, false);
    EXPECT_EQ(out, c.before12) << c.raw;
    postgresCellText(c.oid, c.raw, out, true);
    EXPECT_EQ(out, c.from12) << c.raw;
  }
  EXPECT_EQ(postgresKind(1186), Kind::Temporal);
  EXPECT_EQ(postgresKind(600), Kind::Opaque);
}

}  // namespace
}  // namespace vantel::db
