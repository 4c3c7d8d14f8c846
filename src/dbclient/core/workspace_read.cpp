// "query", "explain" and "explain_analyze": the statement at the caret, run on the read-only
// session within the row limits, its rows streamed to the caller.
#include <algorithm>
#include <string>
#include <string_view>

#include "dbclient/core/catalog_seam.h"
#include "dbclient/core/column_origins.h"
#include "dbclient/core/result_stream.h"
#include "dbclient/core/workspace_state.h"
#include "dbclient/drivers/driver.h"
#include "dbclient/drivers/explain.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/sql/statement_check.h"

namespace vantel::db {

namespace {

constexpr std::string_view kInTransactionNote =
    "Read in transaction: the rows include its uncommitted changes.";

}  // namespace

Result<StatementAt> Workspace::requestRun::statementAt(const std::string& dialect) {
  // A tool's read is the whole text it sent, so a script is refused as one instead of running
  // only its first statement.
  StatementAt at{req_.Query, 0};
  if (!req_.Tool) {
    VANTEL_TRY(at,
               SQLAtExecution(req_.Query, dialect, req_.Selection.Anchor, req_.Selection.Caret));
  }
  r_.QueryAt = static_cast<long>(at.offset) + 1;
  r_.Query = at.sql;
  r_.Params = req_.Params;
  return at;
}

int Workspace::requestRun::queryRowLimit(const Client& client) const {
  // A request without a limit of its own keeps the connection's (1,000 when that has none).
  int limit = req_.RowLimit > 0 ? std::min(req_.RowLimit, kMaxRowLimit) : client.RowLimit();
  if (req_.Limit > 0) limit = std::min(req_.Limit, kMaxRowLimit);
  if (req_.Tool) limit = std::min(limit, kToolRowLimit);
  return limit;
}

Status Workspace::requestRun::query() {
  std::shared_ptr<Client> client;
  std::shared_ptr<Session> session;
  VANTEL_TRY_STATUS(connected(client, session));
  VANTEL_TRY(StatementAt at, statementAt(client->Dialect()));
  Statement st;
  st.SQL = at.sql;
  st.Params = req_.Params;
  st.Limit = queryRowLimit(*client);
  st.Typed = true;
  // A run shown in the grid may hold up to the memory bound; tool reads keep the byte budget.
  st.MaxBytes = req_.Tool ? kDefaultMaxBytes : kStreamHeldBytes;
  r_.RowLimit = st.Limit;
  // While the user's transaction is open the read runs on its writer and sees its changes.
  const bool inTransaction = w_.Transaction().first;
  Status ran = read(*session, st, true);
  if (!ran) {
    const Error& err = ran.error();
    r_.NeedsWrite = refusedAsWrite(err, at.sql, client->Dialect());
    // With bound values the database saw other text than the draft holds.
    if (req_.Params.empty()) {
      const int offset = ErrorOffset(err, at.sql);
      if (offset >= 0) r_.ErrorAt = r_.QueryAt + offset;
    }
    return ran;
  }
  // A tool's rows go to a model, whose privacy rules need the names of the columns read: a tool
  // read that cannot name them fails. The user's own rows are named only when the user shares
  // a cell of them (NameSharedOrigins), so an ordinary read runs no catalog read.
  if (req_.Tool) {
    if (Status named = NameColumnOrigins(ctx_, *session, client->Dialect(), r_.Columns); !named) {
      r_.Columns.clear();
      r_.Rows.clear();
      return named;
    }
  }
  r_.LimitNote = LimitNote(r_.Summary, st.Limit, "");
  if (inTransaction) {
    r_.Status = "in transaction";
    r_.LimitNote =
        std::string(kInTransactionNote) + (r_.LimitNote.empty() ? "" : " ") + r_.LimitNote;
  }
  r_.DatasetID = DatasetID();
  r_.FetchedAt = std::chrono::system_clock::now();
  r_.References = references(w_, ctx_, "", r_.Columns);
  return Ok();
}

Status Workspace::requestRun::explain() {
  std::shared_ptr<Client> client;
  std::shared_ptr<Session> session;
  VANTEL_TRY_STATUS(connected(client, session));
  VANTEL_TRY(StatementAt at, statementAt(client->Dialect()));
  const explainHooks* hooks = explainFor(client->Dialect());
  if (hooks == nullptr || hooks->planSQL == nullptr) {
    return Fail("explain plans are not available for this database");
  }
  Statement st;
  st.SQL = hooks->planSQL(at.sql);
  st.Params = req_.Params;
  st.Explain = true;
  st.Limit = queryRowLimit(*client);
  r_.Query = st.SQL;
  Status ran = read(*session, st, false);
  if (!ran) {
    r_.NeedsWrite = refusedAsWrite(ran.error(), at.sql, client->Dialect());
    return ran;
  }
  r_.DatasetID = DatasetID();
  r_.FetchedAt = std::chrono::system_clock::now();
  if (auto plan = ExplainPlan(r_.Dialect, r_)) r_.Plan = std::move(*plan);
  return Ok();
}

Status Workspace::requestRun::explainAnalyze() {
  std::shared_ptr<Client> client;
  std::shared_ptr<Session> session;
  VANTEL_TRY_STATUS(connected(client, session));
  VANTEL_TRY(StatementAt at, statementAt(client->Dialect()));
  auto wrapped = ExplainAnalyzeSQL(at.sql, client->Dialect());
  if (!wrapped) {
    r_.NeedsWrite = refusedAsWrite(wrapped.error(), at.sql, client->Dialect());
    return Fail(std::move(wrapped).error());
  }
  Statement st;
  st.SQL = *wrapped;
  st.Params = req_.Params;
  st.Explain = true;
  st.Limit = queryRowLimit(*client);
  r_.Query = st.SQL;
  r_.RowLimit = st.Limit;
  Status ran = read(*session, st, false);
  if (!ran) {
    r_.NeedsWrite = refusedAsWrite(ran.error(), at.sql, client->Dialect());
    return ran;
  }
  r_.LimitNote = LimitNote(r_.Summary, st.Limit, "");
  r_.DatasetID = DatasetID();
  r_.FetchedAt = std::chrono::system_clock::now();
  const explainHooks* hooks = explainFor(client->Dialect());
  if (hooks != nullptr && hooks->analyzePlan != nullptr) {
    if (auto plan = hooks->analyzePlan(r_)) r_.Plan = std::move(*plan);
  }
  return Ok();
}

}  // namespace vantel::db
