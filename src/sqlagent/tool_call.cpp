// One tool call of a model: the call limit, the repeat rule, argument decoding, the access level,
// the privacy guard, the parameter checks and the user's approval of data reads, around the
// worker hold of the tab and the step's updates.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <string_view>

#include "base/json.h"
#include "dbclient/sql/params.h"
#include "sqlagent/analysis.h"
#include "sqlagent/text.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

constexpr std::string_view kCancelled =
    "The user cancelled this step, so it did not finish. Do not retry it; answer from what you "
    "have, or say what you could not check.";
constexpr std::string_view kReadRefused =
    "The user refused this query. Do not retry it in another form; answer from what you have, "
    "or say what you could not check.";
constexpr std::string_view kBudgetNote =
    R"("call_budget":"2 tool calls left this turn: use them for what matters most, then answer.")";

std::string errorText(std::string_view message) {
  return GoJSON(Json{{"error", std::string(message)}});
}

std::string deniedText(std::string_view table) {
  return "the user denied the agent table " + quoteText(table) +
         " on this connection; leave it out";
}

// Zero and negative limits give 10, 7 stays 7 and 80 becomes 50. The description of sample_rows
// states the same default and maximum from its own constants, so change both places together.
int rowCount(int64_t limit) {
  if (limit <= 0) return 10;
  return limit > 50 ? 50 : static_cast<int>(limit);
}

}  // namespace

// Returns the reason for a refusal, or an empty string when there is no objection. With no mask
// and no deny rule it leaves before reading the catalog.
std::string Toolbox::guard(const Context& ctx, std::string_view name, const toolArgs& args) {
  if (privacy.Mask.empty() && privacy.Deny.empty()) return {};
  const auto [catalog, known] = catalogTables(ctx);
  const std::string dialect = catalog.Dialect;
  std::vector<std::string> names{args.Table, args.From, args.To};
  names.insert(names.end(), args.Tables.begin(), args.Tables.end());
  for (const std::string& table : names) {
    if (table.empty()) continue;
    // An argument that equals a catalog identity is resolved to its schema and name, so the deny
    // rule is tested on the real table whatever quoting the identity carries. Other spellings are
    // left to the refusal check below.
    for (size_t i = 0; i < catalog.Tables.size() && i < catalog.Catalog.size(); ++i) {
      if (catalog.Tables[i] == table &&
          privacy.denied(catalog.Catalog[i].Schema, catalog.Catalog[i].Name)) {
        return deniedText(table);
      }
    }
    std::string refused = privacy.refusal(table, known, dialect);
    if (!refused.empty()) return refused;
  }
  // Finding a row by a masked column would confirm the column's value even if the result hid it.
  if (name == "look_up_row" && privacy.masked(args.Column)) {
    return "column " + args.Column +
           " is masked from the agent on this connection, so rows cannot be looked up by it";
  }
  if (name == "run_query" || name == "explain" || name == "explain_analyze" ||
      name == "render_chart") {
    return privacy.refusal(args.SQL, known, dialect);
  }
  if (name == "propose_write") {
    // For a proposed change only the denied tables of the scan are looked at here, so a masked
    // column alone does not stop it at this point.
    const PrivacyScan scan = privacy.scan(args.SQL, known, dialect);
    if (!scan.denied.empty()) return deniedText(scan.denied);
  }
  return {};
}

// Runs before the approval step in Call, so the user is not asked about a query whose parameters
// or chart arguments are already known to be wrong. An empty result means no objection.
std::string Toolbox::precheck(std::string_view name, const toolArgs& args) const {
  if (name != "explain" && name != "run_query" && name != "render_chart" &&
      name != "explain_analyze") {
    return {};
  }
  auto [bound, error] = params(args.SQL, args.Params);
  if (!error.empty() || name != "render_chart") return error;
  return chartArgs(args);
}

