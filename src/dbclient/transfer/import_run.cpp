/*
 * Turns a column mapping into multi-row INSERT statements, either as text for the user to review
 * or as an import run on the write session. Both ways validate the plan first and build the same
 * statement prefix, so the review names the table and columns the run writes to. The run also
 * needs a write session without an open transaction.
 */
#include "dbclient/transfer/import_run.h"

#include <algorithm>
#include <chrono>

#include "dbclient/core/client.h"
#include "dbclient/core/session.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/driver.h"
#include "dbclient/drivers/records.h"
#include "dbclient/sql/statement_check.h"

namespace vantel::db {

// Source runs parallel to Columns and holds 0-based CSV field numbers. With Fields = 3, {2, 0}
// passes and {3} fails. One field may feed several columns.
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

// Takes the smaller of Batch and the bound values allowed per statement divided by the columns. On
// "sqlserver" with 10 columns and a Batch of 500 that is 2,098 / 10 = 209 rows.
int ImportPlan::rowsPerStatement(std::string_view dialect, std::string_view prefix) const {
  const int64_t columns = std::max<int64_t>(1, static_cast<int64_t>(Columns.size()));
  const int64_t limit = dialect == "sqlite" ? 32'766 : dialect == "sqlserver" ? 2'098 : 65'535;
  int64_t rows = std::min<int64_t>(limit / columns, Batch);
  // SQLite gets a second cap from the length of the statement text. With 10 columns and a 72-byte
  // prefix it is 65,400 / 34 = 1,923 rows, below the 3,276 that the values allow.
  if (dialect == "sqlite") {
    rows =
        std::min<int64_t>(rows, (65'472 - static_cast<int64_t>(prefix.size())) / (3 * columns + 4));
  }
  // A very wide table or a long prefix can bring the quotient to zero or below; one row is still
  // sent.
  return static_cast<int>(std::max<int64_t>(rows, 1));
}

Result<std::string> insertPrefix(const Client& client, const ImportPlan& plan) {
  VANTEL_TRY(Statement st, client.TableStatement(plan.Table, false, ""));
  // Cutting this off the table's SELECT leaves its reference as the client wrote it, so the INSERT
  // names the table in the same form.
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
  // Numbering runs on across rows, so values must be bound row by row. Two rows of three columns
  // use 1 to 3 and then 4 to 6.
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
  // At most two rows of placeholders are shown, while Rows and the remark below give the real
  // number per statement.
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

Status importCSV(const Context& ctx, const Client& client, const std::shared_ptr<Session>& writer,
                 ImportProgress* progress, const ImportPlan& plan) {
  if (writer == nullptr) return Fail("turn write mode on to import");
  VANTEL_TRY_STATUS(plan.validate());
  // Stands in when the caller wants no progress, so execImport gets a record either way.
  ImportProgress own;
  ImportProgress& counts = progress != nullptr ? *progress : own;
  // The import's own commit would otherwise also commit the changes pending in that transaction.
  if (writer->Transaction().first) {
    return Fail(
        "commit or roll back the open transaction first; an import commits on its own. Nothing "
        "was imported");
  }
  VANTEL_TRY(std::string prefix, insertPrefix(client, plan));
  return writer->execImport(ctx, prefix, counts, plan);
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
  // The writer may be null here; importCSV turns that into the message about write mode.
  return importCSV(ctx, *client, ws.writer(), progress, plan);
}

}  // namespace vantel::db
