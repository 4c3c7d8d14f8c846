#include "dbclient/core/result_stream.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "base/text.h"
#include "base/thread.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/sql/byte_words.h"

namespace vantel::db {

namespace {

// What the producer hands over: rows read since the last hand-over, and how reading ended
// after them (`row` while it goes on).
struct item {
  enum kind_t : uint8_t { row, end, more, cut, failed } kind = row;
  std::vector<Row> rows;
  std::vector<int64_t> clipped;  // per row
  std::optional<Error> err;
};

// Rows the consumer is done with, back to the producer to fill again: their cells keep their
// buffers, so a long read allocates nothing a row, and frees nothing on the consumer's thread
// that the producer's thread allocated (which costs both threads the allocator's lock). Rows a
// handler keeps (the grid does) never come back; rows with a large cell are not kept.
class rowPool {
 public:
  // The consumer: takes the rows' cells back (up to kPoolRows rows); `rows` is left empty.
  void giveBack(std::vector<Row>& rows) {
    {
      std::lock_guard lock(mu_);
      for (Row& r : rows) {
        if (rows_.size() >= kPoolRows) break;
        if (small(r)) rows_.push_back(std::move(r));
      }
      count_.store(rows_.size(), std::memory_order_relaxed);
    }
    rows.clear();  // what was not kept is freed here, outside the lock
  }

  // The producer: a row to fill, a pooled one where there is one (its cells emptied, as new).
  Row take() {
    if (spares_.empty() && count_.load(std::memory_order_relaxed) > 0) {
      std::lock_guard lock(mu_);
      spares_.swap(rows_);
      count_.store(0, std::memory_order_relaxed);
    }
    if (spares_.empty()) return Row{};
    Row r = std::move(spares_.back());
    spares_.pop_back();
    for (Cell& c : r) {
      c.Data.clear();
      c.Bytes = 0;
      c.Kind = Kind::Null;
      c.Truncated = false;
    }
    return r;
  }

 private:
  static constexpr size_t kPoolRows = 8192;
  static constexpr size_t kPoolCellBytes = 1024;

  static bool small(const Row& r) {
    for (const Cell& c : r) {
      if (c.Data.capacity() > kPoolCellBytes) return false;
    }
    return true;
  }

  std::mutex mu_;
  std::vector<Row> rows_;
  std::atomic<size_t> count_{0};
  std::vector<Row> spares_;  // the producer's own, taken from rows_ in one go
};

// The slot between the producer and the consumer: one item at a time. Neither side spins: a
// side that finds nothing to do sleeps until the other one fills or empties the slot (or its
// context ends), and the other side wakes it only then, so a read costs a lock a hand-over and
// a wake-up only where a side was asleep.
class handoff {
 public:
  // Puts the item in an empty slot; false (the item untouched) when the slot is full.
  bool offer(item& it) {
    {
      std::lock_guard lock(mu_);
      if (slot_) return false;
      slot_.emplace(std::move(it));
      if (!takerWaits_) return true;
    }
    changed_.notify_all();
    return true;
  }

  // Waits for an empty slot and puts the item there; false when `ctx` ends first.
  bool put(const Context& ctx, item&& it) {
    if (!wait(ctx, putterWaits_, [this] { return !slot_; })) return false;
    return offer(it);
  }

  // Waits for an item and takes it; the context's error when it ends first.
  Result<item> take(const Context& ctx) {
    if (!wait(ctx, takerWaits_, [this] { return slot_.has_value(); })) {
      return Fail(ctx.Err().error());
    }
    std::unique_lock lock(mu_);
    item it = std::move(*slot_);
    slot_.reset();
    const bool wake = putterWaits_;
    lock.unlock();
    if (wake) changed_.notify_all();
    return it;
  }

 private:
  // Waits until `ready` holds (under the lock) or `ctx` ends; false when it ended. An ended
  // context wins over a ready slot, so a cancelled side stops at its next call.
  template <typename Ready>
  bool wait(const Context& ctx, bool& waits, Ready ready) {
    if (ctx.IsDone()) return false;
    {
      std::lock_guard lock(mu_);
      if (ready()) return true;
    }
    AfterCancelHandle wake = AfterCancel(ctx, [this] {
      { std::lock_guard lock(mu_); }
      changed_.notify_all();
    });
    std::unique_lock lock(mu_);
    waits = true;
    while (!ctx.IsDone() && !ready()) changed_.wait(lock);
    waits = false;
    return !ctx.IsDone();
  }

