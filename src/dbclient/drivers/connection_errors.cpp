/*
 * Sorts connection failures into fixed kinds and turns them into the text a user reads. Drivers
 * can map a socket errno to a kind and wrap the library's error under it; the later tests then
 * work by kind rather than by message.
 */
#include "dbclient/drivers/connection_errors.h"

#include <cerrno>

#include "base/context.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/drivers/tunnel.h"

namespace vantel::db {

bool connectionLost(const Error& error) {
  return error.Is(errConnectionLost) || error.Is(errNetwork) || error.Is(errSSMTunnelEnded) ||
         error.Is(errConnectRefused) || error.Is(errUnreachable);
}

// The order of tests decides when an error matches several kinds: one that is both a passed
// deadline and a refused connection reads as a time-out.
std::string connectionReason(const Error& error) {
  if (std::string r = connectionFailureReason(error); !r.empty()) return r;
  if (error.Is(kCanceled) || error.Is(errCancelled)) return errCancelled.name;
  if (error.Is(errSSHTunnelEnded)) {
    return "SSH tunnel ended (the connection dropped or keep-alives went unanswered); it "
           "reconnects on the next request";
  }
  if (error.Is(errSSMTunnelEnded)) {
    return "AWS SSM tunnel ended (idle timeout, session limit or aws process exited); it "
           "restarts on the next request";
  }
  if (error.Is(kDeadlineExceeded) || error.Is(errConnectTimeout)) return errConnectTimeout.name;
  for (const ErrorKind* k : {&errAuthFailed, &errNoDatabase, &errTLSUntrusted, &errTLSHandshake,
                             &errNameLookup, &errConnectRefused, &errUnreachable}) {
    if (error.Is(*k)) return k->name;
  }
  return errNetwork.name;
}

Error tagged(const ErrorKind& kind, Error error) {
  // The kind's name doubles as the message, and the original error survives as the cause.
  return Error::Of(kind, kind.name, std::move(error));
}

const ErrorKind& networkKind(int err) {
  switch (err) {
    case ECONNREFUSED:
      return errConnectRefused;
    case ETIMEDOUT:
      return errConnectTimeout;
    case EHOSTUNREACH:
    case ENETUNREACH:
      return errUnreachable;
    default:
      return errNetwork;
  }
}

}  // namespace vantel::db
