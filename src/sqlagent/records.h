// The records that travel with a toolbox: the access level, the application's callbacks, the
// turn's updates and steps, the answer's provenance, the result a model receives and the records
// of an approval. Plain values: copy or move freely; the references are shared pointers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/json.h"
#include "dbclient/core/request.h"
#include "dbclient/drivers/values.h"

namespace vantel::db {
struct ScriptResult;  // the outcome of a script run; defined by the writes code
}  // namespace vantel::db

namespace vantel::agent {

// The agent's data access level: 0 none, 1 schema, 2 ask, 3 results. Any other value is allowed
// and reads as schema only in Describe; the tool catalogue compares it as a number.
struct Access {
  int value = 0;

  constexpr Access() = default;
  constexpr Access(int v) : value(v) {}  // NOLINT: a level is a number
  constexpr operator int() const { return value; }

  // The level's text for refusals; 1 and every value other than 0, 2 and 3 give the schema-only
  // text.
  [[nodiscard]] std::string_view Describe() const;
};
inline constexpr Access kAccessNone{0};
inline constexpr Access kAccessSchema{1};
inline constexpr Access kAccessAsk{2};
inline constexpr Access kAccessResults{3};

// Token counts of one model request, or of a whole turn once summed.
struct Usage {
  int64_t Input = 0;  // every input token, cache reads and writes included
  int64_t CacheRead = 0;
  int64_t CacheWrite = 0;
  int64_t Output = 0;

  // "12.3k input tokens, 81% cache hit, 1.5k written to cache, 321 output": counts from 1000 in
  // thousands with one decimal; the cache part only when CacheWrite is above 0.
  [[nodiscard]] std::string String() const;

  friend bool operator==(const Usage&, const Usage&) = default;
};

// One explanation of a plan node: {"node": zero-based position, "explanation": text}.
struct PlanStep {
  int node = 0;
  std::string explanation;

  [[nodiscard]] Json ToJSON() const;
  friend bool operator==(const PlanStep&, const PlanStep&) = default;
};

// A chart asked for by render_chart; positions are columns of the step's result.
struct Chart {
  std::string Kind;
  int Label = 0;
  int Value = 0;
  std::vector<int> Values;
  int Target = 0;
  std::string Title;
};

// A bug report or feature request drafted by the agent.
struct FeedbackDraft {
  std::string kind;  // "bug" or "feature"
  std::string title;
  std::string description;  // Markdown
  bool include_logs = false;
  bool include_crash = false;

  // {"kind","title","description","include_logs","include_crash"}
  [[nodiscard]] Json ToJSON() const;
};

// One tool step as the transcript shows it.
struct Step {
  std::string Tool;
  std::string Input;                     // the SQL, the table identity, or what the handler chose
  std::string Summary;                   // one line: the outcome or the failure text
  bool OK = false;                       // the dispatcher starts every step with true
  std::shared_ptr<db::Response> Result;  // rows, a plan or a catalog shown with the step
  std::string Draft;                     // SQL offered to the user's scratchpad
  std::string Write;                     // SQL waiting in the user's write confirmation
  std::string Reason;                    // the one-line reason of that write
  std::shared_ptr<agent::Chart> Chart;
  bool Show = false;  // the result is the answer the user asked for, not context
  std::shared_ptr<db::ScriptResult> Ran;  // the outcome of a write that ran
  std::shared_ptr<FeedbackDraft> Feedback;
};

struct WriteApproval;  // what a write asks the user; filled by the write tool

// What waits for the user: a data read or a write.
struct Approval {
  std::string Tool;
  std::string SQL;                       // the read's description, or the reviewed script
  int Call = 0;                          // the number of this call in the turn
  int Limit = 0;                         // the turn's call limit
  std::shared_ptr<WriteApproval> Write;  // writes only
};

// The user's answer: 1 approve; 2 take the SQL into the editor; 3 (writes) show the review again
// with the edited values; any other value refuses.
using Verdict = int;
inline constexpr Verdict kVerdictRefuse = 0;
inline constexpr Verdict kVerdictApprove = 1;
inline constexpr Verdict kVerdictEdit = 2;
inline constexpr Verdict kVerdictReview = 3;

struct Decision {
  agent::Verdict Verdict = kVerdictRefuse;
  std::string Feedback;        // what the user typed with the answer; may be empty
  db::ParamValues Params;      // values the user edited (writes only)
  bool ReadsThisTurn = false;  // allow further data reads of this turn without asking

