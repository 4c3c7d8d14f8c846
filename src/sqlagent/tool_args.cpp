// Decoding a tool call's JSON arguments into the one arguments record, and clipping the model's
// copy of a result.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "sqlagent/records.h"
#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

using Setter = std::function<bool(const Json&, toolArgs&)>;

// The decoders below share one contract: null stands for the empty value, and false means the
// wrong JSON type. decodeArgs drops the whole record on false, so a decoder may leave `out` half
// filled.
bool text(const Json& v, std::string& out) {
  if (v.is_null()) {
    out.clear();
    return true;
  }
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

// A number in quotes is refused, and so is one with a fraction, 5.0 included.
bool integer(const Json& v, int64_t& out) {
  if (v.is_null()) {
    out = 0;
    return true;
  }
  if (v.is_number_integer()) {
    out = v.get<int64_t>();
    return true;
  }
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(u);
    return true;
  }
  return false;
}

// A null element becomes an empty string and keeps its place in the list.
bool texts(const Json& v, std::vector<std::string>& out) {
  out.clear();
  if (v.is_null()) return true;
  if (!v.is_array()) return false;
  for (const Json& item : v) {
    std::string one;
    if (!text(item, one)) return false;
    out.push_back(std::move(one));
  }
  return true;
}

// Null leaves the value unset, which stays distinct from an explicit false, so a tool can apply
// its own default.
bool flag(const Json& v, std::optional<bool>& out) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

// Keys inside a step are matched without regard to case, and unknown ones are ignored. A null
// element still adds a default step, so later steps keep their positions.
bool steps(const Json& v, std::vector<PlanStep>& out) {
  out.clear();
  if (v.is_null()) return true;
  if (!v.is_array()) return false;
  for (const Json& item : v) {
    PlanStep step;
    if (item.is_null()) {
      out.push_back(step);
      continue;
    }
    if (!item.is_object()) return false;
    for (const auto& [key, value] : item.items()) {
      const std::string k = lowerText(key);
      int64_t node = 0;
      if (k == "node") {
        // The range is checked on the 64-bit value because the cast to int below could change a
        // larger one.
        if (!integer(value, node) || node < INT32_MIN || node > INT32_MAX) return false;
        step.node = static_cast<int>(node);
      } else if (k == "explanation" && !text(value, step.explanation)) {
        return false;
      }
    }
    out.push_back(std::move(step));
  }
  return true;
}

// Placeholder names are kept exactly as written, unlike argument names, which are lower-cased.
// Numbers and booleans are refused, since values travel as text.
bool params(const Json& v, ParamArgs& out) {
  out.clear();
  if (v.is_null()) return true;
  if (!v.is_object()) return false;
  for (const auto& [key, value] : v.items()) {
    if (value.is_null()) {
      // An entry without a value means SQL NULL; a name missing from the map means that no value
      // was given.
      out[key] = std::nullopt;
    } else if (value.is_string()) {
      out[key] = value.get<std::string>();
    } else {
      return false;
    }
  }
  return true;
}

// These four wrap a pointer to a member of toolArgs in a Setter, so the table below can pair a
// name with the record field it fills.
template <typename F>
Setter textField(F field) {
  return [field](const Json& v, toolArgs& a) { return text(v, a.*field); };
}
template <typename F>
Setter textsField(F field) {
  return [field](const Json& v, toolArgs& a) { return texts(v, a.*field); };
}
template <typename F>
Setter intField(F field) {
  return [field](const Json& v, toolArgs& a) { return integer(v, a.*field); };
}
template <typename F>
Setter flagField(F field) {
  return [field](const Json& v, toolArgs& a) { return flag(v, a.*field); };
}

// Names must be in lower case here, because decodeArgs lower-cases a key before it looks for an
// equal entry. The table is built on first use and never freed, so it stays usable while other
// static objects are destroyed at exit.
const std::vector<std::pair<std::string_view, Setter>>& fields() {
  static const auto* table = new std::vector<std::pair<std::string_view, Setter>>{
      {"table", textField(&toolArgs::Table)},
      {"column", textField(&toolArgs::Column)},
      {"value", textField(&toolArgs::Value)},
      {"sql", textField(&toolArgs::SQL)},
      {"reason", textField(&toolArgs::Reason)},
      {"tables", textsField(&toolArgs::Tables)},
      {"columns", textsField(&toolArgs::Columns)},
      {"limit", intField(&toolArgs::Limit)},
      {"steps", [](const Json& v, toolArgs& a) { return steps(v, a.Steps); }},
      {"pattern", textField(&toolArgs::Pattern)},
      {"from", textField(&toolArgs::From)},
      {"to", textField(&toolArgs::To)},
      {"kind", textField(&toolArgs::Kind)},
      {"title", textField(&toolArgs::Title)},
      {"label_column", textField(&toolArgs::LabelColumn)},
      {"value_column", textField(&toolArgs::ValueColumn)},
      {"value_columns", textsField(&toolArgs::ValueColumns)},
      {"target_column", textField(&toolArgs::TargetColumn)},
      {"note", textField(&toolArgs::Note)},
      {"area", textField(&toolArgs::Area)},
      {"description", textField(&toolArgs::Description)},
      {"number", intField(&toolArgs::Number)},
      {"show",
       [](const Json& v, toolArgs& a) {
         // Show is a plain bool, so null is folded into false here instead of staying unset.
         std::optional<bool> b;
         if (!flag(v, b)) return false;
         a.Show = b.value_or(false);
         return true;
       }},
      {"include_logs", flagField(&toolArgs::IncludeLogs)},
      {"include_crash", flagField(&toolArgs::IncludeCrash)},
      {"params", [](const Json& v, toolArgs& a) { return params(v, a.Params); }},
  };
  return *table;
}

}  // namespace

