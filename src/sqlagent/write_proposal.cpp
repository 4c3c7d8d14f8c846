// propose_write: the supervised form, which asks the user while the turn waits and runs an
// approved script through Run All on the write session, and the plain form, which only records
// the statement for the user's write confirmation after the turn. The only write path is the
// script runner; nothing here executes SQL itself.
#include "sqlagent/write_proposal.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "dbclient/sql/params.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/sql/text.h"
#include "dbclient/writes/script_run.h"
#include "sqlagent/text.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

constexpr std::string_view kSizeText = "the statement must be non-empty and at most 64 KiB";
constexpr std::string_view kOpenBefore =
    "the user has a transaction open on this connection; ask them to commit or roll it back "
    "first. Nothing ran.";
constexpr std::string_view kOpenWhileWaiting =
    "the user opened a transaction on this connection while this write was waiting; ask them to "
    "commit or roll it back first. Nothing ran.";
constexpr std::string_view kRefused =
    "The user did not approve this write, so nothing ran. Do not retry it in another form; ask "
    "the user what they want instead.";
constexpr std::string_view kGatewayWaiting =
    "Not run. It is waiting in Vantel's MCP gateway timeline; the user reviews it in the app's "
    "write confirmation and decides. You are not told the outcome: ask the user, or read the "
    "data again later.";
constexpr std::string_view kWaiting =
    "Not run. The user reviews it in the write confirmation and decides; you will be told the "
    "outcome next turn. Finish your answer now.";
constexpr std::string_view kReturnedLeftOut =
    "Rows returned by the statements were left out to fit what you can receive; the statuses "
    "are complete.";
// A write session opened for one run is closed within this time even when the server is gone.
constexpr auto kCloseDeadline = std::chrono::seconds(5);

