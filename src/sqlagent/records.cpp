/*
 * Turns the records of a turn into JSON for the model and into short texts, and collects what an
 * answer rests on. The ToJSON methods build their objects key by key through small helpers that
 * leave out empty lists and texts. Provenance::add sorts a finished step into one of four lists by
 * its tool name, and joinProvenance keeps these entries trimmed, bounded and unique.
 */
#include "sqlagent/records.h"

#include <fmt/format.h>

#include <algorithm>

#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

// The encoders of the value records write JSON text; the model's documents hold them as values.
template <typename T>
Json valueOf(const T& value) {
  return Json::parse(value.MarshalJSON());
}

Json rowsOf(const std::vector<db::Row>& rows) {
  Json out = Json::array();
  for (const db::Row& row : rows) {
    Json cells = Json::array();
    for (const db::Cell& cell : row) cells.push_back(valueOf(cell));
    out.push_back(std::move(cells));
  }
  return out;
}

void putList(Json& out, const char* key, const std::vector<std::string>& list) {
  if (!list.empty()) out[key] = list;
}

void putText(Json& out, const char* key, const std::string& text) {
  if (!text.empty()) out[key] = text;
}

// Counts below 1000 stay exact; larger ones get one decimal in thousands, so 999 gives "999" and
// 12345 gives "12.3k". There is no larger unit: a million reads "1000.0k".
std::string countText(int64_t n) {
  if (n < 1000) return std::to_string(n);
  return fmt::format("{:.1f}k", static_cast<double>(n) / 1000);
}

}  // namespace

std::string Usage::String() const {
  // Integer division drops the fraction, so 999 cached of 1000 tokens show as 99%. The divisor of
  // 1 covers a request without input tokens.
  const int64_t hit = CacheRead * 100 / (Input > 0 ? Input : 1);
  std::string out = fmt::format("{} input tokens, {}% cache hit", countText(Input), hit);
  if (CacheWrite > 0) out += ", " + countText(CacheWrite) + " written to cache";
  return out + ", " + countText(Output) + " output";
}

Json PlanStep::ToJSON() const { return Json{{"node", node}, {"explanation", explanation}}; }

Json FeedbackDraft::ToJSON() const {
  return Json{{"kind", kind},
              {"title", title},
              {"description", description},
              {"include_logs", include_logs},
              {"include_crash", include_crash}};
}

// Tells "no result set" from "no rows": without columns both keys are null, while a query that
// matched nothing has its columns and an empty rows array. Optional keys appear only when set, but
// rows_sent_to_you and duration_ms are present even at 0.
Json toolResult::ToJSON() const {
  Json out = Json::object();
  if (Columns.empty()) {
    out["columns"] = nullptr;
    out["rows"] = nullptr;
  } else {
    Json columns = Json::array();
    for (const db::Column& column : Columns) columns.push_back(valueOf(column));
    out["columns"] = std::move(columns);
    out["rows"] = rowsOf(Rows);
  }
  putText(out, "dialect", Dialect);
  putList(out, "tables", Tables);
  if (CatalogLimited) out["catalog_limited"] = true;
  out["summary"] = valueOf(Summary);
  out["rows_sent_to_you"] = RowsSent;
  if (TotalRows != 0) out["total_rows"] = TotalRows;
  putList(out, "clipped_columns", ClippedColumns);
  putText(out, "note", Note);
  putText(out, "error", Error);
  out["duration_ms"] = DurationMS;
  putText(out, "coverage", Coverage);
  return out;
}

// The duplicate test runs on the finished entry, so two long statements with the same first 600
// bytes count as one. The marker is added on top of the 600 bytes.
void joinProvenance(std::vector<std::string>& list, std::string_view text) {
  text = trimSpace(text);
  if (text.empty()) return;
  std::string entry;
  if (text.size() > kProvenanceEntryBytes) {
    entry = cutBytes(text, kProvenanceEntryBytes) + " [clipped]";
  } else {
    entry = std::string(text);
  }
  if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(std::move(entry));
}

// Tool names without a branch here leave no trace in the provenance.
void Provenance::add(std::string_view tool, const toolArgs& args, const agent::Step& step) {
  if (tool == "explain" || tool == "run_query" || tool == "render_chart" ||
      tool == "explain_analyze") {
    std::string read = args.SQL;
    if (!args.Params.empty()) {
      Json values = Json::object();
      for (const auto& [name, value] : args.Params) {
        values[name] = value ? Json(*value) : Json(nullptr);
      }
      // The values become part of the entry, so the same SQL run with id 1 and then with id 2 is
      // listed twice. A parameter without a value is written as null.
      read += "\n-- params: " + GoJSON(values);
    }
    if (tool == "render_chart" && step.Chart)
      read += "\n-- drawn as a " + step.Chart->Kind + " chart";
    joinProvenance(Reads, read);
  } else if (tool == "draft_sql") {
    joinProvenance(Drafts, args.SQL);
  } else if (tool == "join_path") {
    joinProvenance(Tables, args.From);
    joinProvenance(Tables, args.To);
  } else if (tool == "look_up_row" || tool == "sample_rows" || tool == "table_stats" ||
             tool == "profile_column") {
    joinProvenance(Tables, args.Table);
  } else if (tool == "propose_write") {
    // A write that ran is listed with its outcome, and one still waiting for confirmation is
    // marked as not run. If neither field is set, nothing is recorded.
    if (step.Ran) {
      joinProvenance(Writes, step.Summary + ": " + args.SQL);
    } else if (!step.Write.empty()) {
      joinProvenance(Writes, "proposed, not run by the agent: " + args.SQL);
    }
  }
}

Json Provenance::ToJSON() const {
  Json out = Json::object();
  putList(out, "tables_inspected", Tables);
  putList(out, "sql_run", Reads);
  putList(out, "sql_drafted", Drafts);
  putList(out, "writes", Writes);
  return out;
}

bool Provenance::empty() const {
  return Tables.empty() && Reads.empty() && Drafts.empty() && Writes.empty();
}

}  // namespace vantel::agent
