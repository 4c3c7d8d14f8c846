// The host side of one engine plug-in connection: one plug-in process, started from an argv
// array with an explicit environment, spoken to in frames (protocol.h).
//
// - One reader thread per process cuts frames from the plug-in's output and routes each reply by
//   its "id" to the queue of the request waiting for it (capacity 8; a full queue holds the
//   reader, and so the plug-in, until the request takes a reply).
// - A lock per connection lets one request run at a time; Cancel and the cancel that a request
//   sends when its context ends may be written while it runs.
// - When the request's context ends, the host sends "cancel" for it and waits up to
//   cancel_grace for its final reply; a plug-in that does not stop by then is ended and the
//   connection is lost. The request returns the context's error either way.
// - A lost connection (oversized or malformed frame, output ended, plug-in gone, a write that
//   failed, a remote error marked lost) kills the process group at once; every request then
//   fails with an error whose text is "session connection failed; it reopens on the next
//   request" and that Is(kPluginLost), its cause saying why. Reopening is the caller's: a new
//   PluginConn starts a fresh process.
// - Close sends "close", waits up to close_grace for its reply, then kills the process group,
//   so nothing the plug-in started outlives the connection. Closing while a request runs ends
//   the plug-in at once, and that request fails as lost.
// Methods are safe from any thread; requests queue on the connection lock.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "driverrpc/protocol.h"

namespace vantel::rpc {

// The connection to the plug-in was lost; the session reopens on its next request.
inline constexpr ErrorKind kPluginLost{"engine plug-in connection lost"};
// The plug-in answered a request with an error.
inline constexpr ErrorKind kPluginRemote{"engine plug-in error"};
// The plug-in answered with an error marked as a refused sign-in (also Is kPluginRemote).
inline constexpr ErrorKind kPluginAuth{"engine plug-in sign-in refused"};

inline constexpr std::string_view kSessionConnectionFailed =
    "session connection failed; it reopens on the next request";

// True when err is or wraps a plug-in's remote error marked as an authentication failure.
[[nodiscard]] bool IsRemoteAuthError(const Error& err);

// How to start a plug-in. Plain data.
struct PluginSpec {
  std::vector<std::string> argv;  // the executable's path first
  std::vector<std::string> env;   // "NAME=value": the plug-in's whole environment
  std::string dir;                // working folder; empty: this process's
  std::chrono::milliseconds cancel_grace{3000};
  std::chrono::milliseconds close_grace{3000};
};

// The variables of this process that a plug-in gets by default (PATH, HOME, locale, time zone,
// TMPDIR), as "NAME=value" items. Secrets never travel in the environment.
[[nodiscard]] std::vector<std::string> DefaultPluginEnv();

// Receives a query's results on the calling thread; a failure stops the query (the host
// cancels it) and is what Query returns.
struct QueryHandler {
  std::function<Status(int set, std::vector<Column> columns)> on_columns;
  std::function<Status(std::vector<std::vector<Cell>> rows)> on_rows;
};

struct QueryOutcome {
  std::int64_t affected = -1;  // as the plug-in reports it; -1 when unknown
  int result_sets = 0;
  std::int64_t rows = 0;
};

class PluginConn {
 public:
  // Starts the plug-in process and its reader thread. Fails when the program cannot start.
  [[nodiscard]] static Result<std::unique_ptr<PluginConn>> Start(const PluginSpec& spec);
  ~PluginConn();  // closes (with the close grace) when Close was not called
  PluginConn(const PluginConn&) = delete;
  PluginConn& operator=(const PluginConn&) = delete;

  // The nine operations.
  [[nodiscard]] Status Open(const Context& ctx, const ConnectConfig& config);
  [[nodiscard]] Status Ping(const Context& ctx);
  // Runs a statement that returns no rows; the rows affected, -1 when unknown.
  [[nodiscard]] Result<std::int64_t> Exec(const Context& ctx, std::string_view sql,
                                          const std::vector<Cell>& args = {});
  // Runs a statement and streams at most `limit` rows into handler. `readOnly` tells the
  // plug-in that the statement is a read, which must not change its database.
  [[nodiscard]] Result<QueryOutcome> Query(const Context& ctx, std::string_view sql,
                                           const std::vector<Cell>& args, std::int64_t limit,
                                           const QueryHandler& handler, bool readOnly = false);
  [[nodiscard]] Status Begin(const Context& ctx);
  [[nodiscard]] Status Commit(const Context& ctx);
  [[nodiscard]] Status Rollback(const Context& ctx);
  // Asks the plug-in to stop the running request, if any; does not wait. The request then
  // returns the plug-in's answer (usually its cancellation error).
  void Cancel();
  // Ends the connection; later requests fail as lost. Calling it again does nothing.
  Status Close(const Context& ctx);

  // The loss, once the connection is lost (or closed).
  [[nodiscard]] std::optional<Error> lost() const;
  [[nodiscard]] pid_t pid() const;
  // What the plug-in wrote to standard error so far (its own log, bounded).
  [[nodiscard]] std::string log() const;

  struct State;

 private:
  explicit PluginConn(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace vantel::rpc
