/*
 * Turns agent steps, query results and proposed writes into calls on the panel's C interface, and
 * reads the user's answer back from it. A step goes out as an entry first, then its result table,
 * then its chart, because table and chart attach to the entry added last. Charts are checked
 * against the limits before their first call, so a refused chart leaves nothing half drawn. The
 * date helpers serve calendar charts, which need consecutive day numbers. In the other direction,
 * an approval or review collects the edited parameters and lays them over the stored values.
 */
#include "app/agent/agent_panel.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "app/loop/with_string.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_agent.h"
#include "sqlagent/text.h"
#include "stores/startup_tables.h"

namespace vantel::app {
namespace {

// A graph past the node or edge limit, or another chart with more series than this, is dropped
// whole rather than cut.
constexpr int kChartNodes = 128;
constexpr int kChartSeries = 6;
constexpr int kChartEdges = 64;

// The kinds an inferred chart may plot as values.
bool numeric(db::Kind k) {
  return k == db::Kind::Int || k == db::Kind::Uint || k == db::Kind::Float ||
         k == db::Kind::Decimal;
}

// Column numbers can come from a chart description, so they are checked against the row's own
// length. The pointer refers into `row` and lasts only as long as it does; null means there is no
// such cell.
const db::Cell* cellAt(const db::Row& row, int column) {
  if (column < 0 || static_cast<size_t>(column) >= row.size()) return nullptr;
  return &row[static_cast<size_t>(column)];
}

std::string columnName(const db::Response& r, int column) {
  if (column < 0 || static_cast<size_t>(column) >= r.Columns.size()) return {};
  return db::DisplayText(r.Columns[static_cast<size_t>(column)].Name);
}

std::string label(const db::Row& row, int column) {
  const db::Cell* c = cellAt(row, column);
  return c ? clip(c->Display(), 24) : std::string();
}

// A cell's bytes as a decimal number; anything else counts as 0.
double value(const db::Row& row, int column) {
  const db::Cell* c = cellAt(row, column);
  if (!c) return 0;
  double v = 0;
  const char* first = c->Data.data();
  auto [end, ec] = std::from_chars(first, first + c->Data.size(), v);
  // The number must fill the whole cell: "12.5" gives 12.5, while "12 kg" stops early and gives 0.
  return ec == std::errc() && end == first + c->Data.size() ? v : 0;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end. For 1970-01-01 that makes y 1969, era 4, yoe 369, doy 306 and doe
  // 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 first to keep yoe within
  // 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, as year-month-day text. Day 0 becomes 719468, which is era 4 and
// doe 135080, then yoe 369, doy 306 and mp 10, giving 1970-01-01. January and February get their
// year back through the `m <= 2` at the end.
std::string civilText(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  char out[48];
  std::snprintf(out, sizeof out, "%04lld-%02u-%02u", static_cast<long long>(y + (m <= 2)), m, d);
  return out;
}

// The first ten bytes of a cell as year-month-day; anything else is the first day of year 1.
std::int64_t dayOf(const db::Row& row, int column) {
  static const std::int64_t kYearOne = daysFromCivil(1, 1, 1);
  const db::Cell* c = cellAt(row, column);
  if (!c || c->Data.size() < 10) return kYearOne;
  std::string_view s(c->Data.data(), 10);
  // Requires all `n` characters to be digits, since from_chars alone would accept "1-" as 1.
  auto digits = [&](size_t at, size_t n, unsigned& out) {
    auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + n, out);
    return ec == std::errc() && end == s.data() + at + n;
  };
  unsigned y = 0, m = 0, d = 0;
  if (s[4] != '-' || s[7] != '-' || !digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d) ||
      m < 1 || m > 12 || d < 1 || d > 31)
    return kYearOne;
  return daysFromCivil(y, m, d);
}

}  // namespace

std::string clip(std::string_view text, size_t n) { return agent::cutMarked(text, n); }