// Says whether the call reads table data and, if so, describes the read. Call uses that text both
// in the approval question and in the audit entry, so it has to tell the user what will run.
std::pair<std::string, bool> Toolbox::dataRead(std::string_view name, const toolArgs& args) const {
  const auto withParams = [&](std::string text) {
    // The bound values are added to the text because the SQL alone shows only placeholders. The
    // error is not used, since precheck has already returned it for these tools.
    const auto [bound, error] = params(args.SQL, args.Params);
    if (bound && !bound->empty()) text += "\n" + db::ParamsNote(*bound);
    return text;
  };
  if (name == "run_query" || name == "render_chart") return {withParams(args.SQL), true};
  if (name == "explain_analyze") {
    return {withParams("EXPLAIN ANALYZE (runs the query once):\n" + args.SQL), true};
  }
  if (name == "look_up_row") {
    return {fmt::format("Rows of {} where {} = {} (at most 5 rows)", args.Table, args.Column,
                        quoteText(args.Value)),
            true};
  }
  if (name == "sample_rows") {
    std::string columns = "all columns";
    if (!args.Columns.empty()) columns = fmt::format("{}", fmt::join(args.Columns, ", "));
    return {fmt::format("Up to {} rows of {} ({}), in no particular order", rowCount(args.Limit),
                        args.Table, columns),
            true};
  }
  if (name == "profile_column") {
    return {fmt::format("Profile {}.{}: COUNT(*), COUNT(DISTINCT), null share, MIN, MAX and the 10 "
                        "most common values (a 100,000-row sample of large tables)",
                        args.Table, args.Column),
            true};
  }
  // Statistics become a data read only here, because tableStats may add a COUNT(*) for SQLite at
  // this level.
  if (name == "table_stats" && access >= kAccessAsk && w != nullptr && w->Dialect() == "sqlite") {
    return {"SELECT count(*) FROM " + args.Table + " (exact row count, SQLite)", true};
  }
  return {{}, false};
}

