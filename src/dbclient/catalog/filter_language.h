// The grid's filter rows and its WHERE text, two forms of one filter: BuildFilter writes rows as
// a condition with every value an exact literal; ParseFilter reads a condition back into rows
// when it stays within the rows' grammar (a text outside it is still a valid filter). Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "dbclient/drivers/values.h"

namespace vantel::db {

// One filter row: a column as the page reports it, an operator word ("=", "<>", "<", "<=", ">",
// ">=", "LIKE", "NOT LIKE", "IN", "NOT IN", "BETWEEN", "IS NULL", "IS NOT NULL", "IS EMPTY",
// "IS NOT EMPTY") and the value as typed (IN: comma-separated; BETWEEN: low "and" high).
struct FilterRule {
  std::string Column;
  std::string Op;
  std::string Value;
  friend bool operator==(const FilterRule&, const FilterRule&) = default;
};

struct filterToken {
  enum class kind { quotedName, string, op, word, number };
  kind Kind;
  std::string Text;  // unquoted, escapes resolved; "!=" is "<>"
  friend bool operator==(const filterToken&, const filterToken&) = default;
};

// The condition of `rules` joined by " OR " (`orJoin`) or " AND "; empty when no rule is left.
[[nodiscard]] Result<std::string> BuildFilter(const std::vector<FilterRule>& rules, bool orJoin,
                                              const std::vector<Column>& columns,
                                              std::string_view dialect);

struct ParsedFilter {
  std::vector<FilterRule> Rules;
  bool Or = false;
  bool Ok = false;  // false: the text is outside the rows' grammar (rules empty)
};
[[nodiscard]] ParsedFilter ParseFilter(std::string_view text, const std::vector<Column>& columns,
                                       std::string_view dialect);

// The tokens of a condition text; none when it does not tokenise.
[[nodiscard]] std::optional<std::vector<filterToken>> filterTokens(std::string_view text,
                                                                   std::string_view dialect);
// The column named `name`: byte-equal first, else equal under Unicode case folding.
[[nodiscard]] const Column* filterColumn(const std::vector<Column>& columns, std::string_view name);
// The literal of a typed value: numbers and booleans bare on numeric columns (unless `like`),
// else a text literal.
[[nodiscard]] Result<std::string> filterLiteral(std::string_view value, bool like,
                                                std::string_view dialect, const Column& column);

}  // namespace vantel::db