  std::mutex mu_;
  std::condition_variable changed_;
  std::optional<item> slot_;
  bool takerWaits_ = false, putterWaits_ = false;
};

// Rows the producer gathers into one hand-over at most, and how long a gathered row may wait
// for the ones after it. A row that took the driver longer than kSlowRow to read goes over at
// once with those gathered before it: rows that trickle in show as they come. A consumer that
// is faster than the driver sleeps between hand-overs, so each one costs the producer a wake-up;
// a few hundred rows a hand-over keep that a small part of the read.
constexpr size_t kChunkRows = 256;
constexpr auto kGatherFor = std::chrono::milliseconds(5);
constexpr auto kSlowRow = std::chrono::milliseconds(1);
// While the consumer has not yet taken the last hand-over, rows go on gathering up to these
// bounds before the producer waits for it: a consumer that is slow to be scheduled then costs
// no reading time.
constexpr size_t kGatherRows = 4096;
constexpr int64_t kGatherBytes = 1024 * 1024;

int64_t digits(int64_t n) {
  int64_t d = n < 0 ? 2 : 1;
  for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++d;
  return d;
}

// The bytes of a JSON string body as the Go-compatible writer escapes it.
int64_t jsonStringBytes(std::string_view s) {
  int64_t n = 2;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t') {
      n += 2;
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      n += 6;
    } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      n += 6;
      i += 2;
    } else {
      n += 1;
    }
  }
  return n;
}

// What each byte of printable ASCII costs in a JSON string (escapes included); 0 for the bytes
// the full count handles (control characters and everything from 0x80).
constexpr std::array<uint8_t, 256> kPlainJSONBytes = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[static_cast<size_t>(c)] = 1;
  t['"'] = t['\\'] = 2;
  t['<'] = t['>'] = t['&'] = 6;
  return t;
}();

// True when one of the eight bytes of `w` is below 0x20, from 0x80, or one that JSON escapes
// ('"', '\\', '<', '>', '&'): the bytes the plain count cannot take eight at a time.
bool anyEscapedByte(uint64_t w) {
  using namespace words;
  return (anyHigh(w) | anyBelow(w, 0x20) | anyOf(w, '"') | anyOf(w, '\\') | anyOf(w, '<') |
          anyOf(w, '>') | anyOf(w, '&')) != 0;
}

// The JSON string bytes of a text of printable ASCII only, eight bytes at a time where none of
// them needs a look (most cells); -1 for any other text, which the full count handles.
int64_t plainJSONStringBytes(std::string_view s) {
  int64_t n = 2;
  uint8_t all = 1;
  auto each = [&](const char* p, size_t len) {
    for (size_t i = 0; i < len; ++i) {
      const uint8_t b = kPlainJSONBytes[static_cast<unsigned char>(p[i])];
      n += b;
      all &= b != 0;
    }
  };
  size_t at = 0;
  for (; at + 8 <= s.size(); at += 8) {
    if (anyEscapedByte(words::load(s.data() + at))) {
      each(s.data() + at, 8);
    } else {
      n += 8;
    }
  }
  each(s.data() + at, s.size() - at);
  return all ? n : -1;
}

// The length of each kind's text, by kind byte ("opaque" above the last one).
const std::array<uint8_t, 256> kKindTextBytes = [] {
  std::array<uint8_t, 256> t{};
  for (size_t k = 0; k < t.size(); ++k) {
    t[k] = static_cast<uint8_t>(KindText(static_cast<Kind>(k)).size());
  }
  return t;
}();