void agentAdd(int kind, int index, bool flag, std::string_view title, std::string_view text,
              std::string_view body) {
  // The calls are nested so that all three C strings exist together when the entry is added.
  withString(title, [&](const char* t) {
    withString(text, [&](const char* x) {
      withString(body, [&](const char* b) { gui_agent_add(kind, index, boolC(flag), t, x, b); });
    });
  });
}

void stepToC(int position, const agent::Step& step) {
  agentAdd(kEntryStep, position, step.OK, step.Tool, step.Input, step.Summary);
  // An explain step gets no table here, and a performance step gets one without an inferred chart.
  // This has to run before the draft and write entries are added, or the table would attach to one
  // of those.
  if (step.Result && step.OK && step.Tool != "explain")
    resultToC(step.Chart.get(), step.Tool != "performance", step.Show || step.Chart != nullptr,
              *step.Result);
  if (!step.Draft.empty()) agentAdd(kEntryDraft, position, true, "", step.Draft, "");
  if (!step.Write.empty())
    agentAdd(kEntryWrite, position, true, "", step.Write, "Agent's reason: " + step.Reason);
}

std::optional<agent::Chart> inferChart(const db::Response& r) {
  const size_t rows = r.Rows.size();
  const int columns = std::min<int>(static_cast<int>(r.Columns.size()), kPanelColumns);
  if (columns < 2 || rows < 2 || rows > static_cast<size_t>(kPanelCategories)) return {};
  int valueColumn = -1;
  // The search starts at column 1 because column 0 supplies the labels. Only the first row picks
  // the value column; the loop below then requires a numeric cell there in every row, so one
  // missing or non-numeric cell means no chart.
  for (int i = 1; i < columns && valueColumn < 0; ++i) {
    const db::Cell* c = cellAt(r.Rows[0], i);
    if (c && numeric(c->Kind)) valueColumn = i;
  }
  if (valueColumn < 0) return {};
  for (const db::Row& row : r.Rows) {
    const db::Cell* c = cellAt(row, valueColumn);
    if (!c || !numeric(c->Kind)) return {};
  }
  agent::Chart chart;
  const db::Cell* first = cellAt(r.Rows[0], 0);
  chart.Kind = first && first->Kind == db::Kind::Temporal ? "line" : "bar";
  chart.Label = 0;
  chart.Value = valueColumn;
  return chart;
}

void resultToC(const agent::Chart* chart, bool autoAllowed, bool show, const db::Response& r) {
  if (r.Columns.empty()) return;
  const int rows = std::min<int>(static_cast<int>(r.Rows.size()), kPanelRows);
  const int columns = std::min<int>(static_cast<int>(r.Columns.size()), kPanelColumns);
  // The size is announced before any cell. The full row count goes along with the capped one: a
  // result of 500 rows sends 64 and 500.
  gui_agent_table(rows, columns, static_cast<int>(r.Rows.size()), boolC(show));
  for (int i = 0; i < columns; ++i)
    withString(clip(columnName(r, i), 40), [&](const char* t) { gui_agent_cell(0, i, t); });
  for (int row = 0; row < rows; ++row) {
    const db::Row& cells = r.Rows[static_cast<size_t>(row)];
    for (int i = 0; i < columns; ++i) {
      const db::Cell* c = cellAt(cells, i);
      // Row 0 of the panel's table holds the column names, so data rows move down by one. A row
      // shorter than the header is filled with empty text.
      withString(c ? clip(c->Display(), 80) : std::string(),
                 [&](const char* t) { gui_agent_cell(row + 1, i, t); });
    }
  }
  if (chart) {
    chartToC(true, r, *chart);
  } else if (autoAllowed) {
    if (std::optional<agent::Chart> inferred = inferChart(r)) chartToC(false, r, *inferred);
  }
}

