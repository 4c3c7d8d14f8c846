/*
 * Turns a query whose results are pushed to callbacks into rows that a caller pulls one at a time.
 * A thread runs PluginConn::Query and puts each reply into a bounded feed; the caller's thread
 * takes them out, converts cells to the core's form and applies the size limits. The first item is
 * awaited before the rows are handed out, so the columns or an early error are known by then. Both
 * threads share one cancelable context, and a final item carries the query's outcome.
 */
#include "driverrpc/plugin_rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "base/chan.h"
#include "base/text.h"
#include "base/thread.h"
#include "dbclient/drivers/session_errors.h"

namespace vantel::rpc {
namespace {

// Replies waiting between the plug-in's reader and the core; with the connection's own queue of
// 8 this bounds what a fast plug-in can have in memory ahead of a slow reader.
constexpr std::size_t kFeedQueue = 4;
// The "limit" of a query: the core stops reading by ending the rows, not by a count.
constexpr std::int64_t kNoRowLimit = (std::int64_t{1} << 53) - 1;

// A later result set: the rows end there.
inline constexpr ErrorKind kLaterResultSet{"a later result set"};

// One message from the query thread to the reader; `what` tells which of the other fields is
// filled.
struct feedItem {
  enum class What : std::uint8_t { columns, rows, end };
  What what = What::end;
  std::vector<Column> columns;
  std::vector<std::vector<Cell>> rows;
  Status status = Ok();  // for end
};

class pluginRows final : public db::driverRows {
 public:
  pluginRows(const Context& ctx, std::shared_ptr<PluginConn> conn,
             std::shared_ptr<const std::atomic<bool>> interrupted, std::string_view sql,
             std::vector<Cell> args, const db::readOptions& options)
      : conn_(std::move(conn)),
        interrupted_(std::move(interrupted)),
        run_(WithCancel(ctx)),
        sql_(sql),
        args_(std::move(args)),
        options_(options),
        feed_(kFeedQueue) {}

  // The order matters: closing the feed releases a producer still waiting to send its end item,
  // which cancelling does not, and the join must finish before the members that produce() uses are
  // destroyed.
  ~pluginRows() override {
    // Ending the context makes the host cancel the query and wait for its end.
    run_.cancel();
    feed_.Close();
    if (thread_.joinable()) thread_.join();
  }

  Status start() {
    thread_ = startThread("plugin rows", [this] { produce(); });
    auto first = feed_.Recv(Context::Background());
    if (!first) return Fail(failure(Fail(std::move(first).error())));
    switch (first->what) {
      case feedItem::What::columns:
        for (Column& c : first->columns) columns_.push_back(ToCoreColumn(std::move(c)));
        return Ok();
      case feedItem::What::rows:
        return Fail("the engine plug-in sent rows before their columns");
      case feedItem::What::end:
        // A statement that ended without sending columns gives an empty result, and next() then
        // returns false at once.
        done_ = true;
        if (!first->status) return Fail(failure(first->status));
        return Ok();
    }
    return Ok();
  }

  const std::vector<db::Column>& columns() const override { return columns_; }

  Result<bool> next(db::Row& row, int64_t& clipped) override {
    // Checked for every row, so an interrupt also stops the rows already waiting in batch_.
    if (interrupted_->load(std::memory_order_acquire)) {
      run_.cancel();
      return Fail(db::errInterrupted);
    }
    // A loop, because a reply may hold no rows; only the end item or an error stops the search for
    // the next one.
    while (at_ >= batch_.size()) {
      if (done_) return false;
      VANTEL_TRY_STATUS(refill());
    }
    std::vector<Cell>& cells = batch_[at_++];
    if (cells.size() != columns_.size()) {
      return Fail(fmt::format("the engine plug-in sent a row of {} values for {} columns",
                              cells.size(), columns_.size()));
    }
    row.resize(cells.size());
    // Starts at zero for each row, as ToCoreCell adds up the bytes of one row's cells in it.
    int64_t rowBytes = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      VANTEL_TRY_STATUS(ToCoreCell(std::move(cells[i]), row[i], options_, rowBytes, clipped));
    }
    return true;
  }

 private:
  void produce() {
    QueryHandler handler;
    handler.on_columns = [this](int set, std::vector<Column> columns) -> Status {
      // Failing here makes the host cancel the query; produce() recognises this kind below and
      // reports a normal end.
      if (set > 0) return Fail(kLaterResultSet);
      feedItem item;
      item.what = feedItem::What::columns;
      item.columns = std::move(columns);
      return feed_.Send(run_.ctx, std::move(item));
    };
    handler.on_rows = [this](std::vector<std::vector<Cell>> rows) -> Status {
      feedItem item;
      item.what = feedItem::What::rows;
      item.rows = std::move(rows);
      // Waits while the feed is full, which holds the query back until the reader catches up;
      // cancelling run_ ends the wait.
      return feed_.Send(run_.ctx, std::move(item));
    };
    auto outcome = conn_->Query(run_.ctx, sql_, args_, kNoRowLimit, handler, options_.readOnly);
    // The end item goes out under a background context, because run_ may already be cancelled and
    // the reader still needs the outcome.
    feedItem end;
    if (!outcome && !outcome.error().Is(kLaterResultSet)) end.status = Fail(outcome.error());
    // A reader that is gone has closed the feed, so this never waits for nobody.
    (void)feed_.Send(Context::Background(), std::move(end));
    feed_.Close();
  }