// The producer: reads rows until the end, an error, one row past the limit, or until the
// channel refuses (the consumer stopped). The first row goes over at once; after it rows gather
// into hand-overs of kChunkRows, so a fast read costs one wake-up a chunk, not one a row. A
// hand-over goes early when its oldest row has waited kGatherFor or its newest row was slow to
// come; while the consumer has not taken the last one, rows keep gathering (to kGatherRows or
// kGatherBytes).
void produce(const Context& ctx, driverRows& rows, int rowLimit, handoff& ch, rowPool& pool) {
  item it;
  int64_t read = 0, bytes = 0;
  std::chrono::steady_clock::time_point oldest{};
  // One clock reading a row: a row's read starts where the one before it was got.
  auto asked = std::chrono::steady_clock::now();
  for (;;) {
    Row row = pool.take();
    int64_t clipped = 0;
    auto more = rows.next(row, clipped);
    const auto got = std::chrono::steady_clock::now();
    const bool slow = got - asked >= kSlowRow;
    asked = got;
    if (!more) {
      it.kind = item::failed;
      it.err = std::move(more).error();
    } else if (!*more) {
      it.kind = rows.cutShort() ? item::cut : item::end;
    } else if (read == rowLimit) {
      it.kind = item::more;
    } else {
      ++read;
      if (it.rows.empty()) {
        oldest = got, bytes = 0;
        it.rows.reserve(kChunkRows);
        it.clipped.reserve(kChunkRows);
      }
      for (const Cell& c : row) bytes += static_cast<int64_t>(c.Data.size());
      it.rows.push_back(std::move(row));
      it.clipped.push_back(clipped);
      if (it.rows.size() < kGatherRows && bytes < kGatherBytes) {
        const bool due =
            read == 1 || it.rows.size() % kChunkRows == 0 || slow || got - oldest >= kGatherFor;
        if (!due) continue;
        if (ch.offer(it)) it = item{};
        continue;
      }
    }
    const bool last = it.kind != item::row;
    if (!ch.put(ctx, std::move(it)) || last) return;
    it = item{};
    asked = std::chrono::steady_clock::now();  // the wait for the consumer is no row's read
  }
}

// The consumer's state: the pending batch and the summary so far.
class consumer {
 public:
  consumer(const Context& ctx, const streamLimits& limits, const EventHandler& handler,
           rowPool& pool)
      : ctx_(ctx), limits_(limits), handler_(handler), pool_(pool) {}

  // Takes one row; false when a limit stopped the read before it.
  Result<bool> add(Row& cells, int64_t clipped) {
    int64_t held = 0, encoded = 2 + static_cast<int64_t>(cells.size());  // [ , ... ]
    for (const Cell& c : cells) {
      held += static_cast<int64_t>(c.Data.size());
      encoded += encodedCellBytes(c);
    }
    if (!limits_.full) {
      if (summary_.EncodedBytes + encoded > limits_.maxEncoded) return stop("bytes");
      if (summary_.HeldBytes + held > limits_.maxHeld) return stop("memory");
      if (!pending_.empty() && pendingBytes_ + held > kBatchBytes) VANTEL_TRY_STATUS(flush());
    }
    summary_.EncodedBytes += encoded;
    summary_.HeldBytes += held;
    summary_.ClippedCells += clipped;
    pendingBytes_ += held;
    pending_.push_back(std::move(cells));
    if (limits_.full || pending_.size() >= kBatchRows) VANTEL_TRY_STATUS(flush());
    return true;
  }

  Status flush() {
    if (pending_.empty()) return Ok();
    Event e;
    e.Kind = "rows";
    e.Set = limits_.set;
    e.Rows.swap(pending_);
    pendingBytes_ = 0;
    summary_.Rows += static_cast<int64_t>(e.Rows.size());
    Status handled = handler_(ctx_, e);
    // Rows the handler left in the event go back to be filled again, a few dozen at a time (a
    // full read flushes every row); the emptied vector keeps its capacity for the next batch.
    for (Row& r : e.Rows) done_.push_back(std::move(r));
    e.Rows.clear();
    if (done_.size() >= kReturnRows) pool_.giveBack(done_);
    pending_.swap(e.Rows);
    return handled;
  }

  Status emit(const char* kind, std::vector<Column> columns = {}) {
    Event e;
    e.Kind = kind;
    e.Set = limits_.set;
    e.Columns = std::move(columns);
    return handler_(ctx_, e);
  }

  bool stop(const char* word) {
    summary_.Stop = word;
    summary_.Truncated = true;
    return false;
  }

  QuerySummary& summary() { return summary_; }

