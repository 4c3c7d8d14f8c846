// What the analysis tools share beyond the toolbox: catalog identity texts by schema and name,
// JSON objects of texts, and the chart checks the dispatcher runs before a chart's query.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "dbclient/core/request.h"
#include "sqlagent/records.h"

namespace vantel::agent {

// A table identity as a map key: schema, then name.
using identityKey = std::pair<std::string, std::string>;
// The catalog's identity texts (as list_schema shows them) by schema and name.
[[nodiscard]] std::map<identityKey, std::string> catalogNames(const db::Response& catalog);
// A JSON object of texts in byte order of their keys.
[[nodiscard]] Json textObject(const std::map<std::string, std::string>& texts);

// The chart kinds a call may ask for, "auto" first.
inline constexpr std::string_view kChartKinds[] = {"auto",    "bar",    "line",     "donut",
                                                   "stacked", "metric", "calendar", "graph"};

// The chart arguments' first fault, empty when they are acceptable.
[[nodiscard]] std::string chartArgs(const toolArgs& args);

// The kind drawn for the rows and a note when it is not the one asked for; an empty kind means
// no chart, and the note is the reason.
struct chartFit {
  std::string kind;
  std::string note;
};
[[nodiscard]] chartFit fitChart(std::string_view requested, const db::Response& response, int label,
                                const std::vector<int>& values, int target);

}  // namespace vantel::agent
