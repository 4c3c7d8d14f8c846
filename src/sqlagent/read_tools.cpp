// The read tools and the toolbox-only tools a checked call reaches, and the bounding of every
// answer to what a model may receive. Reads go through the workspace's read paths only; the
// user's Response in a step is never cut or masked, only the model's copy.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "base/json.h"
#include "dbclient/catalog/read_statement.h"
#include "dbclient/catalog/row_lookup.h"
#include "dbclient/core/client.h"
#include "sqlagent/text.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

constexpr std::string_view kWriteHint =
    "The read-only session refused this as a write; use propose_write if a change is intended.";
// The hint after an error that already says the read-only session does not run the statement.
constexpr std::string_view kProposeHint = "Use propose_write if a change is intended.";
constexpr std::string_view kCoverage =
    "Visible catalog metadata only; privileges may hide objects. Empty metadata is not proof that "
    "no objects exist.";
constexpr std::string_view kMySQLCoverage =
    " MySQL/MariaDB: CHECK definitions, FK actions and expression-index details are not "
    "included.";
// Bounds the work of one call: each described table costs three catalog requests, so 8 tables make
// up to 24.
constexpr size_t kMaxDescribed = 8;
constexpr size_t kMaxSampleColumns = 64;
constexpr size_t kMaxDraftBytes = 65'536;
constexpr size_t kMaxPlanSteps = 1'024;
constexpr size_t kTitleBytes = 200;
constexpr size_t kDescriptionBytes = 8'192;

// Turns the model's row limit into 1 to 50: 0, which also means absent, and negative values give
// 10, and 51 gives 50. The comparison comes before the cast, so a huge 64-bit limit cannot be
// narrowed to a wrong int.
int sampleCount(int64_t limit) {
  if (limit <= 0) return 10;
  return limit > 50 ? 50 : static_cast<int>(limit);
}

}  // namespace

// Puts the row limit where the dialect wants it: 10 rows of * give "SELECT TOP (10) * FROM t" for
// sqlserver and "SELECT * FROM t LIMIT 10" for the others. Both select and target go in verbatim,
// so identifiers must be quoted before the call.
std::string sampleStatement(std::string_view dialect, std::string_view select,
                            std::string_view target, int rows) {
  if (dialect == "sqlserver")
    return fmt::format("SELECT TOP ({}) {} FROM {}", rows, select, target);
  return fmt::format("SELECT {} FROM {} LIMIT {}", select, target, rows);
}

// Takes the object apart into members so that ToJSON can merge them with results. A value that is
// not an object leaves members empty.
toolValue::toolValue(const Json& object) {
  if (!object.is_object()) return;
  for (const auto& [key, value] : object.items()) members[key] = value;
}

// Picks one form in a fixed order: the ready-made ordered document, then the single result, then
// members and results merged under sorted keys, where a result replaces a member of the same key.
// It works on a copy of members, so fit can call it again after clipping.
Json toolValue::ToJSON() const {
  if (ordered) return *ordered;
  if (result) return result->ToJSON();
  std::map<std::string, Json> sorted = members;
  for (const auto& [key, r] : results) sorted[key] = r.ToJSON();
  Json out = Json::object();
  for (auto& [key, value] : sorted) out[key] = std::move(value);
  return out;
}

// Gives empty text for a position outside the result as well as for SQL NULL, so a caller cannot
// tell these from an empty string.
std::string cellText(size_t row, size_t column, const db::Response& response) {
  if (row >= response.Rows.size() || column >= response.Rows[row].size()) return {};
  const db::Cell& cell = response.Rows[row][column];
  if (cell.Kind == db::Kind::Null) return {};
  return cell.Display();
}