// Sends one chart in the order header, series names, points or edges. An unknown kind or a chart
// over its limits sends nothing.
void chartToC(bool explicitChart, const db::Response& r, const agent::Chart& chart) {
  const int kind = store::chartKind(chart.Kind).value_or(-1);
  if (kind < 0) return;
  // `Values` takes precedence over the single `Value`, so the list has at least one column and
  // series.front() is valid below.
  std::vector<int> series = chart.Values.empty() ? std::vector<int>{chart.Value} : chart.Values;
  std::string title = chart.Title;
  if (title.empty() && chart.Kind != "graph") title = columnName(r, series.front());
  const std::string labelName = columnName(r, chart.Label);
  const int first = boolC(explicitChart);
  auto begin = [&](int k, int count, int seriesCount, int edges) {
    withString(labelName, [&](const char* l) {
      withString(title, [&](const char* t) {
        gui_agent_chart(k, count, seriesCount, edges, l, t, first);
      });
    });
  };
  auto seriesName = [&](int i, int column) {
    withString(clip(columnName(r, column), 40), [&](const char* n) { gui_agent_series(i, n); });
  };

  if (chart.Kind == "graph") {
    std::map<std::string, int> numbers;
    std::vector<std::string> nodes;
    std::vector<std::pair<int, int>> edges;
    auto node = [&](const std::string& text) {
      // Nodes are numbered by first appearance, and a repeated label gets its earlier number. Rows
      // a to b and b to c give nodes a 0, b 1, c 2 and edges 0-1 and 1-2.
      auto [it, added] = numbers.emplace(text, static_cast<int>(nodes.size()));
      if (added) nodes.push_back(text);
      return it->second;
    };
    for (const db::Row& row : r.Rows) {
      const int from = node(label(row, chart.Label));
      const int to = node(label(row, chart.Target));
      edges.emplace_back(from, to);
      // Past the panel's limits the chart is refused anyway: stop counting.
      if (nodes.size() > kChartNodes || edges.size() > kChartEdges) return;
    }
    begin(6, static_cast<int>(nodes.size()), 0, static_cast<int>(edges.size()));
    for (size_t i = 0; i < nodes.size(); ++i)
      withString(nodes[i], [&](const char* n) { gui_agent_point(static_cast<int>(i), n, -1, 0); });
    for (size_t i = 0; i < edges.size(); ++i)
      gui_agent_edge(static_cast<int>(i), edges[i].first, edges[i].second);
    return;
  }

  if (chart.Kind == "calendar") {
    // Without rows the map stays empty, and its first and last entries could not be read.
    if (r.Rows.empty()) return;
    std::map<std::int64_t, double> sums;
    // Rows of the same day add up, and only the first series is used. Values 2 and 3 on 2024-03-01
    // and 4 on 2024-03-03 give a span of 3 with points 5, 0 and 4, the day between being filled in
    // below.
    for (const db::Row& row : r.Rows) sums[dayOf(row, chart.Label)] += value(row, series.front());
    // The span is checked before any day is made: a date of year 1 spans millions of days.
    const std::int64_t firstDay = sums.begin()->first;
    const std::int64_t span = sums.rbegin()->first - firstDay + 1;
    if (span > kPanelDays) return;
    begin(5, static_cast<int>(span), 1, 0);
    seriesName(0, series.front());
    for (std::int64_t j = 0; j < span; ++j) {
      auto it = sums.find(firstDay + j);
      withString(civilText(firstDay + j), [&](const char* day) {
        gui_agent_point(static_cast<int>(j), day, 0, it == sums.end() ? 0 : it->second);
      });
    }
    return;
  }

  if (series.size() > static_cast<size_t>(kChartSeries) ||
      r.Rows.size() > static_cast<size_t>(kPanelCategories))
    return;
  begin(kind, static_cast<int>(r.Rows.size()), static_cast<int>(series.size()), 0);
  for (size_t i = 0; i < series.size(); ++i) {
    seriesName(static_cast<int>(i), series[i]);
    for (size_t j = 0; j < r.Rows.size(); ++j) {
      // The row's label is sent again with each series, since every point carries its own.
      withString(label(r.Rows[j], chart.Label), [&](const char* l) {
        gui_agent_point(static_cast<int>(j), l, static_cast<int>(i), value(r.Rows[j], series[i]));
      });
    }
  }
}