std::optional<toolArgs> decodeArgs(std::string_view input) {
  // The top-level keys in the order written, so that of two keys naming one field ("sql" and
  // "SQL") the later one wins, as a repeated key does.
  std::map<std::string, size_t> lastSeen;
  // Depth 1 limits the count to keys of the outer object; keys inside params or steps are left
  // out. A repeated key overwrites its own number with the later position.
  size_t position = 0;
  const Json::parser_callback_t seen = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth == 1 && event == Json::parse_event_t::key)
      lastSeen[parsed.get<std::string>()] = ++position;
    return true;
  };
  // The last argument turns parse exceptions off, so broken or empty input comes back as a
  // discarded value. A literal null is valid and gives the default record.
  const Json doc = Json::parse(input, seen, false);
  if (doc.is_discarded()) return std::nullopt;
  toolArgs out;
  if (doc.is_null()) return out;
  if (!doc.is_object()) return std::nullopt;
  std::vector<std::pair<size_t, std::string>> order;
  // The object yields its keys sorted, not as written. For {"sql":"a","SQL":"b"} it gives "SQL"
  // first; the recorded positions 1 and 2 put "sql" back in front, so "b" is applied last and
  // wins.
  for (const auto& [key, value] : doc.items()) order.emplace_back(lastSeen[key], key);
  std::sort(order.begin(), order.end());
  for (const auto& [at, key] : order) {
    const Json& value = doc.at(key);
    const std::string k = lowerText(key);
    const auto& table = fields();
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const auto& entry) { return entry.first == k; });
    // An unknown key is ignored, while a known key with a value of the wrong type fails the whole
    // call.
    if (it != table.end() && !it->second(value, out)) return std::nullopt;
  }
  return out;
}

// Shrinks the record in two stages, long cells first and then whole rows from the end. A record
// already within the budget returns at once with its notes and counters as they were.
void toolResult::clip(size_t budget) {
  if (GoJSON(ToJSON()).size() <= budget) return;
  // The rows are this record's own copy, never the Response the user sees.
  std::vector<bool> marked(Columns.size(), false);
  for (db::Row& row : Rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      db::Cell& cell = row[c];
      if (cell.Data.size() <= kClippedCellBytes) continue;
      // Binary data can be cut at any byte; text goes through cutBytes so that no split character
      // is left at the end.
      if (cell.Kind == db::Kind::Binary) {
        cell.Data.resize(kClippedCellBytes);
      } else {
        cell.Data = cutBytes(cell.Data, kClippedCellBytes);
      }
      cell.Truncated = true;
      // A row may hold more cells than there are named columns; the extra cells are clipped but
      // have no name to report.
      if (c < marked.size()) marked[c] = true;
    }
  }
  ClippedColumns.clear();
  for (size_t c = 0; c < Columns.size(); ++c) {
    if (marked[c]) ClippedColumns.push_back(Columns[c].Name);
  }
  // Must come before rows are dropped, because it raises a total that is lower than the rows
  // present.
  TotalRows = std::max<int64_t>(TotalRows, static_cast<int64_t>(Rows.size()));
  // A quarter of the rows goes in each round: 100, 75, 56, 42. The integer division takes 1 to 0,
  // so the loop ends even if a single row is too large.
  while (!Rows.empty() && GoJSON(ToJSON()).size() > budget) {
    Rows.resize(Rows.size() * 3 / 4);
  }
  RowsSent = static_cast<int64_t>(Rows.size());
  if (RowsSent < TotalRows) {
    Note = "Only the first " + std::to_string(RowsSent) + " of " + std::to_string(TotalRows) +
           " rows fit in what you can receive; the user sees them all. Aggregate or select fewer "
           "columns to see the rest.";
  }
}

}  // namespace vantel::agent
