/*
 * Renders access levels, user decisions and query responses as text, and carries the toolbox steps
 * that tool calls share: loading the catalog, binding parameters, trimming and masking rows,
 * asking for approval and recording failure. The catalog is kept in the toolbox between calls, and
 * so is the held worker, which approval gives up and may take back. Parameter and catalog problems
 * come back as text in the result, while errors from the approval callbacks travel as a failed
 * Result.
 */
#include "sqlagent/toolbox.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/assert.h"
#include "dbclient/sql/params.h"
#include "sqlagent/text.h"

namespace vantel::agent {

std::string_view Access::Describe() const {
  switch (value) {
    case 0:
      return "none: no database tools; answer from the question and shared context only";
    case 2:
      return "schema, and bounded query results the user approves one at a time: each query "
             "waits for the user, who may refuse it";
    case 3:
      return "schema and bounded query results";
    // Level 1 lands here, as does any value without a case of its own, such as 7.
    default:
      return "schema only: catalog, columns, indexes, keys and EXPLAIN plans, no data rows";
  }
}

std::string Decision::refusal(std::string_view base) const {
  std::string out = sentence(Verdict == kVerdictEdit
                                 ? "The user took this SQL to edit and run themselves; nothing "
                                   "ran. Do not retry it; finish your answer."
                                 : base);
  // Feedback of white space alone adds nothing; otherwise it follows either form of the refusal.
  const std::string_view said = trimSpace(Feedback);
  if (!said.empty()) out += " " + sentence("The user said: " + std::string(said));
  return out;
}

// An error replaces the whole line. With 200 rows, Truncated set, 3 clipped cells and 12.4 ms the
// text is "200 rows, limited, 3 clipped cells, 12 ms".
std::string summary(const db::Response& response) {
  if (!response.Error.empty()) return response.Error;
  std::string out = fmt::format("{} rows", response.Rows.size());
  if (!response.Summary.Complete || response.Summary.Truncated) out += ", limited";
  if (response.Summary.ClippedCells > 0) {
    out += fmt::format(", {} clipped cells", response.Summary.ClippedCells);
  }
  out += fmt::format(", {:.0f} ms", response.DurationMS);
  return out;
}

bool Toolbox::supervised() const {
  if (access <= 0) return false;
  return gateway ? gatewayWrites : static_cast<bool>(oversight.Approve);
}

toolResult Toolbox::clean(const db::Response& response) const {
  toolResult out;
  out.Columns = response.Columns;
  const size_t kept = std::min(response.Rows.size(), kModelRows);
  out.Rows.assign(response.Rows.begin(), response.Rows.begin() + static_cast<long>(kept));
  // Set only when rows were cut: 350 rows give TotalRows 350 and RowsSent 200, while exactly 200
  // rows leave TotalRows at its default.
  if (response.Rows.size() > kModelRows) out.TotalRows = static_cast<int64_t>(response.Rows.size());
  // Masking works on the copies in out, after the cut, so only rows that can reach the model are
  // processed.
  privacy.mask(out.Columns, out.Rows);
  out.RowsSent = static_cast<int64_t>(out.Rows.size());
  out.Dialect = response.Dialect;
  out.Summary = response.Summary;
  out.Error = response.Error;
  out.DurationMS = response.DurationMS;
  return out;
}

db::Response Toolbox::catalog(const Context& ctx) {
  VANTEL_ASSERT(w != nullptr, "the catalog needs the toolbox's workspace");
  // A failed response is stored too, but its error text makes the next call read again.
  if (!catalogCache || !catalogCache->Error.empty()) {
    db::Request request;
    request.Action = "catalog";
    catalogCache = std::make_shared<db::Response>(w->Execute(ctx, nullptr, request));
  }
  return *catalogCache;
}

std::pair<db::Response, TableSet> Toolbox::catalogTables(const Context& ctx) {
  std::pair<db::Response, TableSet> out{catalog(ctx), {}};
  // Names drop their schema, so sales.Orders and archive.orders both give "orders"; a match does
  // not tell which schema it came from.
  for (const db::TableIdentity& table : out.first.Catalog) out.second.insert(lowerText(table.Name));
  return out;
}

std::pair<std::optional<db::ParamValues>, std::string> Toolbox::params(
    std::string_view sql, const ParamArgs& values) const {
  const std::vector<std::string> names = db::Params(sql, w != nullptr ? w->Dialect() : "");
  // An empty pair means there is nothing to bind; a caller tells it from a missing value by the
  // empty message.
  if (names.empty()) return {};
  db::ParamValues bound;
  for (const std::string& name : names) {
    const auto it = values.find(name);
    if (it == values.end())
      return {std::nullopt, "give a value for :" + name + " in params; nothing ran"};
    // A name present without a value is bound with empty text and the flag true, unlike an absent
    // name, which stops the call above. Values the SQL never names are ignored.
    bound[name] = it->second ? db::ParamValue{*it->second, false} : db::ParamValue{"", true};
  }
  return {std::move(bound), {}};
}

Result<Decision> Toolbox::approve(const Context& ctx, const Approval& approval) {
  if (!oversight.Approve) return Decision{};
  const bool wasHeld = static_cast<bool>(held);
  if (wasHeld) {
    ReleaseFunc release = std::move(held);
    // Cleared before the release runs, because a moved-from function need not be empty; if Approve
    // then fails, held has nothing left to release twice.
    held = nullptr;
    release();
  }
  VANTEL_TRY(Decision decision, oversight.Approve(ctx, approval));
  // Other verdicts, such as edit, run nothing here, so the worker is not taken again and held
  // stays empty.
  const bool goesOn = decision.Verdict == kVerdictApprove || decision.Verdict == kVerdictReview;
  if (wasHeld && goesOn && oversight.Hold) {
    VANTEL_TRY(held, oversight.Hold(ctx, stepCancel));
  }
  return decision;
}

Json Toolbox::failed(Step& step, std::string_view message) const {
  std::string text(message);  // the message may be the step's own summary
  step.OK = false;
  step.Summary = text;
  return Json{{"error", std::move(text)}};
}

}  // namespace vantel::agent
