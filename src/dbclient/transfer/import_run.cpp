#include "dbclient/transfer/import_run.h"

#include <algorithm>
#include <chrono>

#include "dbclient/core/client.h"
#include "dbclient/core/driver.h"
#include "dbclient/core/records.h"
#include "dbclient/core/session.h"
#include "dbclient/core/statement_check.h"
#include "dbclient/core/workspace.h"

namespace vantel::db {

namespace {

constexpr char kUnavailable[] = "write session is unavailable; turn write mode off and on again";

// One error whose message is the parts' messages, one per line; the last part is its cause.
Error combined(const std::vector<std::string>& parts, Error cause) {
  std::string text;
  for (const std::string& p : parts) text += p + "\n";
  text += cause.message();
  return Error::WithCause(std::move(text), std::move(cause));
}

// Half of MySQL's packet limit caps a batch's values, so the server never drops the connection.
int64_t batchBytes(const Context& ctx, const Client& client, Session& writer) {
  int64_t cap = kImportBatchBytes;
  if (client.Dialect() != "mysql") return cap;
  Statement st;
  st.SQL = "SELECT @@max_allowed_packet";
  int64_t packet = 0;
  auto read = writer.query(
      ctx, false, Duration::zero(),
      [&packet](const Context&, Event& e) -> Status {
        if (!e.Rows.empty() && !e.Rows[0].empty()) packet = std::atoll(e.Rows[0][0].Data.c_str());
        return Ok();
      },
      st);
  if (read && packet > 0) cap = std::min(cap, packet / 2);
  return cap;
}

}  // namespace

Status ImportPlan::validate() const {
  if (Columns.empty() || Source.size() != Columns.size())
    return Fail("map at least one CSV column to a table column");
  if (Fields < 1) return Fail("the preview is out of date; press Read file again");
  for (int s : Source) {
    if (s < 0 || s >= Fields)
      return Fail("the mapping names a CSV column the file does not have; press Read file again");
  }
  return Ok();
}

int ImportPlan::rowsPerStatement(std::string_view dialect, std::string_view prefix) const {
  const int64_t columns = std::max<int64_t>(1, static_cast<int64_t>(Columns.size()));
  const int64_t limit = dialect == "sqlite" ? 32'766 : dialect == "sqlserver" ? 2'098 : 65'535;
  int64_t rows = std::min<int64_t>(limit / columns, Batch);
  if (dialect == "sqlite") {
    rows =
        std::min<int64_t>(rows, (65'472 - static_cast<int64_t>(prefix.size())) / (3 * columns + 4));
  }
  return static_cast<int>(std::max<int64_t>(rows, 1));
}

Result<std::string> insertPrefix(const Client& client, const ImportPlan& plan) {
  VANTEL_TRY(Statement st, client.TableStatement(plan.Table, false, ""));
  constexpr std::string_view kSelect = "SELECT * FROM ";
  std::string_view reference = st.SQL;
  if (reference.starts_with(kSelect)) reference.remove_prefix(kSelect.size());
  std::string out = "INSERT INTO " + std::string(reference) + " (";
  for (size_t i = 0; i < plan.Columns.size(); ++i) {
    if (i > 0) out += ", ";
    out += client.QuoteIdentifier(plan.Columns[i]);
  }
  out += ") VALUES ";
  return out;
}

std::string insertSQL(const Client& client, std::string_view prefix, int rows, int columns) {
  std::string out(prefix);
  out.reserve(prefix.size() + static_cast<size_t>(rows) * (static_cast<size_t>(columns) * 4 + 4));
  int n = 1;
  for (int r = 0; r < rows; ++r) {
    out += r == 0 ? "(" : ", (";
    for (int c = 0; c < columns; ++c) {
      if (c > 0) out += ", ";
      out += client.Placeholder(n++);
    }
    out += ")";
  }
  return out;
}

Result<reviewedImport> reviewImport(const Client& client, const ImportPlan& plan) {
  VANTEL_TRY_STATUS(plan.validate());
  VANTEL_TRY(std::string prefix, insertPrefix(client, plan));
  const int rows = plan.rowsPerStatement(client.Dialect(), prefix);
  const int columns = static_cast<int>(plan.Columns.size());
  std::string shown = insertSQL(client, prefix, std::min(rows, 2), columns);
  if (rows > 2) shown += ", …";
  reviewedImport review;
  review.Rows = rows;
  review.SQL = "BEGIN;\n" + shown + ";\n-- " + std::to_string(rows) +
               " rows per INSERT with values from the file as text, repeated to the end of the "
               "file";
  if (plan.KeepBatches)
    review.SQL += "\n-- COMMIT after each INSERT; a failure keeps the earlier batches";
  review.SQL += "\nCOMMIT;";
  return review;
}

Status importCSV(const Context& parent, const Client& client,
                 const std::shared_ptr<Session>& writer, ImportProgress* progress,
                 const ImportPlan& plan) {
  if (writer == nullptr) return Fail("turn write mode on to import");
  VANTEL_TRY_STATUS(plan.validate());
  ImportProgress own;
  ImportProgress& counts = progress != nullptr ? *progress : own;
  if (writer->Transaction().first) {
    return Fail(
        "commit or roll back the open transaction first; an import commits on its own. Nothing "
        "was imported");
  }
  VANTEL_TRY(std::string prefix, insertPrefix(client, plan));
  if (writer->closed() || writer->busy() || !writer->writable()) return Fail(kUnavailable);

  auto [ctx, cancel] = WithCancel(parent);
  VANTEL_TRY(auto file, openCSV(plan.Path, plan.Options, plan.Fields));
  csvReader& reader = *file->reader;
  std::vector<std::string> fields;
  if (plan.Options.Header) {
    auto header = reader.next(fields);
    if (!header) return Fail(csvError(std::move(header).error()));
  }
  VANTEL_TRY_STATUS(writer->ready(ctx));

  const std::string& dialect = client.Dialect();
  const int rows = plan.rowsPerStatement(dialect, prefix);
  const int columns = static_cast<int>(plan.Columns.size());
  const std::string full = insertSQL(client, prefix, rows, columns);
  VANTEL_TRY_STATUS(validateStatement(full, dialect, true));
  const int64_t maxBytes = batchBytes(ctx, client, *writer);

  VANTEL_TRY_STATUS(writer->Begin(ctx));
  bool inTransaction = true;

  std::vector<Arg> args;
  args.reserve(static_cast<size_t>(rows) * static_cast<size_t>(columns));
  int batchRows = 0;
  int64_t batchValueBytes = 0;
  int64_t firstLine = 0;
  int64_t lastLine = 0;

  auto flush = [&]() -> Status {
    if (batchRows == 0) return Ok();
    auto done = writer->Exec(
        ctx, batchRows == rows ? full : insertSQL(client, prefix, batchRows, columns), args);
    if (!done) {
      if (ctx.IsDone()) return ctx.Err();
      Error e = std::move(done).error();
      std::string text = "rows on file lines " + std::to_string(firstLine) + "–" +
                         std::to_string(lastLine) + ": " + constraintHint(e) + e.message();
      return Fail(Error::WithCause(std::move(text), std::move(e)));
    }
    counts.Rows.fetch_add(batchRows);
    if (plan.KeepBatches) {
      if (auto c = writer->Commit(ctx); !c) {
        inTransaction = false;
        return Fail(combined({"commit outcome of the last batch is unknown; check the table "
                              "before retrying and reopen write mode"},
                             std::move(c).error()));
      }
      inTransaction = false;
      counts.Committed.fetch_add(batchRows);
      VANTEL_TRY_STATUS(writer->Begin(ctx));
      inTransaction = true;
    }
    batchRows = 0;
    batchValueBytes = 0;
    args.clear();
    return Ok();
  };

  auto run = [&]() -> Status {
    for (;;) {
      auto more = reader.next(fields);
      if (!more) return Fail(csvError(std::move(more).error()));
      if (!*more) break;
      if (batchRows == 0) firstLine = reader.line();
      lastLine = reader.line();
      for (int source : plan.Source) {
        const std::string& f = fields[static_cast<size_t>(source)];
        if (plan.Options.isNull(f)) {
          args.emplace_back(std::nullopt);
        } else {
          args.emplace_back(f);
          batchValueBytes += static_cast<int64_t>(f.size());
        }
      }
      ++batchRows;
      counts.Bytes.store(file->counter->count());
      if (batchRows == rows || batchValueBytes >= maxBytes) VANTEL_TRY_STATUS(flush());
    }
    VANTEL_TRY_STATUS(flush());
    counts.Bytes.store(file->counter->count());
    if (ctx.IsDone()) return ctx.Err();
    inTransaction = false;
    if (auto c = writer->Commit(ctx); !c) {
      return Fail(combined({"commit outcome is unknown; check the table before retrying and "
                            "reopen write mode"},
                           std::move(c).error()));
    }
    if (!plan.KeepBatches) counts.Committed.store(counts.Rows.load());
    return Ok();
  };

  Status result = run();
  if (inTransaction) {
    auto [undo, stop] = WithTimeout(Context::Background(), std::chrono::seconds(3));
    if (auto r = writer->Rollback(undo); !r) {
      std::vector<std::string> parts;
      if (!result) parts.push_back(result.error().message());
      parts.push_back("rollback could not be confirmed; check the database and reopen write mode");
      parts.push_back("session connection failed; it reopens on the next request");
      result = Fail(combined(parts, std::move(r).error()));
    }
    stop();
  }
  cancel();
  return result;
}

Result<reviewedImport> ImportReview(Workspace& ws, const ImportPlan& plan) {
  auto client = ws.client();
  if (client == nullptr) return Fail("open a connection first");
  return reviewImport(*client, plan);
}

Status ImportCSV(const Context& ctx, Workspace& ws, ImportProgress* progress,
                 const ImportPlan& plan) {
  auto client = ws.client();
  if (client == nullptr) return Fail("open a connection first");
  return importCSV(ctx, *client, ws.writer(), progress, plan);
}

}  // namespace vantel::db