// Runs the checks in a fixed order: call limit, repeats, decoding, worker hold, tool name,
// privacy, writes, parameters, approval. Refusals and tool errors come back as JSON for the model
// to read; a failed Result is kept for what ends the call itself, such as a cancelled turn.
Result<std::string> Toolbox::Call(const Context& ctx, std::string_view name,
                                  std::string_view arguments) {
  ++calls;
  // The model gets five refusals it can react to before the call fails outright. With a limit of
  // 20, calls 21 to 25 return the message below and call 26 fails.
  if (calls > limit + 5) {
    return Fail(fmt::format(
        "the agent reached its {}-tool-call limit; narrow the question or raise the limit", limit));
  }
  if (calls > limit) {
    stop = "limit";
    last = Step{};
    last.Tool = std::string(name);
    last.Summary = "over the call limit, not run";
    return errorText(
        fmt::format("The {}-tool-call limit of this turn is reached; this call did "
                    "not run. Answer now from what you have and say what you could "
                    "not check.",
                    limit));
  }
  // The zero byte keeps the name and the arguments apart, so two different pairs do not run
  // together into one key.
  std::string key(name);
  key += '\0';
  key += arguments;
  // Two recorded failures block the third identical call. The match is on the raw argument text,
  // so even a changed space makes it a different call.
  if (const auto it = failures.find(key); it != failures.end() && it->second >= 2) {
    stop = "repeat";
    last = Step{};
    last.Tool = std::string(name);
    last.Summary = "repeated failing call, not run";
    return errorText(
        "This exact call already failed twice, so it did not run again. Stop retrying it: answer "
        "from what you have and say what failed.");
  }

  auto step = std::make_shared<Step>();
  step->Tool = std::string(name);
  step->OK = true;
  const std::optional<toolArgs> decoded = decodeArgs(arguments);
  const toolArgs args = decoded.value_or(toolArgs{});
  const std::string& shownInput = args.SQL.empty() ? args.Table : args.SQL;

  // Without a Hold callback this stays the turn's own context, and the step cannot be cancelled
  // separately.
  Context stepCtx = ctx;
  CancelFunc cancelStep;
  // Gives the worker back and ends the step context on every way out from here.
  struct release {
    Toolbox& box;
    CancelFunc& cancel;
    ~release() {
      // The hold is looked up at exit, not captured, so whichever one the toolbox has by then is
      // returned, and an emptied one is skipped. It is cleared before the callback runs.
      if (box.held) {
        ReleaseFunc r = std::move(box.held);
        box.held = nullptr;
        r();
      }
      if (cancel) cancel();
      box.stepCancel = nullptr;
    }
  } releaseOnExit{*this, cancelStep};
  if (oversight.Hold) {
    // Announced before waiting for the worker, so the step is visible during the wait.
    if (decoded && emit) {
      auto started = std::make_shared<Step>();
      started->Tool = step->Tool;
      started->Input = shownInput;
      Update u;
      u.Started = std::move(started);
      VANTEL_TRY_STATUS(emit(u));
    }
    auto [child, cancel] = WithCancel(ctx);
    stepCtx = child;
    // Set before Hold is called, so the child context is cancelled through releaseOnExit if Hold
    // fails and the macro returns.
    cancelStep = cancel;
    VANTEL_TRY(ReleaseFunc release, oversight.Hold(ctx, cancel));
    held = std::move(release);
    stepCancel = cancel;
  }

  toolValue result;
  if (!decoded) {
    step->OK = false;
    step->Summary = "invalid arguments";
    result = Json{{"error", "arguments must be a JSON object matching the tool schema"}};
  } else if (!known(name)) {
    // A name no level offers: saying "not at this access level" would send the caller after
    // a level that has no such tool either.
    step->OK = false;
    step->Summary = "unknown tool";
    result = Json{{"error", fmt::format("there is no tool named {}; {}", name,
                                        gateway ? "tools/list names the tools offered"
                                                : "use one of the tools offered")}};
  } else if (!offered(name)) {
    step->OK = false;
    if (gateway) {
      step->Summary = "not available to outside agents at this access level";
      result = Json{{"error", fmt::format("tool {} is not available through the MCP gateway at "
                                          "access level: {}",
                                          name, access.Describe())}};
    } else {
      step->Summary = "not available at this access level";
      result = Json{{"error", fmt::format("tool {} is not available at access level: {}", name,
                                          access.Describe())}};
    }
  } else if (std::string refused = guard(stepCtx, name, args); !refused.empty()) {
    step->Input = shownInput;
    result = failed(*step, refused);
  } else if (name == "propose_write" && supervised()) {
    // The supervised write has a path of its own and skips the read approval and audit below.
    // Without supervision the call falls through to run.
    VANTEL_TRY(result, write(stepCtx, *step, args));
  } else if (std::string checked = precheck(name, args); !checked.empty()) {
    result = failed(*step, checked);
  } else if (auto [description, reads] = dataRead(name, args); reads) {
    // Stays "automatic" when no question was needed, because the level is above asking or reads
    // were already allowed.
    std::string outcome = "automatic";
    bool refusedRead = false;
    if (access == kAccessAsk && !readsAllowed) {
      Approval approval;
      approval.Tool = std::string(name);
      approval.SQL = description;
      approval.Call = calls;
      approval.Limit = limit;
      VANTEL_TRY(Decision decision, approve(stepCtx, approval));
      if (decision.Verdict == kVerdictApprove) {
        // An approval can cover the reads that follow, which then skip the question.
        readsAllowed = decision.ReadsThisTurn;
        outcome = "approved";
      } else {
        outcome = "refused";
        refusedRead = true;
        step->Input = description;
        result = failed(*step, decision.refusal(kReadRefused));
      }
    }
    if (!refusedRead) result = run(stepCtx, name, *step, args);
    // Refused reads are audited as well; a cancelled step is not.
    if (oversight.Audit && !stepCtx.IsDone()) {
      AuditEntry entry;
      entry.Tool = std::string(name);
      entry.SQL = description;
      // -1 marks that there is no row count, as distinct from a read that returned 0 rows.
      entry.Rows =
          refusedRead || !step->Result ? -1 : static_cast<int64_t>(step->Result->Rows.size());
      entry.Outcome = outcome;
      if (!step->OK && !refusedRead) entry.Error = step->Summary;
      oversight.Audit(entry);
    }
  } else {
    result = run(stepCtx, name, *step, args);
  }

  // The turn's context is tested first: if the whole turn was cancelled, the call ends with that
  // error. Only when the step alone was cancelled does the model get a result telling it to go on.
  VANTEL_TRY_STATUS(ctx.Err());
  if (stepCtx.IsDone()) {
    step->OK = false;
    step->Summary = "Cancelled by you";
    result = Json{{"error", std::string(kCancelled)}};
  }
  std::string text = fit(std::move(result), *step);
  if (step->OK) {
    provenance.add(name, args, *step);
  } else {
    // Counts towards the repeat rule above, whichever check or tool cleared OK.
    ++failures[key];
  }
  // The count includes this call, so with a limit of 20 the note goes into the result of call 18.
  // It is inserted before the closing brace: {"a":1} becomes {"a":1,"call_budget":...}, and an
  // empty object gets no comma.
  if (limit - calls == 2 && limit > 2 && text.size() > 1 && text.front() == '{') {
    text.insert(text.size() - 1,
                text == "{}" ? std::string(kBudgetNote) : "," + std::string(kBudgetNote));
  }
  last = *step;
  if (emit) {
    Update u;
    u.Step = step;
    VANTEL_TRY_STATUS(emit(u));
  }
  return text;
}

}  // namespace vantel::agent
