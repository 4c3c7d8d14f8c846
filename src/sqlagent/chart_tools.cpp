// The chart tool: one read-only query whose rows become a chart on the transcript step instead
// of going back to the model. The argument checks run before the query; the kind is chosen, or
// the requested one checked, from the shape of the rows; rows that fit no chart are shown to the
// user as a table and handed to the model with the reason.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sqlagent/analysis.h"
#include "sqlagent/text.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

// Used for two limits: chartArgs refuses more value columns than this, and automatic draws a donut
// for at most this many rows. Seven partable rows therefore become a bar on their own, while a
// requested donut may still have up to kDonutParts.
constexpr size_t kMaxSeries = 6;
constexpr size_t kTitleBytes = 80;
constexpr size_t kChartRows = 64;
constexpr size_t kCalendarRows = 400;
// The message in misfit spells out 12 as text, so the two have to change together.
constexpr size_t kDonutParts = 12;
constexpr size_t kCalendarMinRows = 28;
constexpr int64_t kCalendarMinDays = 41;

constexpr std::string_view kNoValues = "value_columns must name at least one numeric column";
constexpr std::string_view kNoLabel = "label_column must name a column of the result";

// Also true for empty text, so callers settle the length first.
bool digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The day of a label that starts with a valid YYYY-MM-DD date.
std::optional<std::chrono::sys_days> dateOf(std::string_view label) {
  // Clipping to ten characters lets a timestamp such as "2024-03-05 10:00" count as its day. A
  // shorter label gives a shorter head, which the size test rejects before any character is
  // indexed.
  const std::string_view head = label.substr(0, 10);
  if (head.size() != 10 || head[4] != '-' || head[7] != '-' || !digits(head.substr(0, 4)) ||
      !digits(head.substr(5, 2)) || !digits(head.substr(8, 2))) {
    return std::nullopt;
  }
  // The result of from_chars can be ignored because the pieces are already known to be digits.
  const auto part = [&](size_t at, size_t n) {
    int v = 0;
    std::from_chars(head.data() + at, head.data() + at + n, v);
    return v;
  };
  const std::chrono::year_month_day day{std::chrono::year(part(0, 4)),
                                        std::chrono::month(static_cast<unsigned>(part(5, 2))),
                                        std::chrono::day(static_cast<unsigned>(part(8, 2)))};
  // The digits alone would let 2023-02-30 through, and the conversion below would turn it into 2
  // March.
  if (!day.ok()) return std::nullopt;
  return std::chrono::sys_days(day);
}

// The whole label has to be YYYY-MM, with nothing after it. A label that dateOf accepts has at
// least ten characters, so no label counts as both a date and a month.
bool isMonth(std::string_view label) {
  if (label.size() != 7 || label[4] != '-' || !digits(label.substr(0, 4)) ||
      !digits(label.substr(5, 2))) {
    return false;
  }
  const int month = (label[5] - '0') * 10 + (label[6] - '0');
  return month >= 1 && month <= 12;
}

