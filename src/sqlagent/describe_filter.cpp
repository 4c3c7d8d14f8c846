/*
 * Turns a plain description of wanted rows into filter rules by asking the provider once and
 * checking its answer strictly. The prompt carries the date, the table, the dialect and the column
 * list, and the toolbox passed along has no access. The reply is cut down to its JSON object, an
 * error reported by the model comes first, and then the rules are read and their number and
 * operators checked. Any failed check refuses the whole answer, so no partial filter is returned.
 */
#include "sqlagent/describe_filter.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <string>

#include "base/json.h"
#include "sqlagent/text.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

constexpr size_t kDescriptionBytes = 1'024;
constexpr size_t kListedColumns = 500;
constexpr size_t kMaxRules = 12;
constexpr size_t kErrorBytes = 240;
constexpr size_t kOperatorBytes = 40;

// Compared byte for byte, so "like" in lower case is refused. Operators named in kSystem have to
// appear here.
constexpr std::array<std::string_view, 15> kOperators = {
    "=",  "<>",     "<",       "<=",      ">",           ">=",       "LIKE",        "NOT LIKE",
    "IN", "NOT IN", "BETWEEN", "IS NULL", "IS NOT NULL", "IS EMPTY", "IS NOT EMPTY"};

constexpr std::string_view kNotFilterRows =
    "the agent did not answer with filter rows; try describing the rows another way";

// The limit of 12 rules is written out here and has to agree with kMaxRules.
constexpr std::string_view kSystem =
    "You turn a person's description of the rows they want into filter rows for one database "
    "table.\n"
    "Answer with exactly one JSON object and nothing else, no prose and no code fence, shaped "
    "like {\"join\":\"AND\",\"rules\":[{\"column\":\"exact column name\",\"op\":\"=\","
    "\"value\":\"text\"}]}.\n"
    "column: one of the listed columns, spelled exactly as listed.\n"
    "op: one of = <> < <= > >= LIKE, NOT LIKE, IN, NOT IN, BETWEEN, IS NULL, IS NOT NULL.\n"
    "value: plain text without SQL quotes; for IN and NOT IN values separated by commas; for "
    "BETWEEN \"low and high\"; for LIKE the % and _ wildcards; no value for IS NULL and IS NOT "
    "NULL; dates as YYYY-MM-DD, times as YYYY-MM-DD HH:MM:SS, booleans as true or false.\n"
    "join: AND or OR for all rules; when the description needs both, the closest single join.\n"
    "At most 12 rules. When the description matches none of the columns, answer "
    "{\"error\":\"one short sentence saying why\"}.\n"
    "You have no tools; never call one.";

// The local calendar date, which gives the model a fixed point for words such as "yesterday". Its
// ten characters and terminator fit the buffer.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::array<char, 16> text{};
  const size_t n = std::strftime(text.data(), text.size(), "%Y-%m-%d", &local);
  return std::string(text.data(), n);
}

std::string jsonText(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Result<describedFilter> DescribeFilter(const Context& ctx, Provider& provider, Access access,
                                       std::string_view table, std::string_view dialect,
                                       const std::vector<db::Column>& columns,
                                       std::string_view description) {
  description = trimSpace(description);
  // Checked before the prompt is built, so without schema access no table or column name goes to
  // the provider.
  if (access <= 0) {
    return Fail(
        "the agent may not see this connection's schema; allow Schema access in the agent "
        "settings to describe filters");
  }
  if (description.empty() || description.size() > kDescriptionBytes) {
    return Fail("describe the rows in at most 1024 bytes");
  }
  if (columns.empty()) return Fail("open the table's Data first");

  std::string text =
      fmt::format("Today is {}. Table {} on {}. Columns:\n", today(), table, dialect);
  for (size_t i = 0; i < columns.size(); ++i) {
    // Tested before the column is added: exactly 500 columns are listed in full, and the omission
    // line appears from the 501st.
    if (i == kListedColumns) {
      text += "(more columns omitted)\n";
      break;
    }
    text += fmt::format("- {} {}\n", columns[i].Name, columns[i].DatabaseType);
  }
  text += "\nRows wanted: ";
  text += description;

  Toolbox none;
  none.access = kAccessNone;
  none.emit = noUpdate();
  VANTEL_TRY(std::string answer,
             provider.Turn(ctx, kSystem, {Message{"user", std::move(text)}}, &none, noUpdate()));
  VANTEL_TRY_STATUS(ctx.Err());

  // Taking the text from the first opening to the last closing brace drops a code fence or prose
  // around the object.
  const size_t open = answer.find('{');
  const size_t close = answer.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return Fail(std::string(kNotFilterRows));
  }
  // The final false makes a syntax error come back as a discarded value instead of an exception.
  const Json doc = Json::parse(answer.substr(open, close - open + 1), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Fail(std::string(kNotFilterRows));

  // Looked at before the rules, so an answer holding both counts as a refusal.
  if (const std::string error = jsonText(doc, "error"); !error.empty()) {
    return Fail(cutMarked(error, kErrorBytes));
  }
  describedFilter out;
  // Anything but "or", in whatever case, means AND, a missing join included.
  out.Or = lowerText(jsonText(doc, "join")) == "or";
  if (const auto rules = doc.find("rules"); rules != doc.end() && rules->is_array()) {
    for (const Json& rule : *rules) {
      if (!rule.is_object()) return Fail(std::string(kNotFilterRows));
      // Members that are missing or not strings read as empty text. An empty op is then refused by
      // the operator check below.
      out.Rules.push_back(
          {jsonText(rule, "column"), jsonText(rule, "op"), jsonText(rule, "value")});
    }
  }
  // A missing "rules" member, or one that is not an array, ends up here as 0 rows.
  if (out.Rules.empty() || out.Rules.size() > kMaxRules) {
    return Fail(
        fmt::format("the agent answered with {} filter rows; describe at most {} conditions",
                    out.Rules.size(), kMaxRules));
  }
  for (const db::FilterRule& rule : out.Rules) {
    if (std::find(kOperators.begin(), kOperators.end(), rule.Op) == kOperators.end()) {
      return Fail("the agent used an unknown operator " +
                  quoteText(cutMarked(rule.Op, kOperatorBytes)));
    }
  }
  return out;
}

}  // namespace vantel::agent
