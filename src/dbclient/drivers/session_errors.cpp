/*
 * Builds the errors and the limit note that describe a failed connection, an ended statement or a
 * cut result. Each new error that is given a cause keeps it beneath itself in the chain, so
 * identity checks still reach it. A connection failure also stores its bare reason as a link of
 * its own, which the lookup later finds by walking the chain. The functions share no state.
 */
#include "dbclient/drivers/session_errors.h"

#include <fmt/format.h>

#include "base/context.h"
#include "base/text.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/records.h"

namespace vantel::db {

namespace {

// Marks the record inside the chain so the reason can be read back.
inline constexpr ErrorKind errConnectionReason{"connection failure reason"};

}  // namespace

bool readConnectionLost(const Error& error) {
  return connectionLost(error) || error.Is(errSessionConnectionFailed) ||
         error.Is(errTransactionLost);
}

Error incompleteRead(Error cause, int64_t rows) {
  // The text must be complete before the return, which moves the cause whose message it quotes.
  std::string text =
      readConnectionLost(cause)
          ? fmt::format("the connection was lost after {} rows; this result is incomplete", rows)
          : fmt::format("{} after {} rows; this result is incomplete", cause.message(), rows);
  return Error::Of(errResultIncomplete, std::move(text), std::move(cause));
}

Error connectionFailure(std::string_view phase, std::string_view reason) {
  std::string text = fmt::format("{}: {}", phase, reason);
  return Error::Of(errConnectionFailure, std::move(text),
                   Error::Of(errConnectionReason, std::string(reason)));
}

Error connectionFailure(std::string_view phase, std::string_view reason, Error cause) {
  std::string text = fmt::format("{}: {}", phase, reason);
  return Error::Of(errConnectionFailure, std::move(text),
                   Error::Of(errConnectionReason, std::string(reason), std::move(cause)));
}

std::string connectionFailureReason(const Error& error) {
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    // Compares this link's own kind, since Is would already match the outer failure, whose message
    // holds the phase too: for phase "dial" and reason "refused" the result is "refused", not
    // "dial: refused". With nested failures the outermost reason wins.
    if (e->kind() == &errConnectionReason) return e->message();
  }
  return {};
}

Error statementEnded(const Error& contextError, int64_t timeoutSeconds) {
  if (contextError.Is(kDeadlineExceeded)) {
    return Error::Of(errQueryTimeout,
                     fmt::format("query timed out after {} s; raise Query timeout in the profile",
                                 timeoutSeconds),
                     contextError);
  }
  // Any context error other than a passed deadline counts as a cancellation.
  return Error::Of(errCancelled, errCancelled.name, contextError);
}

std::string LimitNote(const QuerySummary& summary, int rowLimit, std::string_view source) {
  std::string note;
  auto add = [&](const std::string& part) {
    if (!note.empty()) note += ' ';
    note += part;
  };
  // The script test comes first, so a script at the largest limit still gets the statement advice.
  // An unknown Stop adds nothing.
  if (summary.Stop == "rows") {
    // At the largest limit no Fetch more is offered: only a narrower query shows the rest.
    add(source == "script"
            ? fmt::format("Stopped at the {}-row limit; narrow the statement to see the rest.",
                          GroupDigits(rowLimit))
        : rowLimit >= kMaxRowLimit
            ? fmt::format("Stopped at the {}-row limit, the most one read loads; narrow the "
                          "query to see the rest.",
                          GroupDigits(rowLimit))
            : fmt::format("Stopped at the {}-row limit; Fetch more reads the rest.",
                          GroupDigits(rowLimit)));
  } else if (summary.Stop == "memory") {
    add("Stopped at 128 MiB of results in memory; narrow the query.");
  } else if (summary.Stop == "bytes") {
    add("Stopped at the result size budget; narrow the query.");
  }
  // Clipping is independent of Stop: a memory stop with one clipped cell gives both sentences, and
  // clipping alone still gives a note.
  if (summary.ClippedCells > 0) {
    add(summary.ClippedCells == 1
            ? std::string("1 cell shows a 64 KiB preview.")
            : fmt::format("{} cells show a 64 KiB preview.", GroupDigits(summary.ClippedCells)));
  }
  return note;
}

}  // namespace vantel::db