// Resolves a table name by exact, case-sensitive comparison with the catalog list. Tables and
// Catalog are parallel lists, so the index found in one selects the identity in the other, and the
// loop stops at the shorter one.
Result<db::TableIdentity> Toolbox::identity(const Context& ctx, std::string_view table) {
  const db::Response list = catalog(ctx);
  for (size_t i = 0; i < list.Tables.size() && i < list.Catalog.size(); ++i) {
    if (list.Tables[i] == table) return list.Catalog[i];
  }
  return Fail("unknown table " + quoteText(table) +
              ": use an exact identity from list_schema or search_schema");
}

// Gives the text that goes after FROM for a table. The name must be in the catalog first; the
// client then writes its own statement for the table, and removing the "SELECT * FROM " in front
// leaves the table as that client spells it.
Result<std::string> Toolbox::fromTarget(const Context& ctx, std::string_view table) {
  VANTEL_TRY_STATUS(identity(ctx, table));
  const std::shared_ptr<db::Client> client = w->client();
  if (!client) return Fail("not connected");
  VANTEL_TRY(db::Statement st, client->TableStatement(table, false, ""));
  constexpr std::string_view kPrefix = "SELECT * FROM ";
  std::string_view target = st.SQL;
  if (target.starts_with(kPrefix)) target.remove_prefix(kPrefix.size());
  return std::string(target);
}

// Ends a step that read data: sets its summary and outcome, hands the response to the transcript
// through a shared pointer and returns the model's copy made by clean. The response is moved into
// that pointer, so the summary and OK have to be taken from it before.
toolResult Toolbox::readResult(Step& step, db::Response response, bool writeHint) const {
  step.Summary = summary(response);
  step.OK = response.Error.empty();
  // The hint comes after the summary, which shows the bare error. The model's text says the
  // refusal once, in sentences.
  if (writeHint && response.NeedsWrite) {
    // An error that already names the read-only session gets only the short hint; any other
    // refused write gets the hint that also explains the refusal.
    const bool said = response.Error.find("read-only session") != std::string::npos;
    response.Error = sentence(response.Error) + " " + std::string(said ? kProposeHint : kWriteHint);
  }
  auto shown = std::make_shared<db::Response>(std::move(response));
  step.Result = shown;
  return clean(*shown);
}

// Builds the request for a statement from the model, runs it and closes the step through
// readResult. A binding error is not reported here, only the values are left out, which is why run
// checks params before it calls this.
toolResult Toolbox::toolQuery(const Context& ctx, Step& step, std::string_view action,
                              std::string_view sql, const ParamArgs& values, bool writeHint) {
  db::Request request;
  request.Action = std::string(action);
  request.Query = std::string(sql);
  if (auto [bound, error] = params(sql, values); bound) request.Params = std::move(*bound);
  request.Tool = true;
  return readResult(step, w->Execute(ctx, nullptr, request), writeHint);
}