// Reads the cell through its text, so a number held in a text column counts too. The parse has to
// consume everything: "12.5" gives 12.5, while "12 kg" and "1,200" give nothing, as do NULL, empty
// text and a position outside the row.
std::optional<double> numberOf(const db::Response& response, size_t row, int column) {
  if (row >= response.Rows.size() || column < 0 ||
      static_cast<size_t>(column) >= response.Rows[row].size()) {
    return std::nullopt;
  }
  if (response.Rows[row][static_cast<size_t>(column)].Kind == db::Kind::Null) return std::nullopt;
  const std::string text = cellText(row, static_cast<size_t>(column), response);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// What the choice of a kind looks at.
struct rowShape {
  size_t rows = 0;
  size_t values = 0;
  bool target = false;
  bool dates = false;
  int64_t days = 0;  // whole days from the earliest to the latest date
  bool months = false;
  bool partable = false;
};

// Collects in one pass over the labels and one over the first value column what automatic and
// misfit decide on. A negative label position is treated like a NULL label in every row, which
// rules out dates and months.
rowShape measure(const db::Response& response, int label, const std::vector<int>& values,
                 int target) {
  rowShape s;
  s.rows = response.Rows.size();
  s.values = values.size();
  s.target = target >= 0;
  // Both start true and a single unfitting row clears them. With no rows they start false, so
  // first and last are set whenever dates is still true after the loop.
  s.dates = s.months = s.rows > 0;
  std::optional<std::chrono::sys_days> first, last;
  for (size_t r = 0; r < s.rows; ++r) {
    const bool null = label < 0 || static_cast<size_t>(label) >= response.Rows[r].size() ||
                      response.Rows[r][static_cast<size_t>(label)].Kind == db::Kind::Null;
    const std::string text = null ? "" : cellText(r, static_cast<size_t>(label), response);
    const std::optional<std::chrono::sys_days> day = null ? std::nullopt : dateOf(text);
    if (!day) {
      s.dates = false;
    } else {
      // The span comes from the minimum and maximum, so the order of the rows does not matter.
      first = first ? std::min(*first, *day) : *day;
      last = last ? std::max(*last, *day) : *day;
    }
    if (null || !isMonth(text)) s.months = false;
  }
  // A difference, one less than the days covered: 1 to 31 January gives 30.
  if (s.dates) s.days = (*last - *first).count();
  if (!values.empty()) {
    double sum = 0;
    s.partable = true;
    for (size_t r = 0; r < s.rows; ++r) {
      const std::optional<double> v = numberOf(response, r, values[0]);
      if (!v || *v < 0) s.partable = false;
      if (v) sum += *v;
    }
    // Parts that are all zero have no total to take shares of, so a zero sum is not partable.
    s.partable = s.partable && sum > 0;
  }
  return s;
}

// The order of the tests decides. A single dated row is a metric, not a line. Sixty consecutive
// daily rows with one value column span 59 days and become a calendar; the same rows with two
// value columns become a line.
std::string automatic(const rowShape& s) {
  if (s.target) return "graph";
  if (s.rows == 1) return "metric";
  // The strict bound on days agrees with misfit: a difference of 399 covers 400 days, the most
  // both accept.
  if (s.dates && s.values == 1 && s.rows >= kCalendarMinRows && s.days >= kCalendarMinDays &&
      s.days < static_cast<int64_t>(kCalendarRows)) {
    return "calendar";
  }
  if (s.dates || s.months) return "line";
  if (s.values > 1) return "stacked";
  if (s.rows > kMaxSeries || !s.partable) return "bar";
  return "donut";
}

// The requested kind's fault for these rows, empty when it fits.
std::string misfit(std::string_view kind, const rowShape& s) {
  if (kind == "bar" || kind == "line" || kind == "stacked") {
    return s.rows < 2 ? fmt::format("a {} chart needs at least 2 rows", kind) : "";
  }
  if (kind == "donut") {
    return s.rows < 2 || s.rows > kDonutParts || !s.partable
               ? std::string("a donut needs 2 to 12 non-negative parts")
               : "";
  }
  if (kind == "graph") return s.target ? "" : "a graph needs target_column";
  if (kind == "calendar") {
    return s.dates && s.days + 1 <= static_cast<int64_t>(kCalendarRows)
               ? ""
               : fmt::format("a calendar needs dates in label_column spanning at most {} days",
                             kCalendarRows);
  }
  // A kind without a rule above, such as metric, fits any rows.
  return {};
}

// The first position of a column named exactly `name`, -1 when none.
int columnOf(const db::Response& response, std::string_view name) {
  for (size_t c = 0; c < response.Columns.size(); ++c) {
    if (response.Columns[c].Name == name) return static_cast<int>(c);
  }
  return -1;
}

// The list wins over the single name. chartArgs and renderChart both go through here, so they
// judge the same columns.
std::vector<std::string> valueNames(const toolArgs& args) {
  if (!args.ValueColumns.empty()) return args.ValueColumns;
  if (!args.ValueColumn.empty()) return {args.ValueColumn};
  return {};
}

}  // namespace

// Returns the message of the first broken rule, or empty text when the arguments can be used.
// Value columns may be absent when a target column is named.
std::string chartArgs(const toolArgs& args) {
  const size_t values = valueNames(args).size();
  const std::string_view kind = args.Kind.empty() ? "auto" : std::string_view(args.Kind);
  if (std::find(std::begin(kChartKinds), std::end(kChartKinds), kind) == std::end(kChartKinds)) {
    return fmt::format("kind must be one of {}", fmt::join(kChartKinds, ", "));
  }
  if (args.LabelColumn.empty()) return std::string(kNoLabel);
  if (values > kMaxSeries) return fmt::format("at most {} value_columns", kMaxSeries);
  if (values == 0 && args.TargetColumn.empty()) return std::string(kNoValues);
  return {};
}

