// Streaming one statement's rows: a producer thread reads rows (cells already clipped by the
// driver) and hands them over in gathered chunks through a one-slot hand-off to the calling
// thread, which batches them into events, applies the row and byte limits and fills the summary.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/drivers/driver.h"
#include "dbclient/drivers/records.h"
#include "dbclient/drivers/values.h"

namespace vantel::db {

// Receives the events of a read on the calling thread; an error stops the read and is returned.
// The event is the handler's to keep: it may move the rows out (nothing reads them afterwards).
using EventHandler = std::function<Status(const Context& ctx, Event& event)>;

// Batches: at most 100 rows and 512 KiB of cell data, and whatever is pending on every 50 ms
// tick of the context's clock.
inline constexpr size_t kBatchRows = 100;
inline constexpr int64_t kBatchBytes = 512 * 1024;
inline constexpr Duration kBatchTick = std::chrono::milliseconds(50);
// What a streamed run may hold in memory (the sum of its cells' stored bytes).
inline constexpr int64_t kStreamHeldBytes = 128 * 1024 * 1024;

struct streamLimits {
  int rowLimit = kDefaultRowLimit;        // rows passed on at most
  int64_t maxEncoded = kDefaultMaxBytes;  // the result's JSON size at most ("bytes")
  int64_t maxHeld = kStreamHeldBytes;     // stored cell bytes at most ("memory")
  bool full = false;                      // one "rows" event a row, no byte limits
  int set = 0;                            // the result-set index of the events
};

// Streams `rows` to `handler`: "start" with the columns, "rows" batches, "end". Stops quietly at
// a limit (summary Stop "rows", "bytes" or "memory", Truncated set, Complete false); returns the
// driver's, the handler's or the context's error otherwise (an ended context as
// statementEnded with `timeoutSeconds`). `conn` is interrupted when the context ends; it and
// `rows` are used by the producer thread until this returns.
[[nodiscard]] Result<QuerySummary> streamRows(const Context& ctx, driverConn& conn,
                                              std::unique_ptr<driverRows> rows,
                                              const streamLimits& limits,
                                              const EventHandler& handler, int64_t timeoutSeconds);

// The length of Cell::MarshalJSON without building it.
[[nodiscard]] int64_t encodedCellBytes(const Cell& cell);

}  // namespace vantel::db