// Lists the statement's parameters in the order of `Names`, each with its current value and
// whether it is in `Supplied`.
void writeParamsToC(int dialog, const agent::WriteApproval& approval) {
  const std::set<std::string> supplied(approval.Supplied.begin(), approval.Supplied.end());
  const size_t shown = std::min(approval.Names.size(), static_cast<size_t>(kWriteParamsShown));
  for (size_t i = 0; i < shown; ++i) {
    const std::string& name = approval.Names[i];
    auto it = approval.Params.find(name);
    int mode = 0;
    std::string text;
    if (it != approval.Params.end()) {
      // Mode 0 is a parameter without a value, 1 a text, 2 an empty text and 3 NULL. Null is
      // tested first, so it wins over whatever text is stored.
      mode = it->second.Null ? 3 : it->second.Text.empty() ? 2 : 1;
      text = it->second.Text;
    }
    withString(name, [&](const char* n) {
      withString(text, [&](const char* t) {
        gui_write_param(dialog, n, t, mode, boolC(supplied.contains(name)));
      });
    });
  }
  // Names beyond the shown ones are reported as a total and a flag that says whether one of them
  // has no value. With 18 names, 16 are listed and the last two decide the flag.
  if (approval.Names.size() > shown) {
    bool missing = false;
    for (size_t i = shown; i < approval.Names.size() && !missing; ++i)
      missing = !approval.Params.contains(approval.Names[i]);
    gui_write_param_overflow(dialog, static_cast<int>(approval.Names.size()), boolC(missing));
  }
}

// The stored values with the panel's edits applied; nullopt when there are neither rows nor stored
// values.
std::optional<db::ParamValues> writeParams(int dialog, const db::ParamValues& values) {
  const int count = gui_write_param_count(dialog);
  if (count == 0 && values.empty()) return std::nullopt;
  // Starting from a copy keeps the values of parameters the panel does not list.
  db::ParamValues out = values;
  if (count <= 0) return out;
  std::vector<std::string> names;
  std::string_view all = gui_write_param_names(dialog);
  for (size_t start = 0;;) {
    size_t comma = all.find(',', start);
    // For the last name `comma` is npos, and substr stops at the end of the text.
    names.emplace_back(all.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  for (int i = 0; i < count && static_cast<size_t>(i) < names.size(); ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    const int mode = gui_write_param_mode(dialog, i);
    // NULL needs no text from the panel, so it is handled before the truncation check. Modes 1 and
    // 2 both reach the last branch, which stores the panel's text, possibly empty.
    if (mode == 3) {
      out[name] = db::ParamValue{"", true};
    } else if (gui_write_param_truncated(dialog, i)) {
      continue;  // the panel holds only part of the value: the stored one stands
    } else if (mode == 0) {
      out.erase(name);
    } else {
      out[name] = db::ParamValue{gui_write_param_value(dialog, i), false};
    }
  }
  return out;
}

agent::Decision agentDecision(const db::ParamValues& values) {
  agent::Decision d;
  d.Verdict = gui_agent_approved();
  d.Feedback = gui_agent_feedback();
  d.ReadsThisTurn = gui_agent_reads_turn() != 0;
  // With any other verdict, `Params` keeps its default and the edits are not read.
  if (d.Verdict == agent::kVerdictApprove || d.Verdict == agent::kVerdictReview) {
    if (std::optional<db::ParamValues> edited = writeParams(0, values))
      d.Params = std::move(*edited);
  }
  return d;
}

}  // namespace vantel::app