bool listed(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Json ran::ToJSON() const {
  Json out = Json::object();
  out["statement"] = Statement;
  out["kind"] = Kind;
  out["status"] = Status;
  out["rows_affected"] = RowsAffected;
  if (!Error.empty()) out["error"] = Error;
  if (Returned) out["returned"] = Returned->ToJSON();
  return out;
}

// Compares values, not who typed them: if the model gave "7" and the user typed "7" again, the
// name is not listed, while "8" or null is.
std::vector<std::string> suppliedNames(const std::vector<std::string>& names,
                                       const db::ParamValues& current, const ParamArgs& given) {
  std::vector<std::string> out;
  for (const std::string& name : names) {
    const auto value = current.find(name);
    const auto model = given.find(name);
    bool same = false;
    if (value != current.end() && model != given.end()) {
      // A model value without text means null and matches only a null. An empty string is not
      // null, so "" against null counts as supplied by the user.
      same = model->second ? !value->second.Null && value->second.Text == *model->second
                           : value->second.Null;
    }
    if (!same) out.push_back(name);
  }
  return out;
}

std::string auditParamsNote(const db::ParamValues& values,
                            const std::vector<std::string>& supplied) {
  db::ParamValues shown = values;
  for (auto& [name, value] : shown) {
    // The null flag is replaced along with the text, so the note does not show that the user chose
    // null either.
    if (listed(supplied, name)) value = db::ParamValue{std::string(kUserSupplied), false};
  }
  return db::ParamsNote(shown);
}

// The values must be the ones the review was built with: their note is made again and matched as
// the end of the listing, then exchanged for the note with placeholders.
std::string auditReviewSQL(std::string_view reviewSQL, const db::ParamValues& values,
                           const std::vector<std::string>& supplied) {
  const std::string note = db::ParamsNote(values);
  if (note.empty() || !reviewSQL.ends_with(note)) return std::string(reviewSQL);
  std::string out(reviewSQL.substr(0, reviewSQL.size() - note.size()));
  out += auditParamsNote(values, supplied);
  return out;
}

toolValue Toolbox::proposeWrite(Step& step, const toolArgs& args) {
  if (proposed) return failed(step, "one write proposal per turn; finish your answer");
  if (trimSpace(args.SQL).empty() || args.SQL.size() > kWriteScriptBytes) {
    return failed(step, kSizeText);
  }
  // Set after the size check, so a rejected statement does not use up the one proposal of the
  // turn.
  proposed = true;
  step.Input = args.SQL;
  step.Write = args.SQL;
  step.Reason = args.Reason;
  step.Summary = "waiting for the user";
  return Json{{"status", gateway ? kGatewayWaiting : kWaiting}};
}

// Checks what it can before asking, asks until the user approves or refuses, then runs the script
// and reports each statement. Only a failure of the asking itself is returned as an error; a
// refusal, a bad script or a session that cannot open becomes a failed step whose text the model
// can read.
Result<toolValue> Toolbox::write(const Context& ctx, Step& step, const toolArgs& args) {
  step.Input = args.SQL;
  step.Reason = args.Reason;
  if (trimSpace(args.SQL).empty() || args.SQL.size() > kWriteScriptBytes) {
    return toolValue(failed(step, kSizeText));
  }
  const std::string dialect = w->Dialect();
  Result<std::vector<db::ScriptStatement>> split = db::SplitScript(args.SQL, dialect, 0, 0);
  if (!split) return toolValue(failed(step, db::ErrorText(split.error())));
  std::vector<db::ScriptStatement> statements = std::move(*split);
  if (statements.empty()) return toolValue(failed(step, "no statement to run"));

  const std::vector<std::string> names = db::Params(args.SQL, dialect);
  db::ParamValues current;
  for (const std::string& name : names) {
    const auto it = args.Params.find(name);
    // A name without an entry has no value yet, which is not the same as null: null can run, while
    // a missing value stops the script after approval. Values the model sent for names the script
    // does not use are dropped here.
    if (it == args.Params.end()) continue;
    current[name] = it->second ? db::ParamValue{*it->second, false} : db::ParamValue{"", true};
  }
  // Checked before the user is asked, so they are not shown a write that cannot run, and again
  // after approval, because they can open a transaction while the turn waits.
  if (w->Transaction().first) return toolValue(failed(step, kOpenBefore));
  const std::vector<std::string> masked =
      privacy.scan(args.SQL, catalogTables(ctx).second, dialect).masked;

  // Does nothing when no audit hook is set. Outcomes where nothing ran pass -1 as the row count,
  // which keeps them apart from a statement that affected 0 rows.
  const auto audit = [&](std::string sql, int64_t rows, std::string outcome, std::string error) {
    if (!oversight.Audit) return;
    AuditEntry entry;
    entry.Tool = "write";
    entry.SQL = std::move(sql);
    entry.Rows = rows;
    entry.Outcome = std::move(outcome);
    entry.Error = std::move(error);
    entry.Reason = args.Reason;
    oversight.Audit(entry);
  };
  // Also stores the values in the statements that runScript later receives, so the last call
  // decides what runs. Any change to the current values must be followed by a call before the run.
  const auto reviewWith = [&](const db::ParamValues& values) {
    for (db::ScriptStatement& s : statements) s.Params = values;
    return db::ReviewScript(*w, ctx, statements);
  };

  db::ScriptReview review;
  std::vector<std::string> supplied;
  bool approved = false;
  Decision decision;
  for (;;) {
    review = reviewWith(current);
    supplied = suppliedNames(names, current, args.Params);
    // A new record for each round, so one handed out earlier does not change when the user edits
    // the values.
    auto asked = std::make_shared<WriteApproval>();
    asked->Reason = args.Reason;
    asked->Review = review;
    asked->Masked = masked;
    asked->Script = args.SQL;
    asked->Names = names;
    asked->Params = current;
    asked->Supplied = supplied;
    Approval approval;
    approval.Tool = "propose_write";
    approval.SQL = review.SQL;
    approval.Call = calls;
    approval.Limit = limit;
    approval.Write = asked;
    Result<Decision> answer = approve(ctx, approval);
    if (!answer) {
      audit(auditReviewSQL(review.SQL, current, supplied), -1, "not answered",
            answer.error().message());
      return Fail(answer.error());
    }
    decision = std::move(*answer);
    // New values lead to another round, so the user sees the script reviewed with them before
    // deciding. A review verdict without values leaves the loop unapproved and is handled as a
    // refusal.
    if (decision.Verdict == kVerdictReview && !decision.Params.empty()) {
      current = decision.Params;
      continue;
    }
    if (decision.Verdict == kVerdictApprove) {
      approved = true;
      // The approval may carry values that differ from those last reviewed. Without a new review
      // the statements would run with the old values and the audit log would list them.
      if (!decision.Params.empty()) {
        current = decision.Params;
        review = reviewWith(current);
      }
    }
    break;
  }
  if (!approved) {
    audit(auditReviewSQL(review.SQL, current, supplied), -1, "refused", "");
    return toolValue(failed(step, decision.refusal(kRefused)));
  }
  // Computed again because the approval may have replaced the values after the loop last compared
  // them.
  supplied = suppliedNames(names, current, args.Params);
  const std::string reviewed = auditReviewSQL(review.SQL, current, supplied);
  if (w->Transaction().first) {
    audit(reviewed, -1, "approved, not run", "a transaction is open on this connection");
    return toolValue(failed(step, kOpenWhileWaiting));
  }
  // Done before a write session is opened, so a missing value leaves nothing to close.
  for (const std::string& name : names) {
    if (!current.contains(name)) {
      return toolValue(
          failed(step, "the user approved it without a value for :" + name + ", so nothing ran"));
    }
  }

  // Remembers whether this call opens the write session: one that was already open is used and
  // stays open afterwards.
  const bool opened = w->writer() == nullptr;
  if (opened) {
    db::Request open;
    open.Action = "write_mode";
    open.WriteMode = true;
    const db::Response r = w->Execute(ctx, nullptr, open);
    if (!r.Error.empty()) {
      audit(reviewed, -1, "approved, not run", r.Error);
      return toolValue(failed(
          step,
          "The user approved it, but no write session could open, so nothing ran: " + r.Error));
    }
  }
  auto result = std::make_shared<db::ScriptResult>(db::runScript(*w, ctx, statements, true, false));
  if (opened) {
    // Closed on a context of its own: a cancelled call still leaves no writer behind, and a
    // dead server cannot hold the turn past the deadline.
    auto [closeCtx, cancel] = WithTimeout(Context::Background(), kCloseDeadline);
    db::Request close;
    close.Action = "write_mode";
    close.WriteMode = false;
    (void)w->Execute(closeCtx, nullptr, close);
    cancel();
  }
  step.Ran = result;
  step.Summary = result->Outcome;
  // The script may have changed tables, so the cached catalog is dropped, also when a statement
  // failed, since earlier ones may have taken effect.
  catalogCache.reset();

  std::vector<ran> fates;
  for (size_t i = 0; i < result->Statements.size(); ++i) {
    const db::Response& r = result->Statements[i];
    // One failed statement marks the whole step as failed, though the outcome of each is still
    // reported.
    if (!r.Error.empty()) step.OK = false;
    std::string sql = r.Query;
    // Each statement gets its own audit entry, with the placeholder in place of values the user
    // typed.
    if (!r.Params.empty()) sql += "\n" + auditParamsNote(r.Params, supplied);
    audit(std::move(sql), r.Affected, "approved, " + r.Status, r.Error);
    ran fate;
    fate.Statement = static_cast<int>(i) + 1;
    // The label comes from the split by position; a result beyond the split's end gets an empty
    // kind instead of a read out of range.
    fate.Kind = i < statements.size() ? statements[i].Label : "";
    fate.Status = r.Status;
    fate.RowsAffected = r.Affected;
    fate.Error = r.Error;
    // Rows are withheld as soon as the user supplied any value, because a statement such as INSERT
    // ... RETURNING could hand the typed value back to the model.
    if (!r.Columns.empty() && supplied.empty()) fate.Returned = clean(r);
    fates.push_back(std::move(fate));
  }

  const auto answer = [&](bool withReturned) {
    Json out = Json::object();
    out["outcome"] = result->Outcome;
    if (!supplied.empty()) {
      Json values = Json::array();
      // The model learns which parameters the user set, for example ":id = [user-supplied]", but
      // not their values.
      for (const std::string& name : supplied) {
        values.push_back(fmt::format(":{} = {}", name, kUserSupplied));
      }
      out["user_supplied_values"] = std::move(values);
    }
    Json list = Json::array();
    // Each fate is copied, so dropping its rows here leaves the originals complete.
    for (ran fate : fates) {
      if (!withReturned) fate.Returned.reset();
      list.push_back(fate.ToJSON());
    }
    out["statements"] = std::move(list);
    if (!withReturned) out["note"] = kReturnedLeftOut;
    return out;
  };
  Json out = answer(true);
  const bool anyReturned =
      std::any_of(fates.begin(), fates.end(), [](const ran& f) { return f.Returned.has_value(); });
  // Rows returned are what gives way: the statuses of a script that ran always reach the model.
  if (anyReturned && GoJSON(out).size() > kModelOutputBytes) out = answer(false);
  toolValue value;
  value.ordered = std::move(out);
  return value;
}

}  // namespace vantel::agent