// Dispatches a checked call by tool name. Each branch fills the step for the transcript and
// returns the value for the model; a failure goes through failed, so that both carry the same
// outcome. A name that matches no branch ends as "unknown tool".
toolValue Toolbox::run(const Context& ctx, std::string_view name, Step& step,
                       const toolArgs& args) {
  step.Show = args.Show;
  if (name == "run_query" || name == "explain") {
    step.Input = args.SQL;
    auto [bound, error] = params(args.SQL, args.Params);
    if (!error.empty()) return failed(step, error);
    return toolQuery(ctx, step, name == "run_query" ? "query" : "explain", args.SQL, args.Params,
                     true);
  }
  if (name == "search_schema") return searchSchema(ctx, args.Pattern, step);
  if (name == "table_stats") return tableStats(ctx, args.Table, step);
  if (name == "join_path") return joinPath(ctx, args.From, args.To, step);
  if (name == "profile_column") return profileColumn(ctx, args.Table, args.Column, step);
  if (name == "render_chart") return renderChart(ctx, step, args);
  if (name == "explain_analyze") return explainAnalyze(ctx, args.SQL, args.Params, step);
  if (name == "look_up_row") {
    // Display text for the transcript, not SQL; the lookup itself receives the table, column and
    // value separately.
    step.Input = fmt::format("{} where {} = {}", args.Table, args.Column, args.Value);
    return readResult(step, db::LookUpRow(*w, ctx, args.Table, args.Column, args.Value), false);
  }
  if (name == "list_schema") {
    const db::Response list = catalog(ctx);
    if (!list.Error.empty()) {
      step.OK = false;
      step.Summary = list.Error;
    } else {
      step.Summary = fmt::format("{}, {} tables and views", w->Dialect(), list.Tables.size());
    }
    toolResult out = clean(list);
    out.CatalogLimited = list.CatalogLimited;
    // Tables the privacy rules deny are left out of the names the model receives. The catalog
    // entry at the same index supplies the schema and name to test.
    for (size_t i = 0; i < list.Tables.size(); ++i) {
      const bool hidden =
          i < list.Catalog.size() && privacy.denied(list.Catalog[i].Schema, list.Catalog[i].Name);
      if (!hidden) out.Tables.push_back(list.Tables[i]);
    }
    return out;
  }
  if (name == "sample_rows") return sampleRows(ctx, step, args);
  if (name == "propose_write") return proposeWrite(step, args);
  if (name == "performance") return performance(ctx, args.Area, step);
  if (name == "describe_table") return describeTables(ctx, step, args);
  if (name == "remember") return remember(args.Note, step);
  if (name == "forget") return forget(args.Number, step);
  if (name == "draft_sql") {
    // The size test is on the untrimmed text and includes the limit: exactly 65,536 bytes pass,
    // while a draft of blanks alone is refused.
    if (trimSpace(args.SQL).empty() || args.SQL.size() > kMaxDraftBytes) {
      return failed(step, "the draft must be non-empty and at most 64 KiB");
    }
    step.Input = args.SQL;
    step.Draft = args.SQL;
    step.Summary = "ready to put in the scratchpad";
    return Json{
        {"status", "Shown to the user with a button that puts it in the scratchpad. Nothing ran."}};
  }
  if (name == "annotate_plan") {
    if (args.Steps.size() > kMaxPlanSteps) return failed(step, "at most 1024 plan steps");
    // Replaces the explanations of an earlier call instead of adding to them, so the last
    // annotate_plan wins.
    planSteps = args.Steps;
    step.Summary = fmt::format("{} plan nodes explained", args.Steps.size());
    return Json{{"status", "Shown next to the plan."}};
  }
  if (name == "read_diagnostics") {
    // Clamping in 64 bits first keeps the cast in range: 80 becomes 50. A missing, zero or
    // negative limit then becomes 20.
    int count = static_cast<int>(std::clamp<int64_t>(args.Limit, 0, 50));
    if (args.Limit < 1) count = 20;
    const std::string text = oversight.ReadDiagnostics ? oversight.ReadDiagnostics(count) : "";
    step.Summary = "read app diagnostics";
    return Json{{"diagnostics", text}};
  }
  if (name == "draft_feedback") {
    // Trimmed and lowercased first, so " Bug " is accepted as "bug"; the later comparisons rely on
    // this form.
    const std::string kind = lowerText(trimSpace(args.Kind));
    if (kind != "bug" && kind != "feature") {
      return failed(step, R"(kind must be "bug" or "feature")");
    }
    const std::string title = cutBytes(trimSpace(args.Title), kTitleBytes);
    if (title.empty()) return failed(step, "provide a short title for the report");
    const std::string description = cutBytes(trimSpace(args.Description), kDescriptionBytes);
    if (description.empty()) return failed(step, "provide a description for the report");
    auto draft = std::make_shared<FeedbackDraft>();
    draft->kind = kind;
    draft->title = title;
    draft->description = description;
    // Logs and crash data follow the kind unless the model chose: a bug includes them by default,
    // a feature request does not, and an explicit true or false wins.
    draft->include_logs = args.IncludeLogs.value_or(kind == "bug");
    draft->include_crash = args.IncludeCrash.value_or(kind == "bug");
    if (oversight.DraftFeedback) oversight.DraftFeedback(*draft);
    step.Input = title;
    step.Feedback = draft;
    step.Summary = std::string("opened ") + (kind == "bug" ? "bug report" : "feature request") +
                   " dialog for your review";
    return Json{{"status", "opened_for_review"},
                {"kind", kind},
                {"title", title},
                {"note",
                 "The built-in report dialog is open with your draft. Ask the user to review it "
                 "and click Open on GitHub or Copy report."}};
  }
  return failed(step, "unknown tool");
}

