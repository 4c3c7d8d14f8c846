// The toolbox: the agent's only door to the database. One toolbox serves one agent turn of a
// connection tab, or one tool call of an outside agent through the MCP gateway, and is dropped
// when the turn or call ends. It is used by one task at a time and holds no lock; the only thing
// another task may call is the cancel callback handed to Hold.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"
#include "base/json.h"
#include "dbclient/core/request.h"
#include "dbclient/core/workspace.h"
#include "sqlagent/privacy.h"
#include "sqlagent/records.h"

namespace vantel::agent {

// One tool offered to a model.
struct Tool {
  std::string Name;         // lower snake case
  std::string Description;  // what the model reads
  // The JSON Schema of the arguments; a sorted map, so members come out in byte order of keys.
  nlohmann::json Parameters;
};

// Rows a result for the model keeps at most.
inline constexpr size_t kModelRows = 200;

// The shared schema of a read tool's "params" argument, built once.
[[nodiscard]] const nlohmann::json& paramsSchema();

// The one-line summary of a result for a step: the error text, else "%d rows", ", limited" when
// cut, ", %d clipped cells" when any, and ", %.0f ms".
[[nodiscard]] std::string summary(const db::Response& response);

// A tool's answer before it is written for the model: one result, or an object whose members
// are results or other values. Members come out in byte order of their names.
struct toolValue {
  std::optional<toolResult> result;           // the whole answer is this one result
  std::map<std::string, toolResult> results;  // members that are results
  std::map<std::string, Json> members;        // every other member
  std::optional<Json> ordered;                // the whole answer is this object, keys as built

  toolValue() = default;
  toolValue(toolResult r) : result(std::move(r)) {}  // NOLINT: a result is an answer
  toolValue(const Json& object);                     // NOLINT: so is a JSON object

  [[nodiscard]] Json ToJSON() const;
};

struct index;  // one index as the performance tool's analyses see it

struct Toolbox {
  db::Workspace* w = nullptr;  // the tab's workspace; null in a toolbox that only lists tools
  agent::Access access;
  bool plan = false;  // the question shares an explain plan; annotate_plan is offered
  int limit = 0;      // tool calls allowed in this turn
  int calls = 0;      // tool calls counted so far, refused ones included
  std::function<Status(const Update&)> emit;
  std::vector<PlanStep> planSteps;  // at most 1024
  bool proposed = false;            // a plain-form write was already proposed in this turn
  Memory memory;
  Privacy privacy;
  Oversight oversight;
  bool gateway = false;        // serves an outside agent through the MCP gateway
  bool gatewayWrites = false;  // that outside agent may propose writes the user approves
  std::shared_ptr<db::Response> catalogCache;
  std::map<std::string, int> failures;  // failed calls per key
  std::string stop;                     // "", "limit" or "repeat"
  Step last;
  Provenance provenance;
  bool readsAllowed = false;  // at level ask: further reads of this turn need no approval
  ReleaseFunc held;           // gives back the worker held for the running step; may be empty
  CancelFunc stepCancel;      // cancels the running step's context

  // Writes go through the user's approval: in gateway mode gatewayWrites, otherwise whether
  // Approve is present; both need access above 0.
  [[nodiscard]] bool supervised() const;

  // The tools offered now, in offer order; built anew on every call.
  [[nodiscard]] std::vector<Tool> Tools() const;
  // Whether Tools holds a tool of exactly this name.
  [[nodiscard]] bool offered(std::string_view name) const;
  // Whether any access level or setting offers a tool of this name.
  [[nodiscard]] static bool known(std::string_view name);

  // The result the read tools send to the model: at most 200 rows, masked by the privacy rules.
  // The response itself, which the user sees, is left as it is.
  [[nodiscard]] toolResult clean(const db::Response& response) const;

  // The workspace's catalog, read once and then reused while the cached one has no error. A
  // failed read, an ended context too, is an error Response and is read again next time.
  [[nodiscard]] db::Response catalog(const Context& ctx);
  // The catalog and its table names (without schema) in lower case.
  [[nodiscard]] std::pair<db::Response, TableSet> catalogTables(const Context& ctx);

  // The values of the SQL's :name placeholders from the "params" argument: nothing and no error
  // without placeholders; "give a value for :%s in params; nothing ran" for a missing one.
  [[nodiscard]] std::pair<std::optional<db::ParamValues>, std::string> params(
      std::string_view sql, const ParamArgs& values) const;

  // Asks the user through Approve, giving the held worker back while the user decides and taking
  // it again after verdict 1 or 3. Without Approve the answer is a refusal. Errors of Approve or
  // of Hold come back with no decision.
  [[nodiscard]] Result<Decision> approve(const Context& ctx, const Approval& approval);

  // Marks the step failed with the message and returns {"error": message}.
  Json failed(Step& step, std::string_view message) const;

  // Runs one tool call of a model and returns the JSON text it receives. Refusals are answers;
  // an error means the turn must stop: the hard call limit, an ended context, or a failing
  // callback.
  [[nodiscard]] Result<std::string> Call(const Context& ctx, std::string_view name,
                                         std::string_view arguments);
  // The privacy refusal for the call, empty when it may go on.
  [[nodiscard]] std::string guard(const Context& ctx, std::string_view name, const toolArgs& args);
  // The parameter and chart checks, empty when the call may go on.
  [[nodiscard]] std::string precheck(std::string_view name, const toolArgs& args) const;
  // What the user is asked about a call that reads table data, and whether it does.
  [[nodiscard]] std::pair<std::string, bool> dataRead(std::string_view name,
                                                      const toolArgs& args) const;