// Has three outcomes: a kind alone, a replacement kind with a note, or an empty kind with the
// reason nothing can be drawn. A donut requested for 20 undated rows with one value column yields
// bar and a note ending in "drew bar instead".
chartFit fitChart(std::string_view requested, const db::Response& response, int label,
                  const std::vector<int>& values, int target) {
  const rowShape shape = measure(response, label, values, target);
  const std::string chosen = automatic(shape);
  if (requested.empty() || requested == "auto") return {chosen, {}};
  // Reached when just a target column was named, which chartArgs permits, but the requested kind
  // is not a graph.
  if (requested != "graph" && values.empty()) return {{}, std::string(kNoValues)};
  const std::string fault = misfit(requested, shape);
  if (fault.empty()) return {std::string(requested), {}};
  return {chosen, fault + "; drew " + chosen + " instead"};
}

toolValue Toolbox::renderChart(const Context& ctx, Step& step, const toolArgs& args) {
  step.Input = args.SQL;
  toolResult rows = toolQuery(ctx, step, "query", args.SQL, args.Params, true);
  // Hides the rows for the chart case; the table fallback below turns them on again.
  step.Show = false;
  if (!step.OK) return rows;
  const db::Response& response = *step.Result;

  // Edits rows in place and returns it, so the model receives the query result together with the
  // reason.
  const auto table = [&](std::string_view reason) -> toolValue {
    step.Show = true;
    step.Summary = summary(response) + "; shown as a table: " + std::string(reason);
    rows.Note = "No chart was drawn (" + std::string(reason) +
                "). The user sees these rows as a table; answer from them, or call render_chart "
                "again with a query that fits.";
    return rows;
  };
  const int label = columnOf(response, args.LabelColumn);
  const int target = args.TargetColumn.empty() ? -1 : columnOf(response, args.TargetColumn);
  std::vector<int> values;
  bool missingValue = false;
  for (const std::string& name : valueNames(args)) {
    values.push_back(columnOf(response, name));
    missingValue = missingValue || values.back() < 0;
  }
  if (!args.TargetColumn.empty() && target < 0) {
    return table("target_column must name a column of the result");
  }
  if (missingValue) return table("value_columns must name columns of the result");
  if (label < 0) return table(kNoLabel);
  if (response.Rows.empty()) return table("the query returned no rows to chart");
  // One bad cell in any value column sends the whole result to the table. Without value columns
  // there is nothing to test.
  for (size_t r = 0; r < response.Rows.size(); ++r) {
    for (const int v : values) {
      if (!numberOf(response, r, v)) {
        return table("value columns must be numeric and non-NULL in every row");
      }
    }
  }
  const chartFit fit = fitChart(args.Kind, response, label, values, target);
  if (fit.kind.empty()) return table(fit.note);
  // Depends on the kind finally chosen, not the one requested: 100 daily rows pass as a calendar
  // but are too many for a line.
  const size_t limit = fit.kind == "calendar" ? kCalendarRows : kChartRows;
  if (response.Rows.size() > limit) {
    return table(fmt::format("a {} chart takes at most {} rows; aggregate or LIMIT the query",
                             fit.kind, limit));
  }
  auto chart = std::make_shared<Chart>();
  chart->Kind = fit.kind;
  chart->Label = label;
  // Repeats the first entry of Values, with -1 for a chart that has none.
  chart->Value = values.empty() ? -1 : values[0];
  chart->Values = values;
  chart->Target = target;
  chart->Title = cutBytes(args.Title, kTitleBytes);
  step.Chart = chart;
  step.Summary = fmt::format("{} chart, {} rows", fit.kind, response.Rows.size());
  if (!fit.note.empty()) step.Summary += " (" + fit.note + ")";
  // The model gets the kind and the row count, not the rows.
  Json out{{"kind", fit.kind},
           {"points", response.Rows.size()},
           {"status", "Chart shown to the user; do not repeat its values as a table."}};
  if (!fit.note.empty()) out["note"] = fit.note;
  return out;
}

}  // namespace vantel::agent