  // The text for the model when the user did not approve: `base`, or the edit text for verdict
  // 2, followed by " The user said: " and the trimmed feedback when there is any.
  [[nodiscard]] std::string refusal(std::string_view base) const;
};

// One agent read or write for the audit log.
struct AuditEntry {
  std::string Tool;
  std::string SQL;
  int64_t Rows = -1;  // rows returned or affected; -1 when none apply
  std::string Outcome;
  std::string Error;
  std::string Reason;
};

// One piece of turn progress; each field is set only when it changed.
struct Update {
  std::string Status;
  std::string Delta;
  std::shared_ptr<const agent::Step> Step;     // a step that finished
  std::shared_ptr<const agent::Step> Started;  // a step about to run (tool and input)
  std::string Thinking;
  std::optional<std::string> Answer;
  std::vector<PlanStep> PlanSteps;
  std::optional<agent::Usage> Usage;
  std::shared_ptr<const agent::Approval> Approval;
};

// Gives back the tab's worker held for a tool step.
using ReleaseFunc = std::function<void()>;

// The application's callbacks; each may be empty, which switches its behaviour off. They run on
// the calling task and may block.
struct Oversight {
  // Shows a read or a write and blocks until the user answers; an error means no answer came.
  std::function<Result<Decision>(const Context&, const agent::Approval&)> Approve;
  // Blocks until the tab's worker is free and reserves it; `cancel` stops the step. The release
  // callback is called exactly once.
  std::function<Result<ReleaseFunc>(const Context&, CancelFunc cancel)> Hold;
  std::function<void(const AuditEntry&)> Audit;
  std::function<std::string(int count)> ReadDiagnostics;
  std::function<void(const FeedbackDraft&)> DraftFeedback;
};

// The agent's notes about a connection.
struct Memory {
  std::vector<std::string> Notes;  // numbered in order for forget
  std::function<Status(const std::vector<std::string>& notes)> Save;  // may be empty
  std::string Shared;  // the project's shared context text
};

// A tool's "params" argument: placeholder name to text, or nullopt for SQL NULL.
using ParamArgs = std::map<std::string, std::optional<std::string>, std::less<>>;

// The arguments of a tool call: the union of every tool's arguments. Empty fields were absent or
// null.
struct toolArgs {
  std::string SQL;
  ParamArgs Params;
  std::string Table;
  std::string From;
  std::string To;
  std::string Column;
  std::string Value;
  std::string Reason;
  std::vector<std::string> Tables;
  std::vector<std::string> Columns;
  int64_t Limit = 0;
  std::vector<PlanStep> Steps;
  std::string Pattern;
  std::string Kind;
  std::string Title;
  std::string LabelColumn;
  std::string ValueColumn;
  std::vector<std::string> ValueColumns;
  std::string TargetColumn;
  std::string Note;
  std::string Area;
  std::string Description;
  int64_t Number = 0;
  bool Show = false;
  std::optional<bool> IncludeLogs;
  std::optional<bool> IncludeCrash;
};

// The arguments from a call's JSON text. Keys match fields without regard to case and the last
// of two that match one field wins; unknown keys are ignored and null leaves a field empty. A
// text that is not a JSON object, or a value of the wrong type, gives nothing.
[[nodiscard]] std::optional<toolArgs> decodeArgs(std::string_view text);

// The basis of an answer. Each list holds trimmed texts of at most 600 bytes (longer ones cut
// and marked " [clipped]"), never empty and never twice.
struct Provenance {
  std::vector<std::string> Tables;  // "tables_inspected"
  std::vector<std::string> Reads;   // "sql_run"
  std::vector<std::string> Drafts;  // "sql_drafted"
  std::vector<std::string> Writes;  // "writes"

  // Adds what a succeeded step of `tool` rests on.
  void add(std::string_view tool, const toolArgs& args, const agent::Step& step);
  // The JSON form; empty lists are left out.
  [[nodiscard]] Json ToJSON() const;
  [[nodiscard]] bool empty() const;
  // A copy whose JSON takes at most 2,048 bytes, entries dropped from the front (tables beyond
  // 8 first, then every list but its newest entry, then whole lists); nothing when all is gone.
  [[nodiscard]] std::optional<Provenance> bounded() const;

  friend bool operator==(const Provenance&, const Provenance&) = default;
};

// Longest provenance entry kept before " [clipped]" is appended (bytes).
inline constexpr size_t kProvenanceEntryBytes = 600;
// Appends `text` to `list` by the entry rule: trimmed, cut to 600 bytes with " [clipped]", not
// when empty, not when already listed.
void joinProvenance(std::vector<std::string>& list, std::string_view text);

// One query result as the model receives it.
struct toolResult : db::ResultSet {
  std::string Dialect;
  std::vector<std::string> Tables;  // list_schema: the names the privacy rules let through
  bool CatalogLimited = false;
  db::QuerySummary Summary;
  int64_t RowsSent = 0;
  int64_t TotalRows = 0;  // rows read when more than were sent; 0 otherwise
  std::vector<std::string> ClippedColumns;
  std::string Note;
  std::string Error;
  double DurationMS = 0;
  std::string Coverage;

  // The object in its fixed key order; "columns" and "rows" are null without a result set.
  [[nodiscard]] Json ToJSON() const;
  // Shortens the model's copy until its JSON takes at most `budget` bytes: long cells first, then
  // a quarter of the rows per pass.
  void clip(size_t budget);
};

// Longest cell the model receives in a clipped result (bytes).
inline constexpr size_t kClippedCellBytes = 512;

}  // namespace vantel::agent