  // Carries out a checked call, filling the step; every failure is an "error" answer.
  [[nodiscard]] toolValue run(const Context& ctx, std::string_view name, Step& step,
                              const toolArgs& args);
  // The answer's JSON text, bounded to what a model may receive; may extend the step's summary.
  [[nodiscard]] std::string fit(toolValue value, Step& step) const;
  [[nodiscard]] toolValue describeTables(const Context& ctx, Step& step, const toolArgs& args);
  [[nodiscard]] toolValue sampleRows(const Context& ctx, Step& step, const toolArgs& args);
  // Saves one note (white space collapsed to single spaces) through memory.Save.
  [[nodiscard]] Json remember(std::string_view note, Step& step);
  // Removes the note with this number (from 1) through memory.Save; later ones move up.
  [[nodiscard]] Json forget(int64_t number, Step& step);

  // propose_write asked while the turn waits; an error only when asking the user failed.
  [[nodiscard]] Result<toolValue> write(const Context& ctx, Step& step, const toolArgs& args);
  // propose_write recorded for the user's confirmation after the turn.
  [[nodiscard]] toolValue proposeWrite(Step& step, const toolArgs& args);

  // The performance tool: one area's statistics, refusals and failures as {"error"} answers.
  [[nodiscard]] Json performance(const Context& ctx, std::string_view area, Step& step);
  // Whether "SELECT @@performance_schema" reads 1.
  [[nodiscard]] bool performanceSchema(const Context& ctx);
  // The area's answer object from a result set, after withoutDenied; fills the step.
  [[nodiscard]] Json performanceResult(std::string_view area, std::string_view note, Step& step,
                                       db::Response result);
  // Every index of the database, at most 5,000.
  [[nodiscard]] Result<std::vector<index>> indexes(const Context& ctx, std::string_view dialect);
  [[nodiscard]] Json redundantIndexes(const Context& ctx, std::string_view dialect, Step& step);
  [[nodiscard]] Json missingIndexes(const Context& ctx, std::string_view dialect, Step& step);
  // The result set without the rows the deny rules forbid.
  [[nodiscard]] db::Response withoutDenied(db::Response result);

  // The catalog's (schema, name) of an exact table identity.
  [[nodiscard]] Result<db::TableIdentity> identity(const Context& ctx, std::string_view table);
  // The table's FROM target in the connection's quoting.
  [[nodiscard]] Result<std::string> fromTarget(const Context& ctx, std::string_view table);
  // The catalog's cheap row estimate of a table; -1 when unknown (an error, no estimate, or not
  // a plain table).
  [[nodiscard]] int64_t estimateRows(const Context& ctx, std::string_view dialect,
                                     std::string_view schema, std::string_view name,
                                     std::string_view target);

  // The analysis tools; each fills the step and answers {"error": ...} on failure.
  [[nodiscard]] toolValue searchSchema(const Context& ctx, std::string_view pattern, Step& step);
  [[nodiscard]] toolValue tableStats(const Context& ctx, std::string_view table, Step& step);
  [[nodiscard]] toolValue joinPath(const Context& ctx, std::string_view from, std::string_view to,
                                   Step& step);
  // The shortest chain of at most five declared keys from start to goal over the key rows.
  [[nodiscard]] toolValue shortestJoin(const db::TableIdentity& start,
                                       const db::TableIdentity& goal, const db::Response& catalog,
                                       const db::Response& keys, Step& step) const;
  [[nodiscard]] toolValue profileColumn(const Context& ctx, std::string_view table,
                                        std::string_view column, Step& step);
  [[nodiscard]] toolValue renderChart(const Context& ctx, Step& step, const toolArgs& args);
  [[nodiscard]] toolValue explainAnalyze(const Context& ctx, std::string_view sql,
                                         const ParamArgs& values, Step& step);

 private:
  toolResult readResult(Step& step, db::Response response, bool writeHint) const;
  // Runs one statement the way run_query does: parameters bound, the workspace's Execute with
  // the tool mark on the read-only session, the step filled from the response.
  toolResult toolQuery(const Context& ctx, Step& step, std::string_view action,
                       std::string_view sql, const ParamArgs& values, bool writeHint);
};

// The bytes a model receives of one tool answer at most, and the answer sent in place of one
// that stays larger after clipping.
inline constexpr size_t kModelOutputBytes = 49'152;
inline constexpr std::string_view kTooLargeOutput =
    R"({"error":"Tool output exceeds 48 KiB even with clipped cells and fewer rows. The user sees the rows; these were not sent to you. Narrow the SQL, select fewer columns or aggregate."})";

// The statement of a sample of `rows` rows in the dialect: TOP on SQL Server, LIMIT elsewhere.
[[nodiscard]] std::string sampleStatement(std::string_view dialect, std::string_view select,
                                          std::string_view target, int rows);

// The display text of a cell of the response; empty for a null or missing cell.
[[nodiscard]] std::string cellText(size_t row, size_t column, const db::Response& response);

}  // namespace vantel::agent