 private:
  const Context& ctx_;
  const streamLimits& limits_;
  const EventHandler& handler_;
  static constexpr size_t kReturnRows = 64;
  rowPool& pool_;
  std::vector<Row> done_;  // rows handled, not yet given back
  std::vector<Row> pending_;
  int64_t pendingBytes_ = 0;
  QuerySummary summary_;
};

// Receives items until the read ends or stops; flushes the batch on every tick.
Result<QuerySummary> consume(const Context& ctx, handoff& ch, consumer& c, int64_t timeoutSeconds) {
  const auto& clock = ctx.clock();
  SteadyTime nextTick = clock->Steady() + kBatchTick;
  auto tick = WithDeadline(ctx, nextTick);
  for (;;) {
    auto got = ch.take(tick.ctx);
    if (!got) {
      if (ctx.IsDone()) return Fail(statementEnded(ctx.Err().error(), timeoutSeconds));
      if (!tick.ctx.IsDone()) return Fail(std::move(got).error());
      VANTEL_TRY_STATUS(c.flush());
      const SteadyTime now = clock->Steady();
      while (nextTick <= now) nextTick += kBatchTick;
      tick = WithDeadline(ctx, nextTick);
      continue;
    }
    item& it = *got;
    for (size_t i = 0; i < it.rows.size(); ++i) {
      VANTEL_TRY(bool taken, c.add(it.rows[i], it.clipped[i]));
      if (!taken) return c.summary();
    }
    switch (it.kind) {
      case item::row:
        break;
      case item::more:
        c.stop("rows");
        return c.summary();
      case item::cut:
        c.stop("bytes");
        return c.summary();
      case item::end:
        c.summary().Complete = true;
        return c.summary();
      case item::failed:
        if (it.err->Is(errInterrupted) && ctx.IsDone()) {
          return Fail(statementEnded(ctx.Err().error(), timeoutSeconds));
        }
        return Fail(std::move(*it.err));
    }
  }
}

}  // namespace

int64_t encodedCellBytes(const Cell& cell) {
  // {"kind":"…","data":…,"bytes":N} plus ,"encoding":"base64" and ,"truncated":true
  int64_t n = 9 + kKindTextBytes[static_cast<uint8_t>(cell.Kind)] + 9 + 9 + digits(cell.Bytes) + 1;
  int64_t plain = cell.Kind != Kind::Binary ? plainJSONStringBytes(cell.Data) : -1;
  if (plain >= 0) {
    n += plain;
  } else if (cell.Kind != Kind::Binary && ValidUTF8(cell.Data)) {
    n += jsonStringBytes(cell.Data);
  } else {
    n += 2 + static_cast<int64_t>((cell.Data.size() + 2) / 3 * 4) + 20;
  }
  if (cell.Truncated) n += 17;
  return n;
}

Result<QuerySummary> streamRows(const Context& ctx, driverConn& conn,
                                std::unique_ptr<driverRows> rows, const streamLimits& limits,
                                const EventHandler& handler, int64_t timeoutSeconds) {
  rowPool pool;
  consumer c(ctx, limits, handler, pool);
  VANTEL_TRY_STATUS(c.emit("start", rows->columns()));
  auto [producerCtx, stopProducer] = WithCancel(ctx);
  conn.clearInterrupt();
  AfterCancelHandle interrupt = AfterCancel(producerCtx, [&conn] { conn.interrupt(); });
  handoff ch;
  std::thread producer = startThread(
      "row reader", [&, pctx = producerCtx] { produce(pctx, *rows, limits.rowLimit, ch, pool); });
  auto result = consume(ctx, ch, c, timeoutSeconds);
  // Ending early (a limit, a handler error) stops the producer where it is: in Send, or inside
  // a step, which the interrupt ends.
  if (!result || !result->Complete) stopProducer();
  producer.join();
  interrupt.Stop();
  stopProducer();
  const int64_t sets = rows->resultSets();
  rows.reset();
  if (!result) return result;
  VANTEL_TRY_STATUS(c.flush());
  result = c.summary();
  result->ResultSets = sets;
  VANTEL_TRY_STATUS(c.emit("end"));
  return result;
}

}  // namespace vantel::db