// Previews a table's rows, from all columns or from the named ones. The target comes from
// fromTarget and each column name is checked and quoted, because both end up verbatim in the
// statement text.
toolValue Toolbox::sampleRows(const Context& ctx, Step& step, const toolArgs& args) {
  step.Input = args.Table;
  Result<std::string> target = fromTarget(ctx, args.Table);
  if (!target) return failed(step, target.error().message());
  std::string select = "*";
  if (!args.Columns.empty()) {
    if (args.Columns.size() > kMaxSampleColumns) return failed(step, "at most 64 columns");
    const std::shared_ptr<db::Client> client = w->client();
    std::vector<std::string> quotedNames;
    for (const std::string& column : args.Columns) {
      if (column.empty() || column.size() > db::kLookUpColumnBytes) {
        return failed(step, "name each column exactly");
      }
      // A masked column is refused by name before any SQL is built. One such name fails the whole
      // call instead of being dropped from the list.
      if (privacy.masked(column)) {
        return failed(step, "column " + column +
                                " is masked from the agent on this connection; leave it out or "
                                "use SELECT * through sample_rows without columns");
      }
      quotedNames.push_back(client->QuoteIdentifier(column));
    }
    select = fmt::format("{}", fmt::join(quotedNames, ", "));
  }
  const int count = sampleCount(args.Limit);
  db::Statement st;
  st.SQL = sampleStatement(w->Dialect(), select, *target, count);
  // The row count goes into the statement's own limit as well as its text, and both must stay
  // equal.
  st.Limit = count;
  // Until here Input held the table name, so a step that failed earlier shows the table and one
  // that ran shows its SQL.
  step.Input = st.SQL;
  toolResult out = readResult(step, db::ReadStatement(*w, ctx, st), false);
  out.Note = "An unordered preview, not the whole table and not a representative sample.";
  return out;
}

