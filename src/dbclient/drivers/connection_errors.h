// What a failed connection means to the user: drivers tag their failures with one of these
// kinds (keeping the library's own error as the cause, never shown), connectionLost tells a
// dropped connection from a statement error, and connectionReason turns any failure into the
// one fixed reason text the user reads.
#pragma once

#include <string>

#include "base/error.h"

namespace vantel::db {

// The connection to the database ended under a request (the server closed it, the network
// dropped, the backend was terminated).
inline constexpr ErrorKind errConnectionLost{"connection lost"};
// Network failures while connecting.
inline constexpr ErrorKind errConnectRefused{
    "connection refused; check the host, port and whether the database server is listening"};
inline constexpr ErrorKind errConnectTimeout{
    "connection timed out; check server availability and firewall rules"};
inline constexpr ErrorKind errNameLookup{
    "hostname could not be resolved; check the host name and DNS/VPN connection"};
inline constexpr ErrorKind errUnreachable{
    "host or network unreachable; check routing, VPN and firewall rules"};
inline constexpr ErrorKind errNetwork{
    "network connection failed or was closed by the server; check connectivity and server logs"};
// The engines' own classes.
inline constexpr ErrorKind errAuthFailed{
    "the database refused the user name or password; check the credentials"};
inline constexpr ErrorKind errNoDatabase{
    "the database does not exist or this user may not open it; check the database name"};
inline constexpr ErrorKind errTLSHandshake{
    "TLS handshake failed; check the TLS mode and certificate files"};
inline constexpr ErrorKind errTLSUntrusted{
    "the server's certificate was not trusted; check the CA file or choose another TLS mode"};

// Whether the error means the connection is gone: a lost connection, a network failure, a
// tunnel that ended.
[[nodiscard]] bool connectionLost(const Error& error);

// The user's reason for a connection failure, by the first rule that applies: a
// connectionFailure's own reason, cancellation, the tunnel-ended texts, a time-out, the engines'
// classes, then the network classes; the generic network text otherwise.
[[nodiscard]] std::string connectionReason(const Error& error);

// `error` tagged with a connection kind (its message the kind's text, the error as cause).
[[nodiscard]] Error tagged(const ErrorKind& kind, Error error);

// The kind of a network failure from a socket errno value (errNetwork when none fits).
[[nodiscard]] const ErrorKind& networkKind(int err);

}  // namespace vantel::db