  Status refill() {
    auto item = feed_.Recv(Context::Background());
    if (!item) {
      done_ = true;
      return Fail(failure(Fail(std::move(item).error())));
    }
    switch (item->what) {
      case feedItem::What::rows:
        batch_ = std::move(item->rows);
        at_ = 0;
        return Ok();
      case feedItem::What::end:
        done_ = true;
        batch_.clear();
        at_ = 0;
        if (!item->status) return Fail(failure(item->status));
        return Ok();
      case feedItem::What::columns:
        return Ok();
    }
    return Ok();
  }

  // A query stopped through its context is an interrupted statement, whatever the plug-in said.
  Error failure(const Status& st) const {
    if (run_.ctx.IsDone()) {
      return Error::Of(db::errInterrupted, std::string(db::errInterrupted.name), st.error());
    }
    return st.error();
  }

  std::shared_ptr<PluginConn> conn_;
  std::shared_ptr<const std::atomic<bool>> interrupted_;
  CancelableContext run_;
  std::string sql_;
  std::vector<Cell> args_;
  db::readOptions options_;
  Chan<feedItem> feed_;
  std::thread thread_;

  // From here on the fields belong to the reading thread alone, so they need no lock.
  std::vector<db::Column> columns_;
  std::vector<std::vector<Cell>> batch_;
  std::size_t at_ = 0;
  bool done_ = false;
};

bool TextLike(db::Kind kind) { return kind != db::Kind::Binary && kind != db::Kind::Opaque; }

}  // namespace

// If start() fails, destroying `rows` cancels the query and joins its thread before the error is
// returned.
Result<std::unique_ptr<db::driverRows>> StartPluginRows(
    const Context& ctx, std::shared_ptr<PluginConn> conn,
    std::shared_ptr<const std::atomic<bool>> interrupted, std::string_view sql,
    std::vector<Cell> args, const db::readOptions& options) {
  auto rows = std::make_unique<pluginRows>(ctx, std::move(conn), std::move(interrupted), sql,
                                           std::move(args), options);
  VANTEL_TRY_STATUS(rows->start());
  return std::unique_ptr<db::driverRows>(std::move(rows));
}

Status ToCoreCell(Cell&& in, db::Cell& out, const db::readOptions& options, int64_t& rowBytes,
                  int64_t& clipped) {
  // Kind numbers above 10 become 10, so a plug-in's 200 is stored as 10.
  out.Kind = static_cast<db::Kind>(std::min<std::uint8_t>(in.Kind, 10));
  // The larger of the bytes received and the size reported counts: 100 bytes of data with Bytes
  // 5000 give 5000, and a negative Bytes counts as 0.
  const std::size_t size = std::max<std::size_t>(in.Data.size(), std::max(in.Bytes, 0));
  out.Bytes = static_cast<int32_t>(std::min<std::size_t>(size, INT32_MAX));
  out.Truncated = in.Truncated;
  if (options.full) {
    // A whole value is wanted: one the plug-in cut short cannot stand in for it.
    rowBytes += static_cast<int64_t>(size);
    if (in.Truncated || size > static_cast<std::size_t>(db::kFullReadCellBytes) ||
        rowBytes > db::kFullReadRowBytes) {
      return Fail(db::errFullReadLimit);
    }
    out.Data = std::move(in.Data);
    return Ok();
  }
  if (in.Data.size() > static_cast<std::size_t>(db::kPreviewBytes)) {
    const std::string_view v = in.Data;
    // Text is cut through CutUTF8 and may come out slightly shorter than the limit; binary and
    // opaque values are cut at exactly kPreviewBytes.
    out.Data.assign(TextLike(out.Kind) ? CutUTF8(v, db::kPreviewBytes)
                                       : v.substr(0, db::kPreviewBytes));
    out.Truncated = true;
  } else {
    out.Data = std::move(in.Data);
  }
  // Counts cells cut here as well as those the plug-in had already cut.
  if (out.Truncated) ++clipped;
  return Ok();
}

db::Column ToCoreColumn(Column&& c) {
  db::Column out;
  out.Name = std::move(c.Name);
  out.DatabaseType = std::move(c.DatabaseType);
  out.Nullable = c.Nullable;
  out.Length = c.Length;
  out.Precision = c.Precision;
  out.Scale = c.Scale;
  return out;
}

}  // namespace vantel::rpc