// Reads schema, indexes and constraints for up to 8 tables. One failed table or view does not stop
// the others: its error is placed where its data would be, and the step's summary lists the
// failures. The shape of the answer depends on whether the call used the single table argument
// alone.
toolValue Toolbox::describeTables(const Context& ctx, Step& step, const toolArgs& args) {
  std::vector<std::string> names = args.Tables;
  // Merges the two arguments without repeating a name: table "a" with tables "b", "c" gives a, b,
  // c, but with tables "b", "a" the list stays as it was.
  if (!args.Table.empty() && std::find(names.begin(), names.end(), args.Table) == names.end()) {
    names.insert(names.begin(), args.Table);
  }
  step.Input = fmt::format("{}", fmt::join(names, ", "));
  if (names.empty() || names.size() > kMaxDescribed) {
    return failed(step, fmt::format("name 1 to {} tables", kMaxDescribed));
  }
  std::string coverage(kCoverage);
  if (w->Dialect() == "mysql") coverage += kMySQLCoverage;

  std::vector<std::string> counts, failures;
  size_t failedViews = 0;
  Json tables = Json::object();
  std::map<std::string, toolResult> single;
  // With only the single table argument the three views are returned at the top level as results,
  // which fit can clip. Otherwise they are nested under the table's name as plain JSON, which fit
  // cannot shorten.
  const bool alone = args.Tables.empty() && !args.Table.empty();
  for (const std::string& name : names) {
    if (Result<db::TableIdentity> found = identity(ctx, name); !found) {
      tables[name] = Json{{"error", found.error().message()}};
      failures.push_back(found.error().message());
      // An unknown table counts as three failed views, since none of its views is requested. This
      // keeps the total comparable with 3 * names.size() below.
      failedViews += 3;
      continue;
    }
    toolArgs inspected;
    inspected.Table = name;
    // Recorded as table_stats because Provenance::add has a branch for that name which lists
    // args.Table; it has none for describe_table.
    provenance.add("table_stats", inspected, step);
    std::map<std::string, Json> views;
    for (const char* view : {"schema", "indexes", "constraints"}) {
      db::Request request;
      request.Action = view;
      request.Table = name;
      request.Refresh = true;
      const db::Response response = w->Execute(ctx, nullptr, request);
      toolResult result = clean(response);
      result.Coverage = coverage;
      if (!response.Error.empty()) {
        failures.push_back(name + " " + view + ": " + response.Error);
        ++failedViews;
      } else if (std::string_view(view) == "schema") {
        counts.push_back(fmt::format("{} columns", response.Rows.size()));
      }
      views[view] = result.ToJSON();
      if (alone) single[view] = std::move(result);
    }
    Json entry = Json::object();
    for (auto& [view, value] : views) entry[view] = std::move(value);
    tables[name] = std::move(entry);
  }
  // The step succeeds if at least one view of one table was read. With two tables, one of them
  // unknown, 3 < 6 holds and the step is OK; with both unknown, 6 < 6 does not.
  step.OK = failedViews < 3 * names.size();
  step.Summary = failures.empty() ? fmt::format("{}", fmt::join(counts, ", "))
                                  : fmt::format("{}", fmt::join(failures, "; "));
  if (alone) {
    // Every view of a known table is stored, even one that failed, so an empty map means that the
    // table itself was not found.
    if (single.empty()) return failed(step, step.Summary);
    toolValue out;
    out.results = std::move(single);
    return out;
  }
  // Sorted keys: the map of tables, then the coverage text.
  Json sortedTables = Json::object();
  std::map<std::string, Json> byName;
  for (auto& [name, value] : tables.items()) byName[name] = value;
  for (auto& [name, value] : byName) sortedTables[name] = std::move(value);
  return Json{{"coverage", coverage}, {"tables", std::move(sortedTables)}};
}

// Serializes the value within kModelOutputBytes. A text that fits goes out unchanged; otherwise
// the results inside are clipped and the text is built again. If that is still too large, the
// fixed answer replaces everything. The step's summary tells the user what was held back.
std::string Toolbox::fit(toolValue value, Step& step) const {
  std::string text = GoJSON(value.ToJSON());
  if (text.size() <= kModelOutputBytes) return text;
  const size_t n = value.result ? 1 : value.results.size();
  // A value with no result inside cannot be clipped: it goes straight to the fixed answer.
  if (n > 0) {
    // Results share the limit equally and a tenth is kept back for the keys and members around
    // them: each of three views may take about 30% of it.
    const size_t budget = (kModelOutputBytes / n) * 9 / 10;
    const auto clipOne = [&](toolResult& r) {
      r.clip(budget);
      if (r.RowsSent < r.TotalRows) {
        step.Summary += fmt::format("; {} of {} rows sent to the agent", r.RowsSent, r.TotalRows);
      }
    };
    if (value.result) {
      clipOne(*value.result);
    } else {
      for (auto& [key, r] : value.results) clipOne(r);
    }
    text = GoJSON(value.ToJSON());
    // Measured again because the budgets cover only the results; coverage text and other members
    // add to the size and are never clipped.
    if (text.size() <= kModelOutputBytes) return text;
  }
  step.Summary += "; too large to send, rows not sent";
  return std::string(kTooLargeOutput);
}

}  // namespace vantel::agent
