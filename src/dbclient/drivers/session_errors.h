// The errors callers of the database core compare by identity, the connection-failure record
// (a phase shown to the user, a reason from a fixed set, and the cause kept for Is checks),
// and the note that says which limit cut a result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "dbclient/drivers/values.h"

namespace vantel::db {

// The cause of every failure an AWS SSO sign-in would cure; callers test for it with Is to
// offer the sign-in.
inline constexpr ErrorKind errSSOSignIn{"AWS SSO sign-in missing or expired"};
// The failure of a host whose key is not on file yet; its chain carries what TrustSSHHostKey
// records.
inline constexpr ErrorKind errHostKeyNotTrusted{"SSH host key not trusted yet"};

inline constexpr ErrorKind errPoolFull{
    "this connection's pool is full; raise Pool size in its profile"};
inline constexpr ErrorKind errSessionBusy{"session is busy; wait for query cleanup"};
inline constexpr ErrorKind errSessionClosed{"session is closed"};
inline constexpr ErrorKind errSessionConnectionFailed{
    "session connection failed; it reopens on the next request"};
inline constexpr ErrorKind errTransactionLost{
    "the open transaction was lost with its connection; nothing was retried. The database "
    "rolls back an unfinished transaction when its connection ends"};
// The read-only session refused a statement because it would change the database.
inline constexpr ErrorKind errReadOnlyRefusal{
    "this statement changes the database; the read-only session does not run it"};
// A full read met a value or row over its limits.
inline constexpr ErrorKind errFullReadLimit{
    "full read exceeds the 8 MiB cell or 16 MiB row limit; no clipped value can be exported"};
// The statement was cancelled; the error keeps the context's error as its cause.
inline constexpr ErrorKind errCancelled{"operation cancelled"};
// The query ran past its deadline.
inline constexpr ErrorKind errQueryTimeout{"query timed out"};
// The identity of every connectionFailure.
inline constexpr ErrorKind errConnectionFailure{"connection failure"};
// A read that ended after some of its rows had come: what came is no complete result.
inline constexpr ErrorKind errResultIncomplete{"this result is incomplete"};

// A failed connection step: the text is phase + ": " + reason; the cause (may be none) stays
// reachable through Is and cause().
[[nodiscard]] Error connectionFailure(std::string_view phase, std::string_view reason);
[[nodiscard]] Error connectionFailure(std::string_view phase, std::string_view reason, Error cause);
// The reason of the first connectionFailure in the chain; empty when there is none.
[[nodiscard]] std::string connectionFailureReason(const Error& error);

// The error for a context that ended during a statement: "operation cancelled", or for a
// deadline "query timed out after %d s; raise Query timeout in the profile".
[[nodiscard]] Error statementEnded(const Error& contextError, int64_t timeoutSeconds);

// A read that ended by `cause` after `rows` of its rows had reached the caller: the error says
// how many came and that the result is incomplete ("the connection was lost after %d rows;
// this result is incomplete" for a lost connection, else the cause's text followed by " after
// %d rows; this result is incomplete"), and answers Is for errResultIncomplete and the cause.
[[nodiscard]] Error incompleteRead(Error cause, int64_t rows);
// Whether `error` says the read's connection ended (dropped, or its session or transaction
// lost with it) rather than the statement failing.
[[nodiscard]] bool readConnectionLost(const Error& error);

// The note that says which limit cut a result ("" when nothing was cut): the row limit, the
// memory or byte budget and the clipped cells, joined by a blank. `source` names what was read
// ("script" for a statement of a write run) and only changes the row-limit advice.
[[nodiscard]] std::string LimitNote(const QuerySummary& summary, int rowLimit,
                                    std::string_view source);

}  // namespace vantel::db
